#!/usr/bin/env bash
# Runs one JUnit 4 class in a JVM with -Xcheck:jni. Fails when JUnit fails or when the JVM
# printed any JNI check warning. CORVELLE_JAVA_PRELOAD, when set, is preloaded into java alone
# (a sanitizer's runtime, for a sanitized build of the library).
# usage: run_junit.sh JAVA CLASSPATH LIBRARY_PATH TEST_CLASS [JVM_OPTION...]
set -u
java=$1 classpath=$2 libpath=$3 cls=$4
shift 4
log=$(mktemp)
trap 'rm -f "$log"' EXIT
${CORVELLE_JAVA_PRELOAD:+env LD_PRELOAD=$CORVELLE_JAVA_PRELOAD} "$java" -Xcheck:jni "$@" -Djava.library.path="$libpath" -cp "$classpath" \
  org.junit.runner.JUnitCore "$cls" >"$log" 2>&1
rc=$?
cat "$log"
if grep -q -E 'WARNING in native method|FATAL ERROR in native method|JNI (warning|error)|WARNING: JNI local refs' "$log"; then
  echo "run_junit: the JVM reported JNI misuse (see above)" >&2
  exit 1
fi
exit $rc
