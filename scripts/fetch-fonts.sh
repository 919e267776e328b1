#!/usr/bin/env bash
# Puts the two fonts the tool reads into DEST (the program directory's fonts/ folder).
# Roboto Medium comes from Debian's fonts-roboto-unhinted; Source Code Pro Semibold from the
# npm package source-code-pro, packed once into .cache/ beside this script's project.
set -euo pipefail
dest=${1:?usage: fetch-fonts.sh DEST}
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache/fonts"
mkdir -p "$dest" "$cache"

roboto=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf
[ -f "$roboto" ] || roboto=$(find /usr/share/fonts -name Roboto-Medium.ttf 2>/dev/null | head -n 1)
if [ -z "$roboto" ] || [ ! -f "$roboto" ]; then
  echo "fetch-fonts: Roboto-Medium.ttf not found (install fonts-roboto-unhinted)" >&2
  exit 1
fi
cmp -s "$roboto" "$dest/roboto-medium.ttf" || cp "$roboto" "$dest/roboto-medium.ttf"

scp_otf="$cache/SourceCodePro-Semibold.otf"
if [ ! -f "$scp_otf" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent source-code-pro@2.42.0 >/dev/null)
  tar -xzf "$tmp"/source-code-pro-*.tgz -C "$tmp" package/OTF/SourceCodePro-Semibold.otf
  mv "$tmp/package/OTF/SourceCodePro-Semibold.otf" "$scp_otf"
  rm -rf "$tmp"
fi
cmp -s "$scp_otf" "$dest/sourcecodepro-semibold.otf" || cp "$scp_otf" "$dest/sourcecodepro-semibold.otf"
