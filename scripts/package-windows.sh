#!/usr/bin/env bash
# Packs the cross-built Windows program into a zip: vodirudez.exe, fonts/, a Settings.txt that
# lists every key with its default (commented out), and a README for Windows users.
# Usage: package-windows.sh BUILD_DIR ZIP
set -euo pipefail
build=${1:?usage: package-windows.sh BUILD_DIR ZIP}
zip_out=${2:?usage: package-windows.sh BUILD_DIR ZIP}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$zip_out" in /*) ;; *) zip_out="$root/$zip_out" ;; esac

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir="$stage/vodirudez"
mkdir -p "$dir/fonts"
x86_64-w64-mingw32-strip -o "$dir/vodirudez.exe" "$build/vodirudez.exe"
cp "$build/fonts/roboto-medium.ttf" "$build/fonts/sourcecodepro-semibold.otf" "$dir/fonts/"

crlf() { sed 's/$/\r/'; }
crlf >"$dir/Settings.txt" <<'TXT'
# Vodirudez settings, read once when the program starts. One "key value" per line; a line that
# starts with # is a comment. Remove the # before a key to change its value.
#
# Maximum output width and height in pixels (0: no limit).
# max_width 500
# max_height 500
# Colour-change threshold in percent (0 leaves it out of the GIF command).
# gif_color_change_treshold 2
# 1: remap the GIF's colours ("Optimize colors" checked at start).
# gif_optimize_colors 0
# The file name that the fixed-name button puts into the file name box.
# static_name_button_text output
# 1: add frame optimisation to the GIF command.
# gif_OptimizeFrame 0
# 1: add transparency optimisation to the GIF command.
# gif_OptimizeTransparency 1
# 0: no size estimate next to "Final size".
# size_estimate 1
# 1: keep step 1's frames for a later "2: Frames to gif".
# keep_frames 0
# The route of step 2: gif_imagemagick, gif_ffmpeg, gif_gifski, webp, apng, mp4 or webm.
# output_route gif_imagemagick
# Plays of a looping output: 0 forever, 1 once, N times.
# output_loop 0
# 1: the frames play forwards, then backwards.
# output_bounce 0
# 1 to 100: gifski's quality and the lossy WebP's quality.
# output_quality 90
# 1: lossless WebP.
# webp_lossless 0
# 1: gifski's fast encoding; 0: its finer one (gifski.exe beside vodirudez.exe or on PATH).
# gifski_fast 1
# Dithering of the ffmpeg GIF route: sierra2_4a, bayer, floyd_steinberg, sierra2, heckbert or none.
# gif_dither sierra2_4a
TXT

crlf >"$dir/README.txt" <<'TXT'
Vodirudez for Windows
=====================

Turns a stretch of a video into an animated GIF. Start vodirudez.exe, drop a video onto its
window (or use "Browse..."), choose the stretch, the crop and the size, and press
"1+2: Create gif".

The program needs three command-line tools that it does not ship:

  ffprobe.exe and ffmpeg.exe   from an FFmpeg build for Windows
  magick.exe                   from ImageMagick 7 for Windows

Put them into this folder, beside vodirudez.exe: the program then runs them by their full
path. Otherwise it runs them by name (ffprobe, ffmpeg, magick), so they must be on the search
path (PATH), as an installed ImageMagick usually is. Windows' own convert.exe (a file-system
tool) is never used.

Settings.txt beside vodirudez.exe holds the settings with their defaults; remove the # before
a line to change it. The folder fonts\ must stay beside vodirudez.exe.

While it works the program writes temp_thumbnail.bmp and the folder temp_frames\ beside
vodirudez.exe, so keep this folder where you may write (not in Program Files).
TXT

mkdir -p "$(dirname "$zip_out")"
rm -f "$zip_out"
(cd "$stage" && zip -q -r -X "$zip_out" vodirudez)
echo "package-windows: wrote $zip_out"
