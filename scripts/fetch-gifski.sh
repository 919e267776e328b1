#!/usr/bin/env bash
# Puts the gifski program (an outside program, AGPL-3.0-or-later, run as a command like ffmpeg)
# into DEST (the program directory). The Linux binary comes from the npm package gifski, packed
# once with `npm pack` into .cache/ beside this script's project; nothing of it is installed.
set -euo pipefail
dest=${1:?usage: fetch-gifski.sh DEST}
version=1.7.1
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache/gifski-$version"
mkdir -p "$dest" "$cache"

bin="$cache/gifski"
if [ ! -x "$bin" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "gifski@$version" >/dev/null)
  tar -xzf "$tmp"/gifski-*.tgz -C "$tmp" package/bin/debian/gifski
  chmod +x "$tmp/package/bin/debian/gifski"
  mv "$tmp/package/bin/debian/gifski" "$bin"
fi
if ! cmp -s "$bin" "$dest/gifski"; then
  cp "$bin" "$dest/gifski.new"
  mv "$dest/gifski.new" "$dest/gifski"
fi
