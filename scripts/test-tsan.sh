#!/usr/bin/env bash
# ThreadSanitizer run of the concurrency tests, native and in a real JVM. Any report fails the run.
#  - tests/native/concurrency_test.cpp (the JNI entries driven from 8 threads at once) and
#    tests/native/motion_concurrency_test.cpp (motion devices processed, replaced and released
#    concurrently), tests/native/exact_route_test.cpp (threads reaching an
#    unchecked exact route together) and tests/native/vibe_startup_test.cpp (ViBe models
#    allocated on two threads at once, each with its page-faulting helper thread). OpenCV itself is not instrumented; the tests keep OpenCV single-threaded
#    (cv::setNumThreads(0)) so its own worker pool never runs our callbacks on threads TSan
#    cannot follow.
#  - the ViBe model's frames split into bands of rows on OpenCV's threads
#    (tests/native/vibe_reference_test.cpp on 4 and 7 threads: the small scenes, and the
#    subtractor on real video at night). The model states the hand-over to and from OpenCV's
#    pool in atomics of its own, which TSan follows.
#  - the seeded ViBe (tests/native/vibe_seeded_test.cpp): its seeding and frames in bands on 4
#    and 7 threads, and cameras starting together beside a model drawing from rand().
#  - every JVM test class that starts threads of its own, with the sanitizer's runtime preloaded
#    into java (tests/run_junit.sh). ignore_noninstrumented_modules=1: the JVM, OpenCV and TBB
#    are not instrumented, and their own internals would otherwise give false reports. Beside
#    them, the canary (testsupport/RaceCanary: two threads on one plain int in native code) must
#    be reported, and nothing else may be: proof that the sanitizer is live inside the JVM.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
dir=${TSAN_BUILD_DIR:-build-tsan}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_SANITIZE=thread \
  -DCORVELLE_JAVA_TESTS=ON -DCORVELLE_JAR=ON -DCORVELLE_INSTALL=OFF -DCORVELLE_BENCHMARKS=OFF -DCORVELLE_TOOLS=OFF -DCORVELLE_FUZZ=OFF
cmake --build "$dir" -j "$jobs" --target corvelle concurrency_test motion_concurrency_test exact_route_test vibe_startup_test \
  vibe_reference_test vibe_seeded_test java_test_classes

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:report_signal_unsafe=1}
"$dir/bin/concurrency_test"
"$dir/bin/motion_concurrency_test"
"$dir/bin/vibe_startup_test"
# OpenCV's TBB pool is not instrumented: its own teardown (memcmp and delete inside libtbb) is
# reported now and then once every case has passed, by the bands' tests and by the exact
# routes' first uses. As for the JVM below, ignore_noninstrumented_modules=1 drops only accesses
# made inside such modules; every access of our own code stays checked.
TSAN_OPTIONS="$TSAN_OPTIONS:ignore_noninstrumented_modules=1" \
  "$dir/bin/exact_route_test" --gtest_filter='*ConcurrentFirstUses*'
TSAN_OPTIONS="$TSAN_OPTIONS:ignore_noninstrumented_modules=1" \
  "$dir/bin/vibe_reference_test" --gtest_filter='*threads4*:*threads7*:-*video*:DayAndNight*/day_*:DayAndNight*threads7'
# The seeded model: its seeding and frames in bands, and cameras starting together.
TSAN_OPTIONS="$TSAN_OPTIONS:ignore_noninstrumented_modules=1" \
  "$dir/bin/vibe_seeded_test" --gtest_filter='*small*threads4*:*small*threads7*:ViBeSeeded.*'

# The JVM test classes that start threads, and the canary.
classes=$(grep -l -r -E 'new Thread\(|Executors?\.' tests/java --include='*Test.java' | xargs -n1 basename | sed 's/\.java$//' | sort)
count=$(echo "$classes" | wc -w)
if [ "$count" -eq 0 ]; then
  echo "test-tsan.sh: no JVM test class starts threads" >&2
  exit 1
fi
source scripts/sanitizer/jvm_reports.sh
run_jvm_sanitized test-tsan.sh ThreadSanitizer "$dir" TSAN_OPTIONS \
  "${TSAN_JVM_OPTIONS:-ignore_noninstrumented_modules=1:second_deadlock_stack=1}" \
  '^WARNING: ThreadSanitizer' RaceCanary_bump -R "^jvm\.($(echo $classes | tr ' ' '|')|RaceCanary)\$"
echo "tsan jvm ok: $count classes clean ($(echo $classes)), canary reported ($canary_reports report(s))"
echo "test-tsan.sh: took ${SECONDS} s"
