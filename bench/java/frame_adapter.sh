#!/usr/bin/env bash
# Measures CameraFrame.fromImage's cost per frame (pure Java: no native call). Build first:
#   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel -j4
# usage: bench/java/frame_adapter.sh [BUILD_DIR=build-rel] [rounds=41] [callsPerRound=20000]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-rel}
shift || true
out=$build/bench-java
mkdir -p "$out"
javac -Xlint:all -Werror -implicit:none -d "$out" -cp "$build/java/corvelle.jar" bench/java/FrameAdapterCost.java
exec java -cp "$out:$build/java/corvelle.jar" FrameAdapterCost "$@"
