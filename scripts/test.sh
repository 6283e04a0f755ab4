#!/usr/bin/env bash
# Every test: installs what is needed (scripts/install-deps.sh --all), builds in build/ with
# warnings as errors and runs the whole CTest suite, then every scripts/test-*.sh leg (ARM cross
# builds, AVX off, Debian 13, fuzzers, no JDK, sanitizers, benchmark smoke run, style). Every
# leg runs even when an earlier one failed. Each leg's output goes to build-logs/<leg>.log and
# its last line is shown (all of a failed leg's last 60 lines); the run ends with one table (leg,
# pass/fail, time) and the line `N passed, M failed` (legs), and exits non-zero if any failed.
#   JOBS          build and test jobs (default: nproc), passed on to the legs
#   LEGS          the legs to run, by name (e.g. "host nojdk bench-smoke style"; default: all)
#   SKIP_INSTALL  1: no install leg
#   TEST_VERBOSE  1: every leg's whole output on the terminal as well
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs
logs=build-logs
mkdir -p "$logs"

leg_install() { bash scripts/install-deps.sh --all; }
leg_host() {
  local out status count
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_JAVA=ON -DCORVELLE_WERROR=ON || return 1
  cmake --build build -j "$jobs" || return 1
  out=$(mktemp)
  (cd build && ctest --output-on-failure -j "$jobs") | tee "$out"
  status=${PIPESTATUS[0]}
  count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$out")
  rm -f "$out"
  [ "$status" -eq 0 ] && [ -n "$count" ] || return 1
  echo "host ok: CORVELLE_WERROR=ON, $count tests passed"
}

legs=()
[ "${SKIP_INSTALL:-0}" = 1 ] || legs+=(install)
legs+=(host)
for script in scripts/test-*.sh; do
  [ -e "$script" ] || continue
  name=${script#scripts/test-}
  legs+=("${name%.sh}")
done
if [ -n "${LEGS:-}" ]; then
  wanted=" ${LEGS//,/ } "
  chosen=()
  for leg in "${legs[@]}"; do
    case "$wanted" in *" $leg "*) chosen+=("$leg") ;; esac
  done
  legs=("${chosen[@]}")
fi

results=() times=()
passed=0 failed=0
for leg in "${legs[@]}"; do
  log=$logs/$leg.log
  echo "== $leg (log: $log)"
  start=$(date +%s)
  if [ "$(type -t "leg_$leg")" = function ]; then run=("leg_$leg"); else run=(bash "scripts/test-$leg.sh"); fi
  if [ "${TEST_VERBOSE:-0}" = 1 ]; then
    "${run[@]}" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
  else
    "${run[@]}" >"$log" 2>&1 </dev/null
    status=$?
  fi
  times+=("$(( $(date +%s) - start ))s")
  if [ "$status" -eq 0 ]; then
    results+=(pass)
    passed=$((passed + 1))
    [ "${TEST_VERBOSE:-0}" = 1 ] || tail -n 1 "$log"
  else
    results+=(FAIL)
    failed=$((failed + 1))
    [ "${TEST_VERBOSE:-0}" = 1 ] || tail -n 60 "$log"
    echo "$leg: FAILED (exit $status)"
  fi
done

echo
echo "== summary"
printf '%-14s %-6s %8s\n' leg result time
for i in "${!legs[@]}"; do
  printf '%-14s %-6s %8s\n' "${legs[i]}" "${results[i]}" "${times[i]}"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
