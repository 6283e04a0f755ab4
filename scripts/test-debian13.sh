#!/usr/bin/env bash
# Builds the project and runs its CTest suite (native and JVM tests) in a Debian 13 (trixie) root,
# installed there by the project's own scripts/install-deps.sh: the build and the scripts must
# work on both supported Debian releases. Prints one summary line:
#   debian13 ok: OpenCV <version>, <n> tests passed
#
# The root is made once with debootstrap, from the mirror the host's apt uses, and kept in
# CORVELLE_DEBIAN13_ROOT (default /var/cache/corvelle-debian13) for the next run; a root whose
# bootstrap did not finish is made anew. The checkout is bind-mounted read-only at /src, the
# build goes to /build inside the root (made afresh each run). The ARM cross builds, the fuzzers
# and the sanitizer runs are not repeated there (CORVELLE_CROSS=0 for install-deps.sh): they do
# not depend on the release beyond the compilers they share with the host build.
#
# Every mount lives in a private mount namespace of this script (unshare, where the system allows
# it), so none outlives it, even when it is killed; the mounts are also taken down on exit, on
# INT and TERM (scripts/lib/debian13_root.sh, shared with scripts/fresh-debian13.sh).
# On Debian 13 itself there is nothing to do (scripts/test.sh's own run is the Debian 13 run).
# SKIP_DEBIAN13=1 skips it; JOBS: build and test jobs (default: nproc). Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)

if [ "${SKIP_DEBIAN13:-0}" = 1 ]; then
  echo "debian13 skipped: SKIP_DEBIAN13=1"
  exit 0
fi
if [ "$(. /etc/os-release && echo "${ID:-}:${VERSION_ID:-}")" = debian:13 ]; then
  echo "debian13 skipped: this system is Debian 13, the suite's own run covers it"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=CORVELLE_DEBIAN13_ROOT,DEBIAN13_MIRROR,JOBS bash "$0" "$@"
fi
for tool in debootstrap unshare chroot flock; do
  command -v "$tool" >/dev/null || { echo "test-debian13: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

debian13_script=test-debian13
source scripts/lib/debian13_root.sh
debian13_enter_namespace "$0" "$@"

cache=${CORVELLE_DEBIAN13_ROOT:-/var/cache/corvelle-debian13}
if ! mkdir -p "$cache" 2>/dev/null; then
  cache=${TMPDIR:-/tmp}/corvelle-debian13
  echo "test-debian13: ${CORVELLE_DEBIAN13_ROOT:-/var/cache/corvelle-debian13} not writable, using $cache"
  mkdir -p "$cache"
fi
root=$cache/root
# One run at a time per root.
exec 9>"$cache/lock"
flock 9

start=$(date +%s)
if [ ! -e "$root/.corvelle-bootstrapped" ]; then
  debian13_bootstrap "$root" "$cache/debootstrap.log"
else
  echo "== reusing the Debian 13 root in $root"
fi
debian13_mount_system "$root"
mkdir -p "$root/src"
debian13_mount "$root/src" --bind "$src"
mount -o remount,bind,ro "$root/src"
rm -rf "$root/build"
mkdir -p "$root/build"

jobs=${JOBS:-$(nproc)}
log=$cache/run.log
status=0
debian13_run "$root" "$log" '
    bash /src/scripts/install-deps.sh
    cmake -S /src -B /build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build /build -j "$JOBS"
    cd /build && ctest --output-on-failure -j "$JOBS"' CORVELLE_CROSS=0 JOBS="$jobs" || status=$?
elapsed=$(( $(date +%s) - start ))
if [ "$status" -ne 0 ]; then
  echo "debian13 FAILED (exit $status after ${elapsed}s; log: $log)" >&2
  exit 1
fi
opencv=$(sed -n 's/^-- corvelle: OpenCV \([0-9.]*\).*/\1/p' "$log" | head -n 1)
passed=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
if [ -z "$opencv" ] || [ -z "$passed" ]; then
  echo "debian13 FAILED: no OpenCV version or CTest summary in $log" >&2
  exit 1
fi
echo "debian13 ok: OpenCV $opencv, $passed tests passed (${elapsed}s)"
