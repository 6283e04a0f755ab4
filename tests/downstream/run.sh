#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it from outside, as a user would:
# a CMake project with find_package(corvelle CONFIG), the same program built with
# `pkg-config --cflags --libs corvelle`, and a Java program compiled only against the installed
# jar and OpenCV's jar. Each must build and exit 0.
# Last, a project that takes the sources in by add_subdirectory is configured, and must get the
# library without tests, benchmarks or tools.
# usage: run.sh CMAKE SOURCE_DIR BUILD_DIR CXX JAVAC JAVA OPENCV_JAR OPENCV_JNI_DIR DATA_DIR
set -euo pipefail
cmake=$1 source=$2 build=$3 cxx=$4 javac=$5 java=$6 opencv_jar=$7 opencv_jni=$8 data=$9
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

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

echo "== pkg-config --cflags --libs corvelle"
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs corvelle)
# shellcheck disable=SC2086
"$cxx" -std=c++17 -O1 -o "$work/consumer-pc" "$here/consumer.cpp" $flags -Wl,-rpath,"$libdir"
"$work/consumer-pc" "$data"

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

echo "== add_subdirectory"
"$cmake" -S "$here/subproject" -B "$work/sub-build" -DCORVELLE_SOURCE_DIR="$source" \
  -DCMAKE_CXX_COMPILER="$cxx" >"$work/sub-configure.log" || { cat "$work/sub-configure.log"; exit 1; }
targets=$("$cmake" --build "$work/sub-build" --target help)
for wanted in corvelle consumer; do
  grep -q "\.\.\. $wanted\$" <<<"$targets" || { echo "add_subdirectory: no target $wanted" >&2; exit 1; }
done
if grep -E '_test$|_bench$|corvelle_demo$|corvelle_jar$' <<<"$targets"; then
  echo "add_subdirectory: the targets above should be off in a subproject" >&2
  exit 1
fi
echo "downstream: all consumers built and ran; the subproject carries the library alone"
