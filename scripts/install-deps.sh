#!/usr/bin/env bash
# Installs what building, running and testing the tool needs, and only what is missing.
# Debian 12 packages; the monospaced font comes from the npm registry (see fetch-fonts.sh).
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libsdl2-dev libstb-dev libgtest-dev libbenchmark-dev
  ffmpeg imagemagick
  xvfb xauth xdotool xclip zenity x11-utils
  fonts-roboto-unhinted
  nodejs npm
  python3 python3-xlib
  clang libclang-rt-14-dev clang-format
  librsvg2-bin desktop-file-utils appstream dpkg-dev
  g++-mingw-w64-x86-64 googletest wine64 zip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # npm may come with the machine's Node.js instead of Debian's package
    if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "install-deps: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
