#!/usr/bin/env bash
# Runs each GoogleTest program given under Wine, in the prefix wine-prefix.sh made, from the
# build folder (so the programs' Unix paths resolve through Wine's Z: drive). Fails when any fails.
set -u
failed=()
for exe in "$@"; do
  echo "== $(basename "$exe")"
  if ! (cd "$VZ_BUILD_DIR" && timeout 300 "$WINE" "$exe" --gtest_brief=1); then failed+=("$(basename "$exe")"); fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed under Wine: ${failed[*]}"
  exit 1
fi
echo "all ${#@} Windows test programs passed under Wine"
