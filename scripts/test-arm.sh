#!/usr/bin/env bash
# Cross-builds the library and every native test program for 64-bit ARM (aarch64-linux-gnu,
# arm64-v8a class) and 32-bit ARM (arm-linux-gnueabihf, armeabi-v7a class), runs the tests
# under qemu-user-static (CMake's CMAKE_CROSSCOMPILING_EMULATOR, set by the toolchain files)
# and checks the exported symbols of each cross-built library. One line per architecture
# sums it up. JVM tests, benchmarks, tools and fuzzers stay on the host.
#
# Then tests/platform/platform_digest runs on the host and on each ARM build and the digests
# are compared: results of our own integer code (the inputs, ViBe, Hungarian) must be
# identical on every CPU and fail the run otherwise; the others go through OpenCV's per-CPU
# float paths and are listed when they differ (docs/platforms.md).
#   JOBS            build and test jobs (default: nproc)
#   ARM_ARCHS       space-separated subset of: aarch64-linux-gnu arm-linux-gnueabihf
#   ARM_BUILD_DIR   parent of the build directories (default build-arm)
#   HOST_BUILD_DIR  host build for the reference digests and the sample decoder (default build)
# --write-docs: a passing run also writes its summary lines, skip counts and digest counts into
# the markers of docs/platforms.md (scripts/doc_figures.py).
set -euo pipefail
cd "$(dirname "$0")/.."
write_docs=0
[ "${1:-}" != --write-docs ] || write_docs=1
declare -A skipped_of=() digests_of=()
jobs=${JOBS:-$(nproc)}
root=${ARM_BUILD_DIR:-build-arm}
archs=${ARM_ARCHS:-aarch64-linux-gnu arm-linux-gnueabihf}

status=0
summary=()

