#!/usr/bin/env bash
# Configuring with an unknown or an empty backend name stops at once with a line that names the
# backends there are.
set -euo pipefail
src="${VZ_SOURCE_DIR:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # check VARIABLE VALUE EXPECTED-TEXT
    if cmake -S "$src" -B "$work/b-$1-$2" -DVZ_TESTS=OFF "-D$1=$2" >"$work/out" 2>&1; then
        echo "FAIL: $1=$2 configured"; fail=1; return
    fi
    if ! grep -q "$3" "$work/out"; then
        echo "FAIL: $1=$2 did not say: $3"; cat "$work/out"; fail=1; return
    fi
    echo "ok: $1=$2"
}
check VZ_WINDOW_BACKEND nope "Unknown window backend 'nope' (VZ_WINDOW_BACKEND): choose one of: .*sdl2"
check VZ_SYSTEM_BACKEND nope "Unknown platform backend 'nope' (VZ_SYSTEM_BACKEND): choose one of: .*posix"
check VZ_WINDOW_BACKEND "" "No window backend chosen"
exit $fail
