#!/usr/bin/env bash
# make install / make uninstall. `install` puts BUILD_DIR's program into $DESTDIR<prefix> (the
# prefix BUILD_DIR was configured for) and records what it wrote: every file, and every folder
# that was not there before, in BUILD_DIR/installs/, one record for each DESTDIR and prefix.
# `uninstall` removes exactly what the record for that DESTDIR and PREFIX lists (folders only
# when they are empty), then the record. With no DESTDIR (a real installation) both refresh the
# desktop's caches of the prefix when their tools exist: the applications and the MIME types they
# open (update-desktop-database), the icons (gtk-update-icon-cache) and the MIME database
# (update-mime-database, where the prefix has one); a cache that the install made, the uninstall
# removes.
# Usage: [DESTDIR=...] install.sh install BUILD_DIR
#        [DESTDIR=...] install.sh uninstall BUILD_DIR PREFIX
set -euo pipefail
usage="usage: install.sh install BUILD_DIR | install.sh uninstall BUILD_DIR PREFIX"
action=${1:?$usage}
build=${2:?$usage}
destdir=${DESTDIR:-}
case "$destdir" in "" | /*) ;; *) destdir="$PWD/$destdir" ;; esac
destdir=${destdir%/}

if [ "$action" = install ]; then
  prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
else
  prefix=${3:?$usage}
fi
case "$prefix" in /*) ;; *) echo "install.sh: PREFIX must be an absolute path: $prefix" >&2; exit 2 ;; esac
prefix=${prefix%/}

records="$build/installs"
record="$records/$(printf '%s\n%s\n' "$destdir" "$prefix" | sha256sum | cut -c1-16).txt"

# The desktop's caches of the prefix, by number: 0 the applications and the MIME types they open,
# 1 the icons, 2 the MIME database (only where the prefix has one).
cache_count=3
cache_file() {
  case $1 in
    0) echo "$prefix/share/applications/mimeinfo.cache" ;;
    1) echo "$prefix/share/icons/hicolor/icon-theme.cache" ;;
    2) echo "$prefix/share/mime/mime.cache" ;;
  esac
}
# Runs the cache's tool when it exists and the cache's folder is there; false when it does not run.
cache_refresh() {
  local folder tool
  case $1 in
    0) folder="$prefix/share/applications"; tool=(update-desktop-database -q "$folder") ;;
    1) folder="$prefix/share/icons/hicolor"; tool=(gtk-update-icon-cache -q -t -f "$folder") ;;
    2) folder="$prefix/share/mime"; tool=(update-mime-database "$folder")
       [ -d "$folder/packages" ] || return 1 ;;
  esac
  command -v "${tool[0]}" >/dev/null 2>&1 && [ -d "$folder" ] || return 1
  "${tool[@]}" || echo "install.sh: ${tool[0]} failed (the desktop may not show the change until it runs)" >&2
}

if [ "$action" = install ]; then
  # The files this build installs, learnt from an installation into a scratch folder.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  DESTDIR="$scratch" cmake --install "$build" >/dev/null
  mapfile -t files < <(sed "s|^$scratch||" "$build/install_manifest.txt")

  declare -A made=()
  lines=()
  for f in "${files[@]}"; do
    lines+=("file $destdir$f")
    d=$(dirname "$destdir$f")
    while [ "$d" != / ] && [ ! -e "$d" ] && [ -z "${made[$d]:-}" ]; do
      made[$d]=1
      d=$(dirname "$d")
    done
  done
  for d in "${!made[@]}"; do lines+=("folder $d"); done
  DESTDIR="$destdir" cmake --install "$build"
  if [ -z "$destdir" ]; then
    for ((i = 0; i < cache_count; i++)); do
      file=$(cache_file $i)
      if [ -e "$file" ]; then
        cache_refresh $i || true
      elif cache_refresh $i && [ -e "$file" ]; then
        lines+=("cache $file")
      fi
    done
  fi
  # A second install into the same place keeps what the first one made.
  if [ -f "$record" ]; then
    mapfile -t old < <(sed -n '/^\(file\|folder\|cache\) /p' "$record")
    lines+=("${old[@]}")
  fi

  mkdir -p "$records"
  { echo "# make install into DESTDIR=$destdir PREFIX=$prefix"
    printf '%s\n' "${lines[@]}" | LC_ALL=C sort -u; } >"$record.new"
  mv "$record.new" "$record"
  echo "Installed into $destdir$prefix (make uninstall${destdir:+ DESTDIR=$destdir} PREFIX=$prefix removes it)"
elif [ "$action" = uninstall ]; then
  if [ ! -f "$record" ]; then
    echo "make uninstall: nothing recorded for DESTDIR=$destdir PREFIX=$prefix in $records/ (no make install with these)" >&2
    exit 1
  fi
  while read -r kind path; do
    case "$kind" in
      file | cache)
        if [ -e "$path" ] || [ -L "$path" ]; then
          echo "Removing $path"
          rm -f "$path"
        fi ;;
    esac
  done <"$record"
  # Folders deepest first, each only when nothing else lies in it.
  sed -n 's/^folder //p' "$record" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- |
    while read -r d; do
      if [ -d "$d" ]; then
        rmdir "$d" 2>/dev/null || echo "Keeping $d: it holds files of others"
      fi
    done
  # Caches the install made are gone with it; the others are refreshed.
  if [ -z "$destdir" ]; then
    for ((i = 0; i < cache_count; i++)); do
      grep -qxF "cache $(cache_file $i)" "$record" || cache_refresh $i || true
    done
  fi
  rm -f "$record"
else
  echo "$usage" >&2
  exit 2
fi
