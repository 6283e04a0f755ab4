#!/usr/bin/env bash
# Measures the JNI frame cost from Java. Build first (Release):
#   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel -j4
# usage: bench/java/run.sh [BUILD_DIR=build-rel] [objects=50] [clips=300]
source "$(dirname "$0")/prelude.sh"
shift || true
bench_javac -cp "$build/java/corvelle.jar" bench/java/TrackingFrameCost.java
exec java -Djava.library.path="$build/lib" -cp "$out:$build/java/corvelle.jar" TrackingFrameCost "$@"
