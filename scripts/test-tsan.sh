#!/usr/bin/env bash
# ThreadSanitizer run of the concurrency tests, native and in a real JVM. Any report fails the run.
#  - tests/native/concurrency_test.cpp (the JNI entries driven from 8 threads at once) and
#    tests/native/motion_concurrency_test.cpp (motion devices processed, replaced and released
#    concurrently). OpenCV itself is not instrumented; the tests keep OpenCV single-threaded
#    (cv::setNumThreads(0)) so its own worker pool never runs our callbacks on threads TSan
#    cannot follow.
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
cmake --build "$dir" -j "$jobs" --target concurrency_test motion_concurrency_test java_test_classes

TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:report_signal_unsafe=1} \
  "$dir/bin/concurrency_test"
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:report_signal_unsafe=1} \
  "$dir/bin/motion_concurrency_test"

# The JVM tests: each process writes its reports to reports/tsan.<pid>.
classes=$(grep -l -r -E 'new Thread\(|Executors?\.' tests/java --include='*Test.java' | xargs -n1 basename | sed 's/\.java$//' | sort)
count=$(echo "$classes" | wc -w)
if [ "$count" -eq 0 ]; then
  echo "test-tsan.sh: no JVM test class starts threads" >&2
  exit 1
fi
reports=$PWD/$dir/tsan-jvm
rm -rf "$reports" && mkdir -p "$reports"
status=0
TSAN_OPTIONS=${TSAN_JVM_OPTIONS:-ignore_noninstrumented_modules=1:second_deadlock_stack=1}:log_path=$reports/tsan \
  ctest --test-dir "$dir" --output-on-failure -R "^jvm\.($(echo $classes | tr ' ' '|')|RaceCanary)\$" || status=$?
# A report's first frame names the code that raced; the canary's are in RaceCanary_bump.
read -r total canary < <(cat "$reports"/tsan.* 2>/dev/null | awk '
  /^WARNING: ThreadSanitizer/ { total++; first = 1; next }
  first && /^ +#0 / { if ($0 ~ /RaceCanary_bump/) canary++; first = 0 }
  END { print total + 0, canary + 0 }')
if [ "$total" -ne "$canary" ]; then
  cat "$reports"/tsan.*
  echo "test-tsan.sh: ThreadSanitizer reported $((total - canary)) race(s) outside the canary in the JVM tests" >&2
  exit 1
fi
if [ "$canary" -eq 0 ]; then
  echo "test-tsan.sh: the canary's race was not reported: ThreadSanitizer is not watching the JVM's native code" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "test-tsan.sh: JVM tests failed under ThreadSanitizer" >&2
  exit "$status"
fi
echo "tsan jvm ok: $count classes clean ($(echo $classes)), canary reported ($canary report(s))"
echo "test-tsan.sh: took ${SECONDS} s"
