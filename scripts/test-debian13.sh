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
# INT and TERM.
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

# Everything below runs in a private mount namespace: its mounts vanish with its last process.
if [ "${CORVELLE_DEBIAN13_NS:-0}" != 1 ]; then
  if unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private env CORVELLE_DEBIAN13_NS=1 bash "$0" "$@"
  fi
  echo "test-debian13: no private mount namespace here; the mounts are taken down on exit, INT and TERM"
fi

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

mounted=()
inside="" tailer=""
cleanup() {
  local i
  if [ -n "$inside" ]; then
    kill -TERM -- "-$inside" 2>/dev/null || true
    wait "$inside" 2>/dev/null || true
  fi
  if [ -n "$tailer" ]; then kill "$tailer" 2>/dev/null || true; fi
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
mount_into() {  # mount_into TARGET MOUNT-ARGS...
  local target=$1
  shift
  mount "$@" "$target"
  mounted+=("$target")
}

# The host's Debian mirror: the first URI of the apt source for the host's own release.
mirror() {
  local codename files
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  files=$(ls /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -n "$files" ]; then
    # shellcheck disable=SC2086
    awk -v suite="$codename" '
      /^[[:space:]]*$/ { if (ok && uri != "" && !done) { print uri; done = 1 } ok = 0; uri = ""; next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) ok = 1 }
      END { if (ok && uri != "" && !done) print uri }' $files
  fi
  files=$(ls /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)
  if [ -n "$files" ]; then
    # shellcheck disable=SC2086
    awk -v suite="$codename" '
      $1 == "deb" { n = 2; if ($2 ~ /^\[/) { while ($n !~ /\]$/) n++; n++ } if ($(n + 1) == suite) print $n }' $files
  fi
}
url=${DEBIAN13_MIRROR:-$(mirror | head -n 1 || true)}
if [ -z "$url" ]; then
  echo "test-debian13: no Debian mirror found in /etc/apt/sources.list*; set DEBIAN13_MIRROR" >&2
  exit 1
fi

start=$(date +%s)
if [ ! -e "$root/.corvelle-bootstrapped" ]; then
  echo "== debootstrap trixie from $url into $root"
  rm -rf "$root"
  debootstrap --variant=minbase trixie "$root" "$url" >"$cache/debootstrap.log" 2>&1 || {
    tail -n 30 "$cache/debootstrap.log" >&2
    echo "test-debian13: debootstrap failed (log: $cache/debootstrap.log)" >&2
    exit 1
  }
  printf 'deb %s trixie main\ndeb %s trixie-updates main\n' "$url" "$url" >"$root/etc/apt/sources.list"
  touch "$root/.corvelle-bootstrapped"
else
  echo "== reusing the Debian 13 root in $root"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount_into "$root/proc" -t proc proc
mount_into "$root/sys" -t sysfs sysfs
mount_into "$root/dev" --bind /dev
mount_into "$root/dev/pts" -t devpts devpts
mount_into "$root/dev/shm" -t tmpfs tmpfs
mount_into "$root/tmp" -t tmpfs tmpfs
mkdir -p "$root/src"
mount_into "$root/src" --bind "$src"
mount -o remount,bind,ro "$root/src"
rm -rf "$root/build"
mkdir -p "$root/build"

jobs=${JOBS:-$(nproc)}
log=$cache/run.log
: >"$log"  # emptied before tail follows it
# The run inside is a session of its own, so that a signal to this script ends all of it
# (cleanup), and this script waits for it with `wait`, which a signal interrupts.
setsid chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 CORVELLE_CROSS=0 JOBS="$jobs" bash -c '
    set -euo pipefail
    bash /src/scripts/install-deps.sh
    cmake -S /src -B /build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build /build -j "$JOBS"
    cd /build && ctest --output-on-failure -j "$JOBS"' >"$log" 2>&1 </dev/null &
inside=$!
tail -n +1 -f --pid="$inside" "$log" &
tailer=$!
status=0
wait "$inside" || status=$?
inside=""
wait "$tailer" || true
tailer=""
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
