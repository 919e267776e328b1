#!/usr/bin/env bash
# Runs every benchmark of a benchmark build to its end, one after the other, each one's output
# shown and kept in BUILD/bench-results/NAME.txt; then lists every target line (those ending in
# "met" or "NOT met") of all of them, and the benchmarks that could not run. Exits 1 when any
# benchmark could not run (a missed target is reported, not an error).
set -uo pipefail
build=${1:?usage: run-benches.sh BENCH_BUILD_DIR}
results="$build/bench-results"
mkdir -p "$results"
failed=()
for b in "$build"/benches/*_bench; do
  name=$(basename "$b")
  echo "== $name"
  "$b" 2>&1 | tee "$results/$name.txt"
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then failed+=("$name"); fi
done
echo
echo "== Targets"
for f in "$results"/*_bench.txt; do
  grep -E '\bmet\b' "$f" | sed "s/^/$(basename "$f" .txt): /"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== Could not run: ${failed[*]}"
  exit 1
fi
echo "== Every benchmark ran to its end"
