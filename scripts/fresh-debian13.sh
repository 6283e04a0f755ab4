#!/usr/bin/env bash
# The whole suite as a newcomer runs it, on a Debian 13 (trixie) system made for the run: a
# minimal root from debootstrap (the mirror the host's apt uses), a clean clone of this
# checkout's HEAD in /root/corvelle, and there
#   bash scripts/install-deps.sh && bash scripts/test.sh
# with everything test.sh runs: the host suite, the ARM cross builds under qemu, the AVX-off
# run, the fuzzers with the release's clang, ASan and TSan with its GCC. Prints the summary
# lines of the run and one last line:
#   fresh-debian13 ok: OpenCV <version>, GCC <version>, clang <version>, JDK <version> (<n>s)
#
# Not part of scripts/test.sh or CI: it takes most of an hour (docs/platforms.md). The root is
# made anew each run in FRESH_DEBIAN13_DIR (default /var/tmp/corvelle-fresh-debian13) and left
# there for a look afterwards; the next run removes it. Only committed work is cloned.
# JOBS: build and test jobs inside (default 6). Needs root (sudo otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=FRESH_DEBIAN13_DIR,DEBIAN13_MIRROR,JOBS bash "$0" "$@"
fi
for tool in debootstrap unshare chroot flock git; do
  command -v "$tool" >/dev/null || { echo "fresh-debian13: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

debian13_script=fresh-debian13
source scripts/lib/debian13_root.sh
debian13_enter_namespace "$0" "$@"

start=$(date +%s)
debian13_fresh_checkout "${FRESH_DEBIAN13_DIR:-/var/tmp/corvelle-fresh-debian13}" trixie
status=0
debian13_run "$root" "$log" '
    cd /root/corvelle
    bash scripts/install-deps.sh
    bash scripts/test.sh
    echo "== versions"
    gcc --version | head -n 1
    clang --version | head -n 1
    java -version 2>&1 | head -n 1' JOBS="${JOBS:-6}" || status=$?
elapsed=$(( $(date +%s) - start ))

# The summary lines of each part.
grep -E '^(debian13|avx-off|asan jvm|tsan jvm) |^arm |^fuzz_?|^ *[a-z_]+_fuzz |^test-[a-z0-9-]+\.sh: took|tests passed, .* tests failed out of|^-- corvelle: OpenCV' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "fresh-debian13 FAILED (exit $status after ${elapsed}s; log: $log)" >&2
  exit 1
fi
opencv=$(sed -n 's/^-- corvelle: OpenCV \([0-9.]*\).*/\1/p' "$log" | head -n 1)
gcc=$(sed -n '/^== versions$/,$ s/^gcc .* \([0-9][0-9.]*\)$/\1/p' "$log" | head -n 1)
clang=$(sed -n '/^== versions$/,$ s/.*clang version \([0-9][0-9.]*\).*/\1/p' "$log" | head -n 1)
jdk=$(sed -n '/^== versions$/,$ s/^openjdk version "\([^"]*\)".*/\1/p' "$log" | head -n 1)
echo "fresh-debian13 ok: OpenCV ${opencv:-?}, GCC ${gcc:-?}, clang ${clang:-?}, JDK ${jdk:-?} (${elapsed}s)"
