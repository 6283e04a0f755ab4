#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it from outside, as a user would:
# a CMake project with find_package(corvelle CONFIG), the same program built with
# `pkg-config --cflags --libs corvelle`, a project that takes the sources in by add_subdirectory,
# and (when JAVAC is given) a Java program compiled only against the installed jar and OpenCV's
# jar. Each must build and exit 0. For each C++ way in, the public headers compile and the
# library's internal headers ("vibe_checks.h", "value_plane.h", "cost_matrix.h", also spelt from
# the source root) must not be found. The subproject gets the library without tests, benchmarks
# or tools.
# usage: run.sh CMAKE SOURCE_DIR BUILD_DIR CXX DATA_DIR [JAVAC JAVA OPENCV_JAR OPENCV_JNI_DIR]
set -euo pipefail
cmake=$1 source=$2 build=$3 cxx=$4 data=$5
javac=${6:-} java=${7:-} opencv_jar=${8:-} opencv_jni=${9:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
jobs=${JOBS:-4}
public_probes=("MotionDetection/ViBe.h" "SortTracker.h")
internal_probes=("vibe_checks.h" "value_plane.h" "cost_matrix.h" "motion/vibe_checks.h"
  "enhancement/value_plane.h" "tracking/cost_matrix.h")

# check_probes WAY COMPILE: COMPILE HEADER builds the probe with that header, output in $work/probe.log.
check_probes() {
  local way=$1 compile=$2 header
  for header in "${public_probes[@]}"; do
    "$compile" "$header" >"$work/probe.log" 2>&1 || {
      cat "$work/probe.log"; echo "$way: public header \"$header\" does not compile" >&2; exit 1; }
  done
  for header in "${internal_probes[@]}"; do
    if "$compile" "$header" >"$work/probe.log" 2>&1; then
      echo "$way: internal header \"$header\" is reachable" >&2
      exit 1
    fi
    if ! grep -q -F "$header: No such file or directory" "$work/probe.log" \
       && ! grep -q -F "'$header' file not found" "$work/probe.log"; then
      cat "$work/probe.log"; echo "$way: the probe of \"$header\" failed for another reason" >&2; exit 1
    fi
    echo "$way: #include \"$header\" refused: $(grep -m1 -F "$header" "$work/probe.log" | sed 's/^.*error: //')"
  done
}
probe_target() { printf 'probe_%s' "$(printf '%s' "$1" | tr -c 'A-Za-z0-9_' '_')"; }

echo "== install into $prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
pc=$(find "$prefix" -name corvelle.pc)
libdir=$(dirname "$(dirname "$pc")")
# Only the public headers are installed.
headers=$(cd "$prefix/include/corvelle" && find . -type f | sort | tr '\n' ' ')
expected="./FacePreprocess.h ./FrameInput.h ./Hungarian.h ./ImageEnhancement.h ./KalmanTracker.h ./MotionDetection/IBGS.h ./MotionDetection/ViBe.h ./MotionDetection/ViBeLuma.h ./MotionDetection/ViBeSeeded.h ./MotionDetection/frame_motion.h ./MotionDetection/motion_decision.h ./MotionDetection/vibe_sequential.h ./SortTracker.h ./detail/box_filter.h ./detail/solve_workspace.h ./detail/vibe_model.h "
if [ "$headers" != "$expected" ]; then
  echo "installed headers: $headers" >&2
  echo "expected:          $expected" >&2
  exit 1
fi
# A versioned name on the host, and the log stand-in beside the library.
readelf -d "$libdir/libcorvelle.so" | grep -q 'SONAME.*\[libcorvelle\.so\.[0-9]*\]'
test -e "$libdir/libhostlog.so"

echo "== find_package(corvelle CONFIG)"
"$cmake" -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$cxx" >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/cmake-build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
"$work/cmake-build/consumer" "$data"
package_probe() { "$cmake" --build "$work/cmake-build" --target "$(probe_target "$1")"; }
check_probes find_package package_probe

echo "== pkg-config --cflags --libs corvelle"
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs corvelle)
# shellcheck disable=SC2086
"$cxx" -std=c++17 -O1 -o "$work/consumer-pc" "$here/consumer.cpp" $flags -Wl,-rpath,"$libdir"
"$work/consumer-pc" "$data"
# shellcheck disable=SC2086
pc_probe() { "$cxx" -std=c++17 -fsyntax-only "-DCORVELLE_PROBE_HEADER=\"$1\"" "$here/probe.cpp" $flags; }
check_probes pkg-config pc_probe

echo "== add_subdirectory"
java_option=()
[ -n "$javac" ] || java_option=(-DCORVELLE_JAVA=OFF)
"$cmake" -S "$here/subproject" -B "$work/sub-build" -DCORVELLE_SOURCE_DIR="$source" \
  -DCMAKE_CXX_COMPILER="$cxx" "${java_option[@]}" >"$work/sub-configure.log" || { cat "$work/sub-configure.log"; exit 1; }
targets=$("$cmake" --build "$work/sub-build" --target help)
for wanted in corvelle consumer; do
  grep -q "\.\.\. $wanted\$" <<<"$targets" || { echo "add_subdirectory: no target $wanted" >&2; exit 1; }
done
if grep -E '_test$|_bench$|corvelle_demo$|corvelle_jar$' <<<"$targets"; then
  echo "add_subdirectory: the targets above should be off in a subproject" >&2
  exit 1
fi
"$cmake" --build "$work/sub-build" -j "$jobs" --target consumer >"$work/sub-build.log" 2>&1 || {
  tail -n 40 "$work/sub-build.log"; exit 1; }
"$work/sub-build/consumer" "$data"
sub_probe() { "$cmake" --build "$work/sub-build" --target "$(probe_target "$1")"; }
check_probes add_subdirectory sub_probe

if [ -n "$javac" ]; then
  echo "== Java against the installed jar"
  jar=$prefix/share/java/corvelle.jar
  test -e "$prefix/share/java/corvelle-"*-sources.jar
  test -e "$prefix/share/java/corvelle-"*-javadoc.jar
  # The jar holds our classes only (no OpenCV class compiled in along the way).
  stray=$("$(dirname "$javac")/jar" tf "$jar" | grep -v -E '^META-INF/|^com/halvoria/examples/lumetra/' || true)
  [ -z "$stray" ] || { echo "corvelle.jar holds classes that are not ours:" >&2; echo "$stray" >&2; exit 1; }
  mkdir "$work/classes"
  "$javac" -Xlint:all -Werror -implicit:none -d "$work/classes" -cp "$jar:$opencv_jar" "$here/UseCorvelle.java"
  # -implicit:none: nothing but the program's own class lands in its output.
  [ "$(cd "$work/classes" && find . -name '*.class')" = "./UseCorvelle.class" ]
  "$java" -Xcheck:jni -Djava.library.path="$libdir:$opencv_jni" -cp "$work/classes:$jar:$opencv_jar" \
    UseCorvelle "$data"
else
  echo "== no Java: the jar and its consumer are not part of this build"
  test ! -e "$prefix/share/java/corvelle.jar"
fi
echo "downstream: all consumers built and ran; internal headers out of their reach; the subproject carries the library alone"
