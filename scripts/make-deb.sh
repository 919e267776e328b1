#!/usr/bin/env bash
# Builds the Debian package vodirudez_<version>_<arch>.deb in BUILD_DIR (optimised, installed
# under /usr) and prints its path as the last line. Usage: make-deb.sh BUILD_DIR [JOBS]
set -euo pipefail
build=${1:?usage: make-deb.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVZ_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/vodirudez_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/vodirudez_*.deb
