#!/usr/bin/env bash
# Runs every benchmark program once as a smoke test, not a timing: the least time per benchmark
# (--benchmark_min_time=0.001, one repetition; benchmarks that set their own time or iteration
# count keep it), the start-up benchmark's rounds and cycles at 1, the log silenced, the
# programs side by side (JOBS at once, default nproc). Fails when a program exits non-zero,
# reports an error for a benchmark, or runs none. Uses the build in build/ (scripts/test.sh makes
# it first), or makes one. Prints one summary line:
#   bench-smoke ok: <p> programs, <n> benchmarks ran (min time 0.001 s, 1 repetition) in <s> s
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if [ ! -e build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$jobs" >/dev/null
shopt -s nullglob
programs=(build/bin/*_bench)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench-smoke FAILED: no benchmark programs in build/bin" >&2
  exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
start=$(date +%s)
export ANDROID_LOG_TAGS='*:s' CORVELLE_STARTUP_ROUNDS=1 CORVELLE_STARTUP_CYCLES=1
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} sh -c \
  'name=$(basename "$1"); "$1" --benchmark_min_time=0.001 --benchmark_repetitions=1 \
     --benchmark_out="$2/$name.json" --benchmark_out_format=json >"$2/$name.log" 2>&1 \
     || echo "$?" >"$2/$name.failed"' sh {} "$out" || true
elapsed=$(( $(date +%s) - start ))
status=0 total=0
for prog in "${programs[@]}"; do
  name=$(basename "$prog")
  ran=$(grep -c '"run_type": "iteration"' "$out/$name.json" 2>/dev/null || true)
  if [ -e "$out/$name.failed" ] || [ "${ran:-0}" -eq 0 ] || grep -q '"error_occurred": true' "$out/$name.json"; then
    tail -n 30 "$out/$name.log"
    echo "bench-smoke: $name FAILED (exit $(cat "$out/$name.failed" 2>/dev/null || echo 0), ${ran:-0} benchmarks ran)" >&2
    status=1
    continue
  fi
  echo "bench-smoke: $name: $ran benchmarks"
  total=$((total + ran))
done
if [ "$status" -ne 0 ]; then
  echo "bench-smoke FAILED after ${elapsed} s" >&2
  exit 1
fi
echo "bench-smoke ok: ${#programs[@]} programs, $total benchmarks ran (min time 0.001 s, 1 repetition) in ${elapsed} s"
