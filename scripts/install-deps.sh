#!/usr/bin/env bash
# Installs everything the build, the tests, the benchmarks and the demo need (Debian).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake pkg-config git binutils \
  libopencv-dev libopencv-contrib-dev opencv-data opencv-doc \
  default-jdk-headless libopencv-java junit4 libhamcrest-java \
  libgtest-dev libbenchmark-dev \
  clang libclang-rt-14-dev llvm \
  python3
