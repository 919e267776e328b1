#!/usr/bin/env bash
# Builds every libFuzzer harness in tests/fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build/fuzz/ and runs each one for SECONDS (default 60), several at a time.
# A harness names the sources it needs on a line "// fuzz-sources: a.cpp b/*.cpp" and any extra
# compiler arguments on "// fuzz-flags: ...". Seeds come from tests/fuzz/corpus/<harness>/; the
# growing corpus and any crash files stay in build/fuzz/. Exits non-zero when a harness fails to
# build or finds a fault.
set -u
SECONDS_EACH=${1:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build/fuzz
CXX=${FUZZ_CXX:-clang++}
JOBS=${FUZZ_JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
ONLY=${FUZZ_ONLY:-}   # optional: run only the harnesses whose names match this pattern
mkdir -p "$OUT"

if ! command -v "$CXX" >/dev/null; then
  echo "fuzz: $CXX not found (install clang)"; exit 1
fi

fail=0
names=()
for src in "$ROOT"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  if [ -n "$ONLY" ] && [[ $name != *$ONLY* ]]; then continue; fi
  sources=$(sed -n 's#^// fuzz-sources:##p' "$src" | head -1)
  flags=$(sed -n 's#^// fuzz-flags:##p' "$src" | head -1)
  files=()
  missing=""
  for pat in $sources; do
    found=0
    for f in $ROOT/$pat; do
      if [ -f "$f" ]; then files+=("$f"); found=1; fi
    done
    [ $found = 1 ] || missing="$missing $pat"
  done
  if [ -n "$missing" ]; then
    echo "fuzz: $name skipped, sources not present:$missing"
    continue
  fi
  echo "fuzz: building $name"
  # shellcheck disable=SC2086
  if ! $CXX -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
       -fno-omit-frame-pointer -I"$ROOT" $flags "$src" "${files[@]}" -o "$OUT/$name" -lm \
       2> "$OUT/$name.build.log"; then
    echo "fuzz: $name FAILED TO BUILD (see $OUT/$name.build.log)"
    sed -n 1,20p "$OUT/$name.build.log"
    fail=1
    continue
  fi
  names+=("$name")
done

run_one() {
  local name=$1
  local seeds=$ROOT/tests/fuzz/corpus/$name
  local work=$OUT/corpus/$name
  local art=$OUT/artifacts/$name
  mkdir -p "$work" "$art"
  [ -d "$seeds" ] || seeds=""
  # Standard output is closed (-close_fd_mask=1): the code under test prints its messages there.
  (cd "$OUT" && ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
     "./$name" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -close_fd_mask=1 \
     -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$art/" "$work" $seeds > "$OUT/$name.log" 2>&1)
  echo $? > "$OUT/$name.rc"
}

running=0
for name in "${names[@]}"; do
  echo "fuzz: running $name for ${SECONDS_EACH}s"
  run_one "$name" &
  running=$((running + 1))
  if [ $running -ge "$JOBS" ]; then wait -n; running=$((running - 1)); fi
done
wait

echo
printf '%-22s %14s %10s  %s\n' harness executions corpus result
for name in "${names[@]}"; do
  rc=$(cat "$OUT/$name.rc" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$OUT/$name.log" | tail -1)
  corp=$(ls "$OUT/corpus/$name" 2>/dev/null | wc -l)
  if [ "$rc" = 0 ]; then result=ok; else result="FINDING (see $OUT/$name.log, $OUT/artifacts/$name/)"; fail=1; fi
  printf '%-22s %14s %10s  %s\n' "$name" "${execs:-?}" "$corp" "$result"
done
exit $fail
