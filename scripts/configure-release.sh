#!/usr/bin/env bash
# Configures BUILD_DIR for the program as it is installed (make build, make install, make deb):
# Debian's build flags (dpkg-buildflags) with every hardening feature on (stack protector,
# fortified functions, read-only relocations, immediate binding; position-independent as the
# compiler makes it by default), no tests. The source folder is written into the objects as "."
# and the build folder as "build", so that the same tree builds the same bytes wherever it and
# its build folder lie.
# Usage: configure-release.sh BUILD_DIR PREFIX [CMAKE_ARGUMENTS...]
set -euo pipefail
build=${1:?usage: configure-release.sh BUILD_DIR PREFIX [CMAKE_ARGUMENTS...]}
prefix=${2:?usage: configure-release.sh BUILD_DIR PREFIX [CMAKE_ARGUMENTS...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
# The source folder again (dpkg-buildflags leaves out a folder with blanks), then the build
# folder: the compiler tries the last map first, so it wins inside the source folder. The flags
# reach the compiler through a shell, so the folders are quoted.
build_map="'-ffile-prefix-map=$root=.' '-ffile-prefix-map=$build=build'"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None -DVZ_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS) $build_map" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS) $build_map" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "$@"
