#!/usr/bin/env bash
# Measures CameraFrame.fromImage's cost per frame (pure Java: no native call). Build first:
#   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel -j4
# usage: bench/java/frame_adapter.sh [BUILD_DIR=build-rel] [rounds=41] [callsPerRound=20000]
source "$(dirname "$0")/prelude.sh"
shift || true
fixture=tests/java/com/halvoria/examples/lumetra/testsupport/camerax
bench_javac -cp "$build/java/corvelle.jar" bench/java/FrameAdapterCost.java \
  $fixture/ImageContent.java $fixture/MediaImage.java $fixture/ImageProxy.java $fixture/ImageInfo.java
exec java -cp "$out:$build/java/corvelle.jar" FrameAdapterCost "$@"
