#!/usr/bin/env bash
# Takes the screenshot the package ships, packaging/screenshot.png, from the real window of the
# program in BUILD_DIR (default: build/, as make build makes it) under a private X server.
# Usage: take-screenshot.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
VZ_SOURCE_DIR="$root" VZ_BUILD_DIR="$build" \
  bash "$root/tests/support/with-xvfb.sh" /usr/bin/python3 "$root/tests/app/take_screenshot.py" "$root/packaging/screenshot.png"
