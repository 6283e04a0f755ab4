#!/usr/bin/env bash
# Installs what is needed, builds, and runs the demo on the packaged samples
# (vtest.avi and pictures from opencv-doc, cascades from opencv-data). Outputs land in
# out/demo; extra arguments go to the demo (try --help). JOBS sets the build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_INSTALL:-0}" != 1 ]; then bash scripts/install-deps.sh; fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "${JOBS:-$(nproc)}" --target corvelle_demo
build/bin/corvelle_demo "$@"
