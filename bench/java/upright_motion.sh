#!/usr/bin/env bash
# Measures what MotionCamera's upright answers add per frame. Build first (Release):
#   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel -j4
# usage: bench/java/upright_motion.sh [BUILD_DIR=build-rel] [rounds=9]
source "$(dirname "$0")/prelude.sh"
shift || true
opencv_jar=$(ls /usr/share/java/opencv4/opencv-*.jar | head -n 1)
bench_javac -cp "$build/java/corvelle.jar:$opencv_jar" bench/java/UprightMotionCost.java
ANDROID_LOG_TAGS='*:s' exec java -Djava.library.path="$build/lib:/usr/lib/jni" -cp "$out:$build/java/corvelle.jar:$opencv_jar" \
  UprightMotionCost "$@"
