#!/usr/bin/env bash
# Puts the two fonts the tool reads into DEST (the program directory's fonts/ folder), and their
# licences into LICENSES when it is given (an installed program ships them).
# Roboto Medium comes from Debian's fonts-roboto-unhinted; Source Code Pro Semibold from the
# npm package source-code-pro, packed once into .cache/ beside this script's project.
set -euo pipefail
dest=${1:?usage: fetch-fonts.sh DEST [LICENSES]}
licenses=${2:-}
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
scp_license="$cache/SourceCodePro-LICENSE.md"
if [ ! -f "$scp_otf" ] || [ ! -f "$scp_license" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent source-code-pro@2.42.0 >/dev/null)
  tar -xzf "$tmp"/source-code-pro-*.tgz -C "$tmp" package/OTF/SourceCodePro-Semibold.otf package/LICENSE.md
  mv "$tmp/package/OTF/SourceCodePro-Semibold.otf" "$scp_otf"
  mv "$tmp/package/LICENSE.md" "$scp_license"
  rm -rf "$tmp"
fi
cmp -s "$scp_otf" "$dest/sourcecodepro-semibold.otf" || cp "$scp_otf" "$dest/sourcecodepro-semibold.otf"

if [ -n "$licenses" ]; then
  mkdir -p "$licenses"
  roboto_copyright=/usr/share/doc/fonts-roboto-unhinted/copyright
  if [ ! -f "$roboto_copyright" ]; then
    echo "fetch-fonts: $roboto_copyright not found (install fonts-roboto-unhinted)" >&2
    exit 1
  fi
  cmp -s "$roboto_copyright" "$licenses/roboto-copyright" || cp "$roboto_copyright" "$licenses/roboto-copyright"
  cmp -s "$scp_license" "$licenses/source-code-pro-LICENSE.md" || cp "$scp_license" "$licenses/source-code-pro-LICENSE.md"
fi
