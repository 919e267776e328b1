#!/usr/bin/env bash
# Formats every C++ source and header of the layers, the tests and the benchmarks with the house
# style (.clang-format at the repository root). With --check nothing is written: each file that
# differs from the house style is reported and the script fails.
# Files are found by walking the folders, so this works in any copy of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
if [ "${1:-}" = --check ]; then mode=(--dry-run -Werror); fi
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
dirs=()
for d in foundation platform graphics window ui app tests bench; do
  if [ -d "$d" ]; then dirs+=("$d"); fi
done
find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 -r clang-format --style=file "${mode[@]}"
