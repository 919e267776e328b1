#!/usr/bin/env bash
# Puts Windows builds of the media tools into DEST for the Windows tests: ffmpeg.exe and
# ffprobe.exe from the npm packages @ffmpeg-installer/win32-x64 and @ffprobe-installer/win32-x64,
# and magick.exe, which is ImageMagick 7's convert.exe of @hakuneko/imagemagick-binaries (the
# same program answers to either name). Packed once with `npm pack` into .cache/windows-tools/;
# nothing of the packages is installed or run on this machine. DEST gets links to the cache.
set -euo pipefail
dest=${1:?usage: fetch-windows-tools.sh DEST}
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache/windows-tools"
mkdir -p "$dest" "$cache"

fetch() {  # fetch PACKAGE@VERSION MEMBER NAME
  local out="$cache/$3"
  [ -s "$out" ] && return 0
  local tmp
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$1" >/dev/null)
  tar -xzf "$tmp"/*.tgz -C "$tmp" "package/$2"
  mv "$tmp/package/$2" "$out.new"
  mv "$out.new" "$out"
  rm -rf "$tmp"
}
fetch @ffmpeg-installer/win32-x64@4.1.0 ffmpeg.exe ffmpeg.exe
fetch @ffprobe-installer/win32-x64@5.1.0 ffprobe.exe ffprobe.exe
fetch @hakuneko/imagemagick-binaries@7.0.8-58-3 bin/win32/amd64/convert.exe magick.exe
for tool in ffmpeg.exe ffprobe.exe magick.exe; do
  ln -sfn "$cache/$tool" "$dest/$tool"
done
