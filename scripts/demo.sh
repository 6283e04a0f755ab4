#!/usr/bin/env bash
# Installs what the host build and the demo need (scripts/install-deps.sh --demo: compiler,
# CMake, OpenCV and its samples; no JDK, no cross tools, no foreign architectures), builds the
# library and the demo in build-demo/ (C++ only: no tests, benchmarks or jar), and runs the demo
# on the packaged samples (vtest.avi and pictures from opencv-doc, cascades from opencv-data).
# Outputs land in out/demo; extra arguments go to the demo (try --help). JOBS sets the build
# jobs; SKIP_INSTALL=1 skips the install.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_INSTALL:-0}" != 1 ]; then bash scripts/install-deps.sh --demo; fi

cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_JAVA=OFF -DCORVELLE_TESTS=OFF \
  -DCORVELLE_BENCHMARKS=OFF -DCORVELLE_TOOLS=ON
cmake --build build-demo -j "${JOBS:-$(nproc)}" --target corvelle_demo
build-demo/bin/corvelle_demo "$@"
