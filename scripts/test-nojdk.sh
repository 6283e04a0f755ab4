#!/usr/bin/env bash
# Builds and tests the C++ library as on a machine with no JDK: configured with CORVELLE_JAVA=OFF
# under a PATH whose programs exclude every one that lives in a JDK (java, javac, jar, ...) and
# without JAVA_HOME, in build-nojdk/. Then checks that no compile line names a JDK include dir
# and that the cache found no Java. JOBS: build and test jobs (default: nproc). Prints one line:
#   no-jdk ok: CORVELLE_JAVA=OFF, no JDK on PATH, <n> compile lines without a JDK include, <m> tests passed
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=build-nojdk
bin=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$bin" "$log"' EXIT

# The same programs as on PATH, less those whose real file is in a JDK (/usr/lib/jvm/... on Debian).
IFS=: read -r -a dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  [ -d "$dir" ] || continue
  for prog in "$dir"/*; do
    [ -x "$prog" ] && [ ! -d "$prog" ] || continue
    name=$(basename "$prog")
    [ -e "$bin/$name" ] && continue
    real=$(readlink -f "$prog")
    case "$real" in */jvm/*|*/jdk*/bin/*|*/jre*/bin/*) continue ;; esac
    ln -s "$prog" "$bin/$name"
  done
done
for tool in java javac jar; do
  if PATH=$bin command -v "$tool" >/dev/null; then
    echo "no-jdk FAILED: $tool is still on the reduced PATH" >&2
    exit 1
  fi
done

rm -rf "$build"
nojdk() { env -u JAVA_HOME -u JDK_HOME PATH="$bin" "$@"; }
nojdk cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_JAVA=OFF \
  -DCORVELLE_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$log" 2>&1 || { cat "$log"; exit 1; }
nojdk cmake --build "$build" -j "$jobs" >>"$log" 2>&1 || { tail -n 60 "$log"; exit 1; }

# No JDK anywhere in what was configured or compiled.
if grep -E '^(Java_[A-Z_]*EXECUTABLE|JNI_[A-Z_]*|JAVA_[A-Z_]*):[A-Z]+=/' "$build/CMakeCache.txt"; then
  echo "no-jdk FAILED: the cache names a Java tool or JNI path (above)" >&2
  exit 1
fi
lines=$(grep -c '"command"' "$build/compile_commands.json" || true)
if grep -n -E '/jvm/|/include/linux[" ]|jni_md|-I[^ ]*jdk' "$build/compile_commands.json"; then
  echo "no-jdk FAILED: compile lines name a JDK include dir (above)" >&2
  exit 1
fi
status=0
(cd "$build" && nojdk ctest --output-on-failure -j "$jobs") >"$log" 2>&1 || status=$?
passed=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log")
if [ "$status" -ne 0 ] || [ -z "$passed" ]; then
  cat "$log"
  echo "no-jdk FAILED: tests of the CORVELLE_JAVA=OFF build" >&2
  exit 1
fi
if grep -q -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: jvm\.' "$log"; then
  echo "no-jdk FAILED: a JVM test ran" >&2
  exit 1
fi
echo "no-jdk ok: CORVELLE_JAVA=OFF, no JDK on PATH, $lines compile lines without a JDK include, $passed tests passed"
