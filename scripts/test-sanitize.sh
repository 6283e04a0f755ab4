#!/usr/bin/env bash
# AddressSanitizer + UndefinedBehaviorSanitizer run of the library and the native test suite,
# in its own build directory. Any finding aborts the test that hit it (no recovery), so a
# green run means zero findings.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
dir=${SANITIZE_BUILD_DIR:-build-asan}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_SANITIZE=address,undefined \
  -DCORVELLE_JAVA_TESTS=OFF -DCORVELLE_JAR=OFF -DCORVELLE_BENCHMARKS=OFF -DCORVELLE_TOOLS=OFF -DCORVELLE_FUZZ=OFF
cmake --build "$dir" -j "$jobs"

# OpenCV is not instrumented; its allocations are still checked by ASan's interceptors.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitizer/lsan.supp:print_suppressions=0}
(cd "$dir" && ctest --output-on-failure -j "$jobs" -L native && ctest --output-on-failure -R '^exports$')
echo "test-sanitize.sh: took ${SECONDS} s"
