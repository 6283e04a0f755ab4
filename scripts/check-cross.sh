#!/usr/bin/env bash
# Runs tests/cross/exactness_check.cpp, tracking_check.cpp and sef_check.cpp on other CPUs:
# cross-compiled for arm64 and 32-bit ARM (armhf) and run under qemu, against those
# architectures' own OpenCV. The exact fast routes must give OpenCV's bytes there too, whatever
# loop OpenCV runs on that CPU. Not part of CI:
# it needs the cross compilers, qemu-user-static and the foreign OpenCV component packages
#   apt-get install g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static \
#     libopencv-core-dev:arm64 libopencv-imgproc-dev:arm64 libopencv-core-dev:armhf libopencv-imgproc-dev:armhf \
#     libopencv-video-dev:arm64 libopencv-video-dev:armhf
# (after dpkg --add-architecture arm64 armhf; the -dev meta packages of a foreign architecture
# would replace the host's OpenCV, the component packages do not).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${CROSS_BUILD_DIR:-build-cross}
mkdir -p "$out"
status=0
for target in aarch64-linux-gnu:qemu-aarch64-static arm-linux-gnueabihf:qemu-arm-static; do
  triple=${target%%:*}
  qemu=${target##*:}
  if ! command -v "$triple-g++" > /dev/null || ! command -v "$qemu" > /dev/null ||
     [ ! -e "/usr/lib/$triple/libopencv_imgproc.so" ]; then
    echo "check-cross.sh: $triple-g++, $qemu or $triple OpenCV missing (see the packages above)" >&2
    exit 1
  fi
  echo "== $triple"
  "$triple-g++" -O2 -std=c++17 -ffp-contract=off -I app/src/main/jni -I /usr/include/opencv4 \
    tests/cross/exactness_check.cpp -o "$out/exactness_check-$triple" \
    -L "/usr/lib/$triple" -lopencv_imgproc -lopencv_core -Wno-psabi
  "$qemu" -L "/usr/$triple" "$out/exactness_check-$triple" || status=1
  # The box filter and SORT against cv::KalmanFilter (needs libopencv-video-dev:<arch> too).
  "$triple-g++" -O2 -std=c++17 -ffp-contract=off -I app/src/main/jni -I app/src/main/jni/tracking \
    -I tests/native -I /usr/include/opencv4 tests/cross/tracking_check.cpp \
    app/src/main/jni/tracking/{box_filter,KalmanTracker,SortTracker,Hungarian}.cpp \
    -o "$out/tracking_check-$triple" -L "/usr/lib/$triple" -lopencv_video -lopencv_core -Wno-psabi
  "$qemu" -L "/usr/$triple" "$out/tracking_check-$triple" || status=1
  # SEF's per-level route and robust_normalization's selected bounds against their plain forms.
  "$triple-g++" -O2 -std=c++17 -ffp-contract=off -I app/src/main/jni -I app/src/main/jni/enhancement \
    -I tests/native -I /usr/include/opencv4 tests/cross/sef_check.cpp \
    app/src/main/jni/enhancement/{sef,pyramids,robust_normalization}.cpp \
    -o "$out/sef_check-$triple" -L "/usr/lib/$triple" -lopencv_imgproc -lopencv_core -Wno-psabi
  "$qemu" -L "/usr/$triple" "$out/sef_check-$triple" || status=1
done
exit $status
