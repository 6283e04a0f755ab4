#!/usr/bin/env bash
# The first command a newcomer runs, on fresh Debian systems: for each SUITE (default: bookworm
# trixie, Debian 12 and 13) a minimal root from debootstrap (the mirror the host's apt uses), a
# clean clone of this checkout's HEAD in /root/corvelle, and there `bash scripts/demo.sh`. Then
# checks that the demo wrote its outputs, that dpkg has no foreign architecture and that none of
# the test command's tools came along (JDK, clang, qemu, cross compilers, debootstrap, ProGuard).
# Prints per suite one line:
#   fresh-demo <suite> ok: Debian <version>, <n> packages, <m> demo outputs, foreign architectures: none (<s>s)
#
# Not part of scripts/test.sh or CI (it downloads a system per suite). Roots are made anew in
# FRESH_DEMO_DIR/<suite> (default /var/tmp/corvelle-fresh-demo) and left for a look afterwards.
# JOBS: build jobs inside (default 6). Needs root (sudo otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=FRESH_DEMO_DIR,DEBIAN13_MIRROR,JOBS bash "$0" "$@"
fi
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(bookworm trixie)
if [ ${#suites[@]} -gt 1 ]; then
  status=0
  for suite in "${suites[@]}"; do bash "$0" "$suite" || status=1; done
  exit "$status"
fi
suite=${suites[0]}
case "$suite" in bookworm|trixie) ;; *) echo "usage: fresh-demo.sh [bookworm|trixie]..." >&2; exit 2 ;; esac
for tool in debootstrap unshare chroot flock git; do
  command -v "$tool" >/dev/null || { echo "fresh-demo: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

debian13_script=fresh-demo
source scripts/lib/debian13_root.sh
debian13_enter_namespace "$0" "$@"

start=$(date +%s)
debian13_fresh_checkout "${FRESH_DEMO_DIR:-/var/tmp/corvelle-fresh-demo}/$suite" "$suite"
status=0
debian13_run "$root" "$log" '
    cd /root/corvelle
    bash scripts/demo.sh
    echo "== system"
    echo "debian $(cat /etc/debian_version)"
    echo "foreign architectures: [$(dpkg --print-foreign-architectures | tr "\n" " ")]"
    echo "packages: $(dpkg-query -W -f="\${db:Status-Abbrev}\n" | grep -c "^ii")"
    echo "demo outputs: $(find out/demo -type f | wc -l)"
    echo "test tools installed: [$(dpkg-query -W -f="\${db:Status-Abbrev} \${Package}\n" | sed -n "s/^ii  *//p" |
      grep -E "^(clang|llvm|qemu|debootstrap|proguard|g\+\+-(aarch64|arm)|default-jdk|openjdk|libgtest|libbenchmark)" | tr "\n" " ")]"' \
  JOBS="${JOBS:-6}" || status=$?
elapsed=$(( $(date +%s) - start ))

fail() { echo "fresh-demo $suite FAILED: $1 (after ${elapsed}s; log: $log)" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "exit $status"
grep -qx 'foreign architectures: \[\]' "$log" || fail "a foreign architecture was added"
grep -qx 'test tools installed: \[\]' "$log" || fail "the demo's install brought tools of the test command"
outputs=$(sed -n 's/^demo outputs: \([0-9]*\)$/\1/p' "$log")
[ "${outputs:-0}" -gt 0 ] || fail "the demo wrote nothing to out/demo"
version=$(sed -n 's/^debian \(.*\)$/\1/p' "$log")
packages=$(sed -n 's/^packages: \([0-9]*\)$/\1/p' "$log")
echo "fresh-demo $suite ok: Debian $version, $packages packages, $outputs demo outputs, foreign architectures: none (${elapsed}s)"
