#!/usr/bin/env bash
# Builds in Release (build-rel), runs every bench/*_bench program with JSON output and prints
# one table: each of our benchmarks beside its peers from the same run (bench/pairs.tsv),
# as ratios ours / peer, with peak heap memory where the benchmark measures it. It changes no
# tracked file unless asked:
#
#   bench.sh                 prints the report
#   bench.sh --write-docs    also writes the figures into the markers of README.md and docs/*.md
#                            (scripts/bench_report.py), so every page quotes this one run; only
#                            with a full run (no BENCH_FILTER)
#
#   BENCH_MIN_TIME   seconds per benchmark (default 0.2)
#   BENCH_FILTER     regex passed as --benchmark_filter (default: all)
#   JOBS             parallel build jobs (default: nproc)
#   SKIP_INSTALL=1   do not run install-deps.sh
#   BENCH_CPUS       CPU list for taskset -c (e.g. 6,7): every program but multicam_bench and
#                    startup_bench runs pinned to it; those two measure several devices at once
#                    (up to 8 device threads; a starting device also faults its model's pages in
#                    on a helper thread of its own), so they run unpinned; motion_bench's and
#                    seeded_bench's "4 threads" rows need at least 4 CPUs in the list
set -euo pipefail
cd "$(dirname "$0")/.."
write_docs=0
case "${1:-}" in
  --write-docs) write_docs=1 ;;
  "") ;;
  *) echo "usage: bench.sh [--write-docs]" >&2; exit 2 ;;
esac
if [ "$write_docs" = 1 ] && [ -n "${BENCH_FILTER:-}" ]; then
  echo "bench.sh: --write-docs needs a full run (no BENCH_FILTER)" >&2
  exit 2
fi
if [ "${SKIP_INSTALL:-0}" != 1 ]; then bash scripts/install-deps.sh --host; fi

build=build-rel
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVELLE_TESTS=OFF -DCORVELLE_TOOLS=OFF
cmake --build "$build" -j "${JOBS:-$(nproc)}"

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
shopt -s nullglob
programs=("$build"/bin/*_bench)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench.sh: no benchmark programs in $build/bin" >&2
  exit 1
fi
start=$(date +%s)
for prog in "${programs[@]}"; do
  name=$(basename "$prog")
  pin=()
  if [ -n "${BENCH_CPUS:-}" ] && [ "$name" != multicam_bench ] && [ "$name" != startup_bench ]; then
    pin=(taskset -c "$BENCH_CPUS")
  fi
  echo "== $name${pin:+ (taskset -c $BENCH_CPUS)}" >&2
  "${pin[@]}" "$prog" --benchmark_min_time="${BENCH_MIN_TIME:-0.2}" --benchmark_filter="${BENCH_FILTER:-.}" \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json >&2
done
echo "bench.sh: benchmarks ran for $(( $(date +%s) - start )) s" >&2

write=()
if [ "$write_docs" = 1 ]; then
  write=(--write README.md docs/*.md)
fi
python3 scripts/bench_report.py bench/pairs.tsv "$results" "${write[@]}"