# The host build supplies the reference digests and decodes the opencv-doc samples the tests
# read (the cross builds have no imgcodecs or videoio for their targets).
host_dir=${HOST_BUILD_DIR:-build}
if [ ! -f "$host_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$host_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$host_dir" -j "$jobs" --target platform_digest decode_samples
samples=$(grep -h -o -E '"[A-Za-z0-9_.-]+\.(jpg|png|avi)"' tests/native/*.cpp tests/native/*.h | tr -d '"' | sort -u)

for triple in $archs; do
  toolchain=cmake/toolchains/$triple.cmake
  dir=$root/$triple
  log=$dir/ctest.log
  echo "== arm $triple"
  # -O2 as the host build, without debug info: the emulated run and the build stay short.
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DCORVELLE_JAVA_TESTS=OFF -DCORVELLE_JAR=OFF -DCORVELLE_BENCHMARKS=OFF -DCORVELLE_TOOLS=OFF -DCORVELLE_FUZZ=OFF
  emulator=$(sed -n 's/^CORVELLE_QEMU_PROGRAM:FILEPATH=//p' "$dir/CMakeCache.txt")
  if [ -z "$emulator" ] || [ ! -x "$emulator" ]; then
    echo "test-arm: no qemu-user-static emulator for $triple (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
  cmake --build "$dir" -j "$jobs"
  rm -rf "$dir/samples"; mkdir -p "$dir/samples"
  # shellcheck disable=SC2086
  "$host_dir/bin/decode_samples" "$dir/samples" $samples

  # -V keeps each program's own GoogleTest summary, counted below.
  # The band split of ViBe's frames is our own integer code, tested on the host with 1, 2, 3, 4
  # and 7 threads; under the emulator the cases on 1 and 4 threads stand for them (the others
  # would take most of the run).
  if (cd "$dir" && GTEST_FILTER="${ARM_GTEST_FILTER:--*threads2*:*threads3*:*threads7*}" ctest -V -j "$jobs" -L native) \
    >"$log" 2>&1; then native=ok; else native=FAILED; status=1; fi
  programs=$(grep -c -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: native\.' "$log" || true)
  passed=$(sed -n -E 's/^[0-9]+: \[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$log" | awk '{ s += $1 } END { print s + 0 }')
  skipped=$(sed -n -E 's/^[0-9]+: \[  SKIPPED \] ([0-9]+) tests?, listed below.*/\1/p' "$log" | awk '{ s += $1 } END { print s + 0 }')
  if [ $native != ok ]; then
    grep -E '^[0-9]+: \[  FAILED  \]|Failed|Exception|\*\*\*' "$log" | head -n 60 || true
    tail -n 40 "$log"
  fi

  if exports_out=$(cd "$dir" && ctest -V -R '^exports$' 2>&1); then
    exports=$(printf '%s\n' "$exports_out" | grep -o 'exports ok: [0-9]* symbols' | head -1)
    exports=${exports:-exports ok}
  else
    exports="exports FAILED"; status=1
    printf '%s\n' "$exports_out" | tail -n 30
  fi
  # 16 KB pages: every LOAD segment of the library aligned to 16 KB (0x4000) or a multiple.
  aligns=$(readelf -lW "$dir/lib/libcorvelle.so" | awk '$1 == "LOAD" { print $NF }')
  pages="LOAD align $(echo $aligns)"
  if [ -z "$aligns" ]; then pages="no LOAD segment found"; status=1; fi
  for a in $aligns; do
    if [ $((a % 0x4000)) -ne 0 ]; then pages="$pages: NOT 16 KB aligned"; status=1; break; fi
  done
  summary+=("$(printf 'arm %-20s libcorvelle.so: %s' "$triple" "$pages")")
  skipped_of[$triple]=$skipped
  summary+=("$(printf 'arm %-20s native %s: %d tests passed in %d programs under %s (%d skipped); %s' \
    "$triple" "$native" "$passed" "$programs" "$(basename "$emulator")" "$skipped" "$exports")")
done
# Cross-CPU comparison of fixed results.
"$host_dir/bin/platform_digest" 2>/dev/null >"$root/digest-host.txt"
must_match='^(input\.|ViBe\.|ViBeSeeded\.|Hungarian\.)'
for triple in $archs; do
  dir=$root/$triple
  emulator=$(sed -n 's/^CORVELLE_QEMU_PROGRAM:FILEPATH=//p' "$dir/CMakeCache.txt")
  "$emulator" "$dir/bin/platform_digest" 2>/dev/null >"$root/digest-$triple.txt"
  differing=$(join <(sort "$root/digest-host.txt") <(sort "$root/digest-$triple.txt") | awk '$2 != $3 { print $1 }')
  total=$(grep -c . "$root/digest-host.txt")
  if [ "$(grep -c . "$root/digest-$triple.txt")" != "$total" ]; then
    echo "test-arm: platform_digest gave another set of results on $triple" >&2; status=1
  fi
  bad=$(printf '%s\n' "$differing" | grep -E "$must_match" || true)
  if [ -n "$bad" ]; then
    echo "test-arm: results of our own code differ between the host and $triple:" $bad >&2; status=1
  fi
  # The seeded ViBe's masks, line by line: the same digests on every CPU by construction.
  while read -r name digest; do
    host=$(awk -v n="$name" '$1 == n { print $2 }' "$root/digest-host.txt")
    summary+=("$(printf 'arm %-20s %s %s (x86-64 %s): %s' "$triple" "$name" "$digest" "$host" \
      "$([ "$digest" = "$host" ] && echo same || echo DIFFERENT)")")
  done < <(grep '^ViBeSeeded\.' "$root/digest-$triple.txt")
  same=$((total - $(printf '%s' "$differing" | grep -c . || true)))
  digests_of[$triple]="$same of $total"
  summary+=("$(printf 'arm %-20s digests: %d of %d results identical to x86-64; differing (OpenCV CPU paths): %s' \
    "$triple" "$same" "$total" "$(echo ${differing:-none})")")
done

printf '%s\n' "arm summary:" "${summary[@]}"
if [ "$write_docs" = 1 ] && [ "$status" -eq 0 ]; then
  block=$(mktemp)
  { printf '\n```\n'; printf '%s\n' "${summary[@]}" | grep -E '^arm [^ ]+ +(libcorvelle\.so:|native )'; printf '```\n'; } >"$block"
  skips="" digests=""
  for triple in $archs; do
    case "$triple" in arm-linux-gnueabihf) short=armhf ;; *) short=${triple%%-*} ;; esac
    skips+="${skips:+, }${skipped_of[$triple]} on $short"
    digests+="${digests:+, }${digests_of[$triple]} ($short)"
  done
  python3 scripts/doc_figures.py docs/platforms.md "arm_summary=@$block" "arm_skipped=$skips" "arm_digests=$digests"
  rm -f "$block"
fi
echo "test-arm.sh: took ${SECONDS} s"
exit $status
