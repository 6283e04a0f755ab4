#!/usr/bin/env bash
# Builds enhancement tests for arm64 and 32-bit ARM with Debian's cross compilers and runs them
# under qemu, against that architecture's own OpenCV: the byte-for-byte comparisons with the
# plain OpenCV forms must hold there too (OpenCV's vector code is NEON there, or none for
# doubles on 32-bit ARM). By hand; not part of CI. Needs, per architecture (arm64 / armhf):
# g++-aarch64-linux-gnu / g++-arm-linux-gnueabihf, libopencv-core-dev:<arch>,
# libopencv-imgproc-dev:<arch>, libgtest-dev:<arch>, and qemu-user-static. The foreign OpenCV has
# no image codecs, so the host decodes the opencv-doc pictures into raw files first.
#   CROSS_ARCHS  architectures (default "arm64 armhf")
#   CROSS_TESTS  tests/native programs (default: the enhancement tests)
set -euo pipefail
cd "$(dirname "$0")/.."
archs=${CROSS_ARCHS:-arm64 armhf}
tests=${CROSS_TESTS:-adaptive_enhancement_test aindane_test brightness_contrast_test enhancement_properties_test
  gamma_test jhe_test
  luminance_adaptation_test pyramids_test robust_normalization_test robust_normalization_select_test
  sef_levels_test sef_test}
dir=${CROSS_BUILD_DIR:-build-cross}
jni=app/src/main/jni
data=/usr/share/doc/opencv-doc/examples/data

mkdir -p "$dir/pictures"
g++ -std=c++17 -O1 $(pkg-config --cflags opencv4) tests/cross/decode_pictures.cpp -o "$dir/decode_pictures" \
  -lopencv_core -lopencv_imgcodecs
"$dir/decode_pictures" "$dir/pictures" "$data"/*.jpg
export CORVELLE_RAW_PICTURES=$PWD/$dir/pictures

status=0
for arch in $archs; do
  case $arch in
    arm64) triplet=aarch64-linux-gnu; qemu=qemu-aarch64-static ;;
    armhf) triplet=arm-linux-gnueabihf; qemu=qemu-arm-static ;;
    *) echo "test-cross: unknown architecture $arch" >&2; exit 2 ;;
  esac
  cxx=$triplet-g++
  for tool in "$cxx" "$qemu"; do
    command -v "$tool" >/dev/null || { echo "test-cross: $tool not found" >&2; exit 1; }
  done
  out=$dir/$arch
  mkdir -p "$out"
  flags=(-std=c++17 -O2 -Wno-psabi -I"$jni" -I"$jni/enhancement" -Itests/native -I/usr/include/opencv4
         -I/usr/include/$triplet/opencv4)
  objects=()
  # The library's flags for its own sources: no contraction into fused multiply-adds.
  for src in "$jni"/enhancement/*.cpp tests/cross/imread_raw.cpp; do
    obj=$out/$(basename "$src" .cpp).o
    extra=()
    [[ $src == $jni/* ]] && extra=(-ffp-contract=off)
    "$cxx" "${flags[@]}" "${extra[@]}" -c "$src" -o "$obj"
    objects+=("$obj")
  done
  for t in $tests; do
    "$cxx" "${flags[@]}" -c "tests/native/$t.cpp" -o "$out/$t.o"
    "$cxx" "$out/$t.o" "${objects[@]}" -o "$out/$t" -L/usr/lib/$triplet -lgtest -lgtest_main \
      -lopencv_imgproc -lopencv_core -lpthread
    if "$qemu" -L / "$out/$t" --gtest_brief=1 > "$out/$t.log" 2>&1; then
      echo "$arch $t: passed"
    else
      echo "$arch $t: FAILED (log: $out/$t.log)"
      status=1
    fi
  done
done
exit $status
