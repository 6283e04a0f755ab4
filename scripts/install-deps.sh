#!/usr/bin/env bash
# Installs what the build needs, by level (each includes the one before):
#   --demo  the host build of the library and the demo: compiler, CMake, OpenCV and its
#           samples (scripts/demo.sh uses this; nothing else: no JDK, no foreign architectures)
#   --host  also the native, JVM and downstream tests and the benchmarks: GoogleTest, Google
#           Benchmark, the JDK, OpenCV's Java binding, JUnit, ProGuard, Python
#   --all   (the default; scripts/test.sh) also every other leg of the test command: clang and
#           its sanitizer runtime (fuzzers), clang-format and clang-tidy (style), debootstrap
#           (Debian 13 leg), and the ARM cross builds of scripts/test-arm.sh: the cross
#           compilers, qemu's user-mode emulators and the arm64/armhf OpenCV and GoogleTest from
#           multiarch (foreign architectures added to dpkg)
# Safe to run again.
#
# Supported: Debian 12 (bookworm) and Debian 13 (trixie), amd64 host. Package names that change
# between releases are chosen by what the archive offers, never by a release number. Another
# Debian release, or a derivative with apt, gets a warning and a try; a system without apt and
# dpkg is refused.
# CORVELLE_CROSS=0 leaves out the ARM cross part of --all (no foreign architectures, no cross
# compilers).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
level=all
case "${1:-}" in
  --demo) level=demo ;;
  --host) level=host ;;
  --all|"") level=all ;;
  *) echo "usage: install-deps.sh [--demo|--host|--all]" >&2; exit 2 ;;
esac
cross=${CORVELLE_CROSS:-1}
[ "$level" = all ] || cross=0

if ! command -v apt-get >/dev/null || ! command -v dpkg >/dev/null; then
  echo "install-deps: needs Debian's apt-get and dpkg; this system has neither, install the packages listed in this script by hand" >&2
  exit 1
fi
os_id=unknown os_version=unknown os_name=unknown
if [ -r /etc/os-release ]; then
  # shellcheck disable=SC1091
  os_id=$(. /etc/os-release && echo "${ID:-unknown}")
  os_version=$(. /etc/os-release && echo "${VERSION_ID:-unknown}")
  os_name=$(. /etc/os-release && echo "${PRETTY_NAME:-unknown}")
fi
case "$os_id:$os_version" in
  debian:12|debian:13) echo "install-deps: $os_name" ;;
  *) echo "install-deps: warning: $os_name is not a supported system (Debian 12 and 13 are); trying anyway" >&2 ;;
esac

if [ "$cross" = 1 ]; then
  # Foreign architectures: arm64 (aarch64-linux-gnu) and armhf (arm-linux-gnueabihf).
  for arch in arm64 armhf; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || $SUDO dpkg --add-architecture "$arch"
  done
fi
$SUDO apt-get update -q

host_packages=(build-essential cmake pkg-config libopencv-dev opencv-data opencv-doc)
if [ "$level" != demo ]; then
  host_packages+=(git binutils libopencv-contrib-dev
    default-jdk-headless libopencv-java junit4 libhamcrest-java proguard-cli
    libgtest-dev libbenchmark-dev python3)
fi
if [ "$level" = all ]; then
  # The sanitizer runtime of the clang the archive's `clang` package stands for (clang 14 on
  # Debian 12, clang 19 on Debian 13): libclang-rt-<N>-dev, or the unversioned package when the
  # version cannot be read.
  clang_major=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  clang_rt=libclang-rt-dev
  if [ -n "$clang_major" ] && apt-cache show "libclang-rt-$clang_major-dev" >/dev/null 2>&1; then
    clang_rt=libclang-rt-$clang_major-dev
  fi
  echo "install-deps: clang ${clang_major:-?}, runtime $clang_rt"
  host_packages+=(clang "$clang_rt" llvm clang-format clang-tidy debootstrap)
fi
echo "install-deps: --$level"
# Only OpenCV's component packages for the foreign architectures: the umbrella
# libopencv-dev:<arch> (and libopencv-contrib-dev:<arch>) conflicts with the host's and would
# remove it, the Java binding with it.
foreign_packages=()
if [ "$cross" = 1 ]; then
  # The user-mode emulators: qemu-user-static while the archive has it (Debian 12's static
  # build; on Debian 13 a transitional package over qemu-user, static itself, that keeps the
  # qemu-<cpu>-static names), else qemu-user (the toolchain files take either name).
  qemu=qemu-user
  if apt-cache show qemu-user-static >/dev/null 2>&1; then qemu=qemu-user-static; fi
  host_packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf "$qemu")
  for arch in arm64 armhf; do
    for pkg in libopencv-core-dev libopencv-imgproc-dev libopencv-video-dev libgtest-dev; do
      foreign_packages+=("$pkg:$arch")
    done
  done
elif [ "$level" = all ]; then
  echo "install-deps: CORVELLE_CROSS=0: leaving out the ARM cross compilers, qemu and the arm64/armhf packages"
fi

# Refuse an install that would remove anything (a dependency change in the archive could
# otherwise take the host's OpenCV away unnoticed).
removals=$(apt-get -s install --no-install-recommends "${host_packages[@]}" "${foreign_packages[@]}" | grep '^Remv' || true)
if [ -n "$removals" ]; then
  echo "install-deps: the install would remove packages, not going ahead:" >&2
  printf '%s\n' "$removals" >&2
  exit 1
fi
$SUDO apt-get install -y -q --no-install-recommends "${host_packages[@]}" "${foreign_packages[@]}"

checked=(libopencv-dev)
[ "$level" = demo ] || checked+=(libopencv-contrib-dev libopencv-java)
for pkg in "${checked[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
    echo "install-deps: host package $pkg is not installed" >&2
    exit 1
  fi
done
