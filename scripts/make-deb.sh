#!/usr/bin/env bash
# Builds the Debian package vodirudez_<version>_<arch>.deb in BUILD_DIR and prints its path as the
# last line. The program is built with Debian's hardened build flags (configure-release.sh) and
# installed under /usr into BUILD_DIR/debian/vodirudez/; the control file is packaging/control filled in
# (the version from packaging/changelog, Depends from dpkg-shlibdeps and the tools the program
# runs, each package once), and dpkg-deb packs it. Reproducible: every file's time is
# SOURCE_DATE_EPOCH (the last commit's time unless the environment sets it), owners are root,
# modes fixed and compressed files carry no time stamp, so two runs on one tree give the same
# bytes. gifski is not in the package (see README).
# Usage: make-deb.sh BUILD_DIR [JOBS]
set -euo pipefail
build=${1:?usage: make-deb.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
cd "$root"

changelog=packaging/changelog
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
  # Outside a git checkout: the time of the changelog's last entry.
  [ -n "$SOURCE_DATE_EPOCH" ] || SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH

version=$(dpkg-parsechangelog -l "$changelog" -S Version)
project=$(sed -n 's/^project(vodirudez VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "${version%-*}" != "$project" ]; then
  echo "make-deb: $changelog is at $version, the program at $project: add a changelog entry" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)

bash scripts/configure-release.sh "$build" /usr -DVZ_FETCH_GIFSKI=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# The layout Debian's tools expect: <folder>/debian/control and the package's files in
# <folder>/debian/<package>/ (a short control stands in for a source package's).
work="$build/debian-build"
stage="$work/debian/vodirudez"
rm -rf "$work"
mkdir -p "$work/debian"
printf 'Source: vodirudez\n\nPackage: vodirudez\nArchitecture: any\n' >"$work/debian/control"
DESTDIR="$stage" cmake --install "$build" >/dev/null
rm -f "$build/install_manifest.txt"  # the staging's, not an installation's
gzip -9 -n -c "$changelog" >"$stage/usr/share/doc/vodirudez/changelog.Debian.gz"
mkdir -p "$stage/usr/share/lintian/overrides"
cp packaging/lintian-overrides "$stage/usr/share/lintian/overrides/vodirudez"
# As Debian's own packaging strips a program.
strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/vodirudez"

# Depends: the libraries the program links, then the tools it runs and the Roboto font it links
# to; each package once, the first mention (with its version) kept.
mkdir "$stage/DEBIAN"  # where dpkg-shlibdeps finds the package's root
shlibs=$(cd "$work" && dpkg-shlibdeps -O debian/vodirudez/usr/bin/vodirudez | sed -n 's/^shlibs:Depends=//p')
depends=$(printf '%s\n' "$shlibs, ffmpeg, imagemagick, fonts-roboto-unhinted" | tr ',' '\n' |
  sed 's/^ *//; s/ *$//' | awk 'NF { name = $1; if (!(name in seen)) { seen[name] = 1; out = out (out ? ", " : "") $0 } }
  END { print out }')

homepage=$(sed -n 's/^VZ_HOMEPAGE:STRING=//p' "$build/CMakeCache.txt")
homepage_field=""
[ -z "$homepage" ] || homepage_field="Homepage: $homepage\\n"

# Modes as Debian's packaging sets them, whatever the umask was.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/vodirudez"

# Installed-Size in KiB as dpkg counts it: each file's size rounded up, one for each folder and link.
installed_size=$(find "$stage" -mindepth 1 -path "$stage/DEBIAN" -prune -o -printf '%y %s\n' | awk '
  $1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')

sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
  -e "s/@DEPENDS@/$depends/" -e "s|@HOMEPAGE@|$homepage_field|" packaging/control >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$build"/vodirudez_*.deb
deb="$build/vodirudez_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
