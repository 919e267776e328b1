#!/usr/bin/env bash
# Packs the cross-built Windows program as Windows users get it: a zip and an installer.
# Both hold vodirudez.exe and its console twin vodirudez-cli.exe, fonts\, the outside tools beside the program (ffprobe.exe,
# ffmpeg.exe, magick.exe, gifski.exe; fetch-windows-tools.sh), every tool's, font's and the
# program's own licence in licenses\, a Settings.txt that lists every key with its default
# (commented out), and README.txt. The installer is made by NSIS (packaging/windows/installer.nsi)
# from the same folder.
# Usage: package-windows.sh BUILD_DIR ZIP [SETUP_EXE]
set -euo pipefail
usage="usage: package-windows.sh BUILD_DIR ZIP [SETUP_EXE]"
build=${1:?$usage}
zip_out=${2:?$usage}
setup_out=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac
case "$zip_out" in /*) ;; *) zip_out="$root/$zip_out" ;; esac
case "$setup_out" in /* | "") ;; *) setup_out="$root/$setup_out" ;; esac
version=$(sed -n 's/^project(vodirudez VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir="$stage/vodirudez"
mkdir -p "$dir/fonts" "$dir/licenses"
x86_64-w64-mingw32-strip -o "$dir/vodirudez.exe" "$build/vodirudez.exe"
x86_64-w64-mingw32-strip -o "$dir/vodirudez-cli.exe" "$build/vodirudez-cli.exe"
cp "$build/fonts/roboto-medium.ttf" "$build/fonts/sourcecodepro-semibold.otf" "$dir/fonts/"

# The tools as files (the fetch script leaves links to its cache).
bash "$root/scripts/fetch-windows-tools.sh" "$stage/tools" "$dir/licenses"
for tool in ffprobe.exe ffmpeg.exe magick.exe gifski.exe; do
  cp -L "$stage/tools/$tool" "$dir/$tool"
done

crlf() { sed 's/\r$//; s/$/\r/'; }
{ printf 'Source Code Pro (fonts\\sourcecodepro-semibold.otf): SIL Open Font License, version 1.1\n\n'
  cat "$build/font-licenses/source-code-pro-LICENSE.md"; } | crlf >"$dir/licenses/SourceCodePro-OFL-1.1.txt"
{ printf 'Roboto (fonts\\roboto-medium.ttf): copyright and licence as Debian ships it; the licence text is\n'
  printf 'Roboto-Apache-2.0.txt in this folder.\n\n'
  cat "$build/font-licenses/roboto-copyright"; } | crlf >"$dir/licenses/Roboto-copyright.txt"
{ printf 'Vodirudez (vodirudez.exe)\n\n'; cat "$root/LICENSE"; } | crlf >"$dir/licenses/Vodirudez-MIT.txt"

crlf >"$dir/Settings.txt" <<'TXT'
# Vodirudez settings, read once when the program starts. One "key value" per line; a line that
# starts with # is a comment. Remove the # before a key to change its value.
# A Settings.txt in %APPDATA%\vodirudez\ (your own settings) is read instead of this one.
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
# The route of step 2: gif_imagemagick, gif_ffmpeg, gif_gifski, gif_parallel, webp, apng, mp4 or webm.
# output_route gif_imagemagick
# Plays of a looping output: 0 forever, 1 once, N times.
# output_loop 0
# 1: the frames play forwards, then backwards.
# output_bounce 0
# 1: the frames play backwards.
# output_reverse 0
# 1 to 100: gifski's quality and the lossy WebP's quality.
# output_quality 90
# 1: lossless WebP.
# webp_lossless 0
# 1: gifski's fast encoding; 0: its finer one (gifski.exe beside vodirudez.exe or on PATH).
# gifski_fast 1
# Dithering of the ffmpeg GIF routes: sierra2_4a, bayer, floyd_steinberg, sierra2, heckbert or none.
# gif_dither sierra2_4a
# 0: start from these values every time instead of the last run's choices.
# remember_choices 1
TXT

crlf >"$dir/README.txt" <<TXT
Vodirudez $version for Windows
=========================

Turns a stretch of a video into an animated image or a short video. Start vodirudez.exe, drop a
video onto its window (or onto vodirudez.exe itself, or use "Browse..."), choose the stretch,
the crop and the size, choose the file type with the button beside "File type", and press
"1+2: Create gif".

The tools
---------
The program does no video work itself: it runs these programs, which lie beside vodirudez.exe.

  ffprobe.exe   FFmpeg 5.1       reads the video's length, size and frame rate
  ffmpeg.exe    FFmpeg 4.2.1     the preview still, step 1 (the frames) and most routes
  magick.exe    ImageMagick 7    the ImageMagick GIF route
  gifski.exe    gifski 1.7.1     the gifski GIF route (needs the Microsoft Visual C++
                                 runtime, VCRUNTIME140.dll, which most Windows systems have)

A tool missing from this folder is looked for on the search path (PATH); the window says which
tool it could not find or start, and where it looked. Windows' own convert.exe (a file-system
tool) is never used.

The file types (routes) of step 2
---------------------------------
  Animated image (.gif)   magick.exe   (the default)
  GIF, ffmpeg (.gif)      ffmpeg.exe   one palette for the whole GIF
  GIF, gifski (.gif)      gifski.exe   the finest colours
  GIF, fast (.gif)        ffmpeg.exe   the ffmpeg GIF, made in parts side by side
  WebP (.webp)            ffmpeg.exe
  APNG (.png)             ffmpeg.exe
  MP4 video (.mp4)        ffmpeg.exe   H.264
  WebM video (.webm)      ffmpeg.exe   VP9

The command line
----------------
vodirudez.exe --export makes the files without the window (vodirudez.exe --help lists the
options). vodirudez.exe is a windowed program, though, and cmd does not wait for one: in cmd and
in batch files use vodirudez-cli.exe, the same program as a console one. cmd waits for it, shows
its progress as it comes and gets its exit status in %ERRORLEVEL% (0 made, 1 failed, 2 a wrong
command line):

  vodirudez-cli.exe --export "holiday.mp4" --start 1:30 --end 1:35 --width 480 -o "holiday.gif"

Settings
--------
Settings.txt beside vodirudez.exe lists every setting with its default; remove the # before a
line to change it. A Settings.txt in your own folder %APPDATA%\vodirudez\ is read instead of the
one beside vodirudez.exe when it is there: copy this one there to change the settings of an
installed program without administrator rights. The folder fonts\ must stay beside
vodirudez.exe.

Temporary files
---------------
While it works the program writes a still (temp_thumbnail.bmp) and the frames (temp_frames\).
Unpacked from the zip into a folder you may write to, it keeps them beside vodirudez.exe;
installed (with vodirudez-setup-x64.exe) or in a folder it may not write to, it keeps them in
%LOCALAPPDATA%\vodirudez\, which the uninstaller removes. Your own settings in
%APPDATA%\vodirudez\ are yours and stay.

Installing
----------
vodirudez-setup-x64.exe installs the same files for every user (into Program Files) or for you
alone (into %LOCALAPPDATA%\Programs\), with a Start-menu entry, "Open with" for the common video
types and an entry in Apps & features, whose Uninstall removes everything it installed. Silent:
vodirudez-setup-x64.exe /S (add /CurrentUser or /AllUsers to choose).

Licences
--------
Vodirudez is under the MIT License. The tools and fonts keep their own licences, all in
licenses\: FFmpeg (GPL-3.0 or later), ImageMagick (the ImageMagick License), gifski (AGPL-3.0
or later), Roboto (Apache-2.0) and Source Code Pro (SIL Open Font License 1.1).
TXT

mkdir -p "$(dirname "$zip_out")"
rm -f "$zip_out" "$zip_out.new"
(cd "$stage" && zip -q -r -X "$zip_out.new" vodirudez)
mv "$zip_out.new" "$zip_out"
echo "package-windows: wrote $zip_out"

[ -n "$setup_out" ] || exit 0
# The uninstaller removes exactly what was installed: the list comes from the folder itself.
files_nsh="$stage/files.nsh"
{
  (cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) | while IFS= read -r f; do
    printf '  Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done
  (cd "$dir" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort -r) | while IFS= read -r d; do
    printf '  RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
} >"$files_nsh"
size_kb=$(du -sk "$dir" | cut -f1)
mkdir -p "$(dirname "$setup_out")"
rm -f "$setup_out" "$setup_out.new"
makensis -V2 -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DSTAGE=$dir" "-DFILES_NSH=$files_nsh" "-DSIZE_KB=$size_kb" \
  "-DICON=$build/windows-resources/vodirudez.ico" "-DOUTFILE=$setup_out.new" \
  "$root/packaging/windows/installer.nsi"
mv "$setup_out.new" "$setup_out"
echo "package-windows: wrote $setup_out"
