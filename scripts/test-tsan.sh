#!/usr/bin/env bash
# ThreadSanitizer run of the concurrency tests (tests/native/concurrency_test.cpp: the JNI
# entries driven from 8 threads at once; tests/native/motion_concurrency_test.cpp: motion
# devices processed, replaced and released concurrently; tests/native/vibe_startup_test.cpp:
# ViBe models allocated on two threads at once, each with its page-faulting helper thread), and
# the ViBe model's frames split into bands of rows on OpenCV's threads
# (tests/native/vibe_reference_test.cpp on 4 and 7 threads: the small scenes, and the
# subtractor on real video at night). Any report fails the run. OpenCV itself is not
# instrumented; the concurrency tests keep OpenCV single-threaded (cv::setNumThreads(0)), and
# the model states the hand-over to and from OpenCV's pool in atomics of its own, which TSan
# follows.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
dir=${TSAN_BUILD_DIR:-build-tsan}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_SANITIZE=thread \
  -DCORVELLE_JAVA_TESTS=OFF -DCORVELLE_JAR=OFF -DCORVELLE_BENCHMARKS=OFF -DCORVELLE_TOOLS=OFF -DCORVELLE_FUZZ=OFF
cmake --build "$dir" -j "$jobs" --target concurrency_test motion_concurrency_test vibe_startup_test vibe_reference_test

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:report_signal_unsafe=1}
"$dir/bin/concurrency_test"
"$dir/bin/motion_concurrency_test"
"$dir/bin/vibe_startup_test"
"$dir/bin/vibe_reference_test" --gtest_filter='*threads4*:*threads7*:-*video*:DayAndNight*/day_*:DayAndNight*threads7'
echo "test-tsan.sh: took ${SECONDS} s"
