#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (own build directory) and runs each one for a short,
# fixed budget from its committed seed corpus. A crash, a sanitizer finding, a violated
# property, a timeout or an out-of-memory fails the run; the input is kept under
# $dir/artifacts. docs/reliability.md says how to run them longer.
#   FUZZ_SECONDS  budget per target (default 20)
#   FUZZ_TARGETS  space-separated subset (default: every fuzz/*_fuzz.cpp)
# --write-docs: a passing run of every target also writes the target count, budget, runs per
# target and time into the markers of docs/reliability.md (scripts/doc_figures.py).
set -euo pipefail
cd "$(dirname "$0")/.."
write_docs=0
[ "${1:-}" != --write-docs ] || write_docs=1
ran=0 runs_list=""
jobs=${JOBS:-$(nproc)}
dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}

if ! command -v clang++ >/dev/null; then
  echo "test-fuzz: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_FUZZ=ON \
  -DCORVELLE_TESTS=OFF -DCORVELLE_BENCHMARKS=OFF -DCORVELLE_TOOLS=OFF
cmake --build "$dir" -j "$jobs" --target fuzzers

targets=${FUZZ_TARGETS:-$(for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)}
mkdir -p "$dir/artifacts" "$dir/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary=()
for t in $targets; do
  name=${t%_fuzz}
  seeds=fuzz/corpus/$name
  work=$dir/corpus/$name
  # The run grows a working copy; the committed seeds stay as they are.
  rm -rf "$work"; mkdir -p "$work"
  if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work"/; fi
  log=$dir/logs/$name.log
  if [ ! -x "$dir/fuzz/$t" ]; then
    summary+=("$(printf '%-22s skipped (its subsystem is not in this tree)' "$t")")
    continue
  fi
  echo "== fuzz $t (${seconds}s)"
  if "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$dir/artifacts/$name-" "$work" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED; status=1
    tail -n 60 "$log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  ran=$((ran + 1))
  runs_list+="${runs_list:+; }$name ${runs:-0}"
  summary+=("$(printf '%-22s %10s runs  %4ss  %s' "$t" "${runs:-?}" "$seconds" "$result")")
done
printf '%s\n' "fuzz summary:" "${summary[@]}"
if [ "$write_docs" = 1 ] && [ "$status" -eq 0 ] && [ -z "${FUZZ_TARGETS:-}" ]; then
  python3 scripts/doc_figures.py docs/reliability.md "fuzz_targets=$ran" "fuzz_seconds=$seconds" \
    "fuzz_runs=$runs_list" "fuzz_time=$SECONDS"
fi
echo "test-fuzz.sh: took ${SECONDS} s"
exit $status
