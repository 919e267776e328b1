#!/usr/bin/env bash
# Runs a command with a Wine prefix of its own: a fresh WINEPREFIX in a temporary folder whose
# Desktop is a temporary folder too (WINE_DESKTOP), so nothing of the user's home is touched.
# The prefix's wineserver runs from the start to the end, where it is stopped and the folder
# removed.
# Usage: wine-prefix.sh COMMAND [ARGS...]; COMMAND sees WINE (the loader), WINEPREFIX and
# WINE_DESKTOP (the Desktop's Unix path). Set WINE_KEEP=1 to keep the folder for a look, and
# WINE_USER to give the prefix's user profile that name (Wine names it after $USER).
set -u
wine=${WINE:-}
if [ -z "$wine" ]; then
  wine=$(command -v wine || command -v wine64 || true)
  [ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
fi
if [ -z "$wine" ]; then
  echo "wine-prefix: no Wine found (install wine64)" >&2
  exit 1
fi
wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

root=$(mktemp -d "${TMPDIR:-/tmp}/vz-wine-XXXXXX")
export WINE=$wine WINESERVER=$wineserver WINEPREFIX=$root/prefix WINE_DESKTOP=$root/desktop
# No Mono or Gecko installers, no menu entries or file associations in the user's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=${WINEDEBUG:--all}
if [ -n "${WINE_USER:-}" ]; then export USER=$WINE_USER LOGNAME=$WINE_USER; fi
# Non-ASCII names pass between Wine and this machine as UTF-8.
export LC_ALL=C.UTF-8
mkdir -p "$WINE_DESKTOP"

cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1
  if [ "${WINE_KEEP:-0}" = 1 ]; then echo "wine-prefix: kept $root" >&2; else rm -rf "$root"; fi
}
trap cleanup EXIT

# The prefix's server runs from before the first program to the end (persistent: -p). Left to
# start itself, it is started as Debian's wrapper starts it, with -p0: it begins to shut down the
# moment no program of the prefix runs (the desktop's own process ends about a second after the
# last one), and a program started just then runs in a server that refuses every program start
# ("Shutdown in progress", 1115), so the tools it starts "could not be started". The server is
# up when this returns; it needs the prefix's folder.
mkdir -p "$WINEPREFIX"
if ! "$WINESERVER" -p >"$root/server.log" 2>&1; then
  echo "wine-prefix: the wineserver did not start" >&2
  cat "$root/server.log" >&2
  exit 1
fi
if ! timeout 120 "$WINE" wineboot -i >"$root/boot.log" 2>&1; then
  echo "wine-prefix: wineboot failed" >&2
  cat "$root/boot.log" >&2
  exit 1
fi
# The prefix links its Desktop and the other shell folders to the user's home: the Desktop
# becomes the temporary folder, the others plain folders inside the prefix.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  [ -L "$link" ] || continue
  rm -f "$link"
  if [ "$(basename "$link")" = Desktop ]; then ln -s "$WINE_DESKTOP" "$link"; else mkdir -p "$link"; fi
done

"$@"
