#!/usr/bin/env bash
# make test: the sanitizer build and its tests (make test-asan), and the Windows build's tests
# under Wine (make windows-test). Once the sanitizer build is done, the Windows program is
# cross-built beside the sanitizer tests: those mostly wait on windows and tools, and the
# installer's compression, which uses one core for two minutes, ends long before they do instead
# of after them. (Beside the sanitizer build it would only slow that build, which everything
# else waits for.) Its output goes to build/windows-build.log and is shown once the sanitizer
# tests are done; then its tests run. When the sanitizer tests fail, the Windows build is stopped.
# Usage: run-tests.sh   (make test runs it; MAKE is the make to run the steps with)
set -euo pipefail
make=${MAKE:-make}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
log=build/windows-build.log

"$make" --no-print-directory test-asan-build

mkdir -p build
rm -f "$log"
# A process group of its own (job control), so that stopping it reaches all of it.
set -m
"$make" --no-print-directory windows-build >"$log" 2>&1 &
windows=$!
set +m
stop_windows() {
  kill -TERM -- "-$windows" 2>/dev/null || true
  wait "$windows" 2>/dev/null || true
}
trap stop_windows EXIT

"$make" --no-print-directory test-asan

echo "make test: the Windows build, made beside the tests above ($log):"
status=0
wait "$windows" || status=$?
trap - EXIT
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "make test: the Windows build failed (exit status $status)" >&2
  exit 1
fi
"$make" --no-print-directory windows-test
