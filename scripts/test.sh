#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. JOBS: build and test jobs (default:
# nproc), passed on to the scripts/test-*.sh runs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_INSTALL:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

for extra in scripts/test-*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done
