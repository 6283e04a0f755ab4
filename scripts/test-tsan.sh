#!/usr/bin/env bash
# ThreadSanitizer run of the concurrency tests (tests/native/concurrency_test.cpp: the JNI
# entries driven from 8 threads at once; tests/native/motion_concurrency_test.cpp: motion
# devices processed, replaced and released concurrently; tests/native/vibe_startup_test.cpp:
# ViBe models allocated on two threads at once, each with its page-faulting helper thread).
# Any report fails the run. OpenCV itself is not
# instrumented; the test keeps OpenCV single-threaded (cv::setNumThreads(0)) so its own
# worker pool never runs our callbacks on threads TSan cannot follow.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
dir=${TSAN_BUILD_DIR:-build-tsan}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_SANITIZE=thread \
  -DCORVELLE_JAVA_TESTS=OFF -DCORVELLE_JAR=OFF -DCORVELLE_BENCHMARKS=OFF -DCORVELLE_TOOLS=OFF -DCORVELLE_FUZZ=OFF
cmake --build "$dir" -j "$jobs" --target concurrency_test motion_concurrency_test vibe_startup_test

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:report_signal_unsafe=1}
"$dir/bin/concurrency_test"
"$dir/bin/motion_concurrency_test"
"$dir/bin/vibe_startup_test"
echo "test-tsan.sh: took ${SECONDS} s"
