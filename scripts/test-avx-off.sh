#!/usr/bin/env bash
# Runs the native and JVM tests again with OpenCV's dispatch of the AVX family turned off
# (OPENCV_CPU_DISABLE), so that every exact route is checked against OpenCV's SSE paths as well
# as its AVX2/AVX-512 ones: the routes reproduce OpenCV's loop orders, which differ per dispatch
# target. AVX512-SKX is in the list because OpenCV keeps dispatching its AVX-512 kernels on a CPU
# that has them when only AVX2,AVX,FMA3 are disabled. Uses the build in build/ (scripts/test.sh
# makes it first), or makes one. The soak test is left out: it bounds memory growth, which no
# dispatch choice of OpenCV's bears on, and its bound is the one figure here that a loaded
# machine can push. JOBS: build and test jobs (default: nproc). Prints one summary line:
#   avx-off ok: OPENCV_CPU_DISABLE=..., <n> tests passed
set -euo pipefail
cd "$(dirname "$0")/.."
disable=AVX512-SKX,AVX2,AVX,FMA3
jobs=${JOBS:-$(nproc)}
if [ ! -e build/CTestTestfile.cmake ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$jobs"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
(cd build && OPENCV_CPU_DISABLE=$disable ctest --output-on-failure -j "$jobs" -L '^(native|jvm)$' -E '^jvm\.SoakTest$') >"$log" 2>&1 || status=$?
cat "$log"
passed=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log")
if [ "$status" -ne 0 ] || [ -z "$passed" ]; then
  echo "avx-off FAILED: OPENCV_CPU_DISABLE=$disable" >&2
  exit 1
fi
echo "avx-off ok: OPENCV_CPU_DISABLE=$disable, $passed tests passed"
