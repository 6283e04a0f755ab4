#!/usr/bin/env bash
# AddressSanitizer + UndefinedBehaviorSanitizer run of the library, the native test suite and the
# JVM tests, in its own build directory. Any finding aborts the test that hit it (no recovery),
# so a green run means zero findings.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
dir=${SANITIZE_BUILD_DIR:-build-asan}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_SANITIZE=address,undefined \
  -DCORVELLE_JAVA_TESTS=ON -DCORVELLE_JAR=ON -DCORVELLE_INSTALL=OFF -DCORVELLE_BENCHMARKS=OFF -DCORVELLE_TOOLS=OFF -DCORVELLE_FUZZ=OFF
cmake --build "$dir" -j "$jobs"

# OpenCV is not instrumented; its allocations are still checked by ASan's interceptors.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitizer/lsan.supp:print_suppressions=0}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
(cd "$dir" && ctest --output-on-failure -j "$jobs" -L native && ctest --output-on-failure -R '^exports$')

# The JVM tests, with the runtime preloaded into java (tests/run_junit.sh). Leak checking is off:
# the JVM does not free what it holds at exit (the native tests above check the library's leaks).
# The JVM handles its own SIGSEGV (null checks, safepoints). The canary
# (testsupport/OverflowCanary: a write one past a heap block in native code) must be reported.
source scripts/sanitizer/jvm_reports.sh
run_jvm_sanitized test-sanitize.sh AddressSanitizer "$dir" ASAN_OPTIONS \
  "${ASAN_JVM_OPTIONS:-detect_leaks=0:handle_segv=0:strict_string_checks=1:check_initialization_order=1}" \
  '^==[0-9]+==ERROR: AddressSanitizer' OverflowCanary_overrun -j "$jobs" -L 'jvm|canary'
classes=$(ctest --test-dir "$dir" -N -L '^jvm$' | grep -c ' jvm\.')
echo "asan jvm ok: $classes classes clean, canary reported"
echo "test-sanitize.sh: took ${SECONDS} s"
