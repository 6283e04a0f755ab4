#!/usr/bin/env bash
# Installs everything the build, the tests, the benchmarks and the demo need (Debian), and the
# ARM cross builds of scripts/test-arm.sh: the cross compilers, qemu-user-static and the target
# architectures' OpenCV and GoogleTest from multiarch. Safe to run again.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive

# Foreign architectures: arm64 (aarch64-linux-gnu) and armhf (arm-linux-gnueabihf).
for arch in arm64 armhf; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || $SUDO dpkg --add-architecture "$arch"
done
$SUDO apt-get update -q

host_packages=(
  build-essential cmake pkg-config git binutils
  libopencv-dev libopencv-contrib-dev opencv-data opencv-doc
  default-jdk-headless libopencv-java junit4 libhamcrest-java proguard-cli
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev llvm
  python3
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static
)
# Only OpenCV's component packages for the foreign architectures: the umbrella
# libopencv-dev:<arch> (and libopencv-contrib-dev:<arch>) conflicts with the host's and would
# remove it, the Java binding with it.
foreign_packages=()
for arch in arm64 armhf; do
  for pkg in libopencv-core-dev libopencv-imgproc-dev libopencv-video-dev libgtest-dev; do
    foreign_packages+=("$pkg:$arch")
  done
done

# Refuse an install that would remove anything (a dependency change in the archive could
# otherwise take the host's OpenCV away unnoticed).
removals=$(apt-get -s install --no-install-recommends "${host_packages[@]}" "${foreign_packages[@]}" | grep '^Remv' || true)
if [ -n "$removals" ]; then
  echo "install-deps: the install would remove packages, not going ahead:" >&2
  printf '%s\n' "$removals" >&2
  exit 1
fi
$SUDO apt-get install -y -q --no-install-recommends "${host_packages[@]}" "${foreign_packages[@]}"

for pkg in libopencv-dev libopencv-contrib-dev libopencv-java; do
  if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
    echo "install-deps: host package $pkg is not installed" >&2
    exit 1
  fi
done
