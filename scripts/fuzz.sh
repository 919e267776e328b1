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

# Every source file that harnesses name is compiled once per run (in parallel) into build/fuzz/obj/.
# PROGRAM stands for the whole program without its entry point: every layer's sources.
PROGRAM="foundation/*.cpp platform/*.cpp platform/posix/*.cpp platform/sdl2/*.cpp graphics/*.cpp window/*.cpp window/sdl2/*.cpp ui/*.cpp app/*.cpp app/model/*.cpp app/commands/*.cpp app/tasks/*.cpp app/editor/*.cpp"
fail=0
names=()
declare -A objs_of=() libs_of=() cflags_of=()
all_sources=()
for src in "$ROOT"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  if [ -n "$ONLY" ] && [[ $name != *$ONLY* ]]; then continue; fi
  sources=$(sed -n 's#^// fuzz-sources:##p' "$src" | head -1)
  sources=${sources//PROGRAM/$PROGRAM}
  pkgs=$(sed -n 's#^// fuzz-pkg:##p' "$src" | head -1)
  files=()
  missing=""
  set -f; pats=($sources); set +f
  for pat in "${pats[@]}"; do
    found=0
    for f in $ROOT/$pat; do
      [ -f "$f" ] || continue
      found=1
      [ "$f" = "$ROOT/app/main.cpp" ] || files+=("${f#$ROOT/}")
    done
    [ $found = 1 ] || missing="$missing $pat"
  done
  if [ -n "$missing" ]; then
    echo "fuzz: $name skipped, sources not present:$missing"
    continue
  fi
  objs=""
  for f in "${files[@]}"; do objs="$objs $OUT/obj/${f//\//_}.o"; all_sources+=("$f"); done
  objs_of[$name]=$objs
  cflags_of[$name]=""
  libs_of[$name]=""
  if [ -n "$pkgs" ]; then
    cflags_of[$name]=$(pkg-config --cflags $pkgs)
    libs_of[$name]=$(pkg-config --libs $pkgs)
  fi
  names+=("$name")
done

mkdir -p "$OUT/obj"
PKG_CFLAGS=$(pkg-config --cflags sdl2 2>/dev/null)
COMMON="-std=c++20 -g -O1 -fno-sanitize-recover=all -fno-omit-frame-pointer -I$ROOT"
export CXX COMMON PKG_CFLAGS ROOT OUT
printf '%s\n' "${all_sources[@]}" | sort -u | xargs -P "$(nproc)" -I{} bash -c '
  f={}; o="$OUT/obj/${f//\//_}.o"
  $CXX $COMMON -fsanitize=fuzzer-no-link,address,undefined $PKG_CFLAGS -c "$ROOT/$f" -o "$o" 2> "$o.log" ||
    { echo "fuzz: $f FAILED TO COMPILE"; sed -n 1,20p "$o.log"; rm -f "$o"; }'

built=()
for name in "${names[@]}"; do
  echo "fuzz: building $name"
  # shellcheck disable=SC2086
  if ! $CXX $COMMON -fsanitize=fuzzer,address,undefined ${cflags_of[$name]} "$ROOT/tests/fuzz/$name.cpp" \
       ${objs_of[$name]} ${libs_of[$name]} -lm -o "$OUT/$name" 2> "$OUT/$name.build.log"; then
    echo "fuzz: $name FAILED TO BUILD (see $OUT/$name.build.log)"
    sed -n 1,20p "$OUT/$name.build.log"
    fail=1
    continue
  fi
  built+=("$name")
done
names=("${built[@]}")

# The harnesses that lay out text read the program's fonts from fonts/ beside them.
bash "$ROOT/scripts/fetch-fonts.sh" "$OUT/fonts" || echo "fuzz: fonts missing; text harnesses will stop at once"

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
