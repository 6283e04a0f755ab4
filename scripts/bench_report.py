#!/usr/bin/env python3
"""Prints the benchmark table: our figure beside each peer's from the same run.

Usage: bench_report.py PAIRS_TSV RESULTS_DIR

PAIRS_TSV lines: service <TAB> ours <TAB> peer <TAB> what the peer is [<TAB> counter]
('#' starts a comment). ours and peer are "<program>/<benchmark name>" as Google Benchmark
names them in its JSON output (RESULTS_DIR/<program>.json). Both figures are the wall-clock
time per iteration, or, when a counter is named, that counter of both benchmarks taken as
seconds (for benchmarks that time several frames per iteration and report one). Benchmarks that no pair mentions are listed after
the table, so nothing measured goes unseen.
"""
import json
import os
import platform
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(results_dir):
    runs = {}
    for file in sorted(os.listdir(results_dir)):
        if not file.endswith(".json"):
            continue
        program = file[: -len(".json")]
        path = os.path.join(results_dir, file)
        if os.path.getsize(path) == 0:
            continue  # BENCH_FILTER matched none of this program's benchmarks
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") != "iteration" or "error_occurred" in b:
                continue
            runs[program + "/" + b["name"]] = {
                "ns": b["real_time"] * TO_NS[b.get("time_unit", "ns")],
                "peak_MB": b.get("peak_MB"),
                "raw": b,
            }
    return runs


def figure(run, counter):
    """The run with its time replaced by `counter` (seconds) when one is named."""
    if run is None or not counter:
        return run
    if counter not in run["raw"]:
        return None
    return dict(run, ns=run["raw"][counter] * 1e9)


def read_pairs(path):
    pairs = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].rstrip("\n")
            if not line.strip():
                continue
            cols = [c.strip() for c in line.split("\t")]
            if len(cols) < 3:
                sys.exit(f"{path}:{number}: expected service, ours, peer separated by tabs")
            pairs.append((cols[0], cols[1], cols[2], cols[3] if len(cols) > 3 else "",
                          cols[4] if len(cols) > 4 else ""))
    return pairs


def fmt_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def fmt_mb(value):
    if value is None:
        return ""
    return f"{value:.2f}" if value >= 1 else f"{value:.3g}"


def fmt_ratio(a, b):
    if not a or not b or b["ns"] <= 0:
        return "n/a"
    r = a["ns"] / b["ns"]
    return f"{r:.2f}" if r >= 0.1 else f"{r:.2g}"


def short(name):
    return name.split("/", 1)[1] if "/" in name else name


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    pairs = read_pairs(sys.argv[1])
    runs = load(sys.argv[2])
    print(f"Machine: {cpu_model()}, {os.cpu_count()} logical CPUs (nproc {len(os.sched_getaffinity(0))}), "
          f"{platform.system()} {platform.release()}")
    print()
    print("| Service | Ours | Peer | Peer's time | Ours / peer | Peak MB ours | Peak MB peer |")
    print("|---|---:|---|---:|---:|---:|---:|")
    used = set()
    missing = []
    for service, ours, peer, label, counter in pairs:
        used.update((ours, peer))
        a, b = figure(runs.get(ours), counter), figure(runs.get(peer), counter)
        for name, run in ((ours, a), (peer, b)):
            if run is None:
                missing.append(name)
        ratio = fmt_ratio(a, b)
        print(f"| {service} | {fmt_time(a['ns']) if a else 'not run'} | {label or short(peer)} | "
              f"{fmt_time(b['ns']) if b else 'not run'} | {ratio} | "
              f"{fmt_mb(a['peak_MB']) if a else ''} | {fmt_mb(b['peak_MB']) if b else ''} |")
    rest = sorted(set(runs) - used)
    if rest:
        print()
        print("Not paired:")
        print()
        print("| Benchmark | Time per iteration | Per frame | Peak MB |")
        print("|---|---:|---:|---:|")
        for name in rest:
            run = runs[name]
            per_frame = run["raw"].get("frame")
            print(f"| {name} | {fmt_time(run['ns'])} | {fmt_time(per_frame * 1e9) if per_frame else ''} | "
                  f"{fmt_mb(run['peak_MB'])} |")
    for name in sorted(set(missing)):
        print(f"bench_report: {name} was not run (filtered out or renamed?)", file=sys.stderr)
    print()
    print("Ours / peer below 1 means ours is faster (wall-clock time per iteration, or per frame "
          "where the benchmark reports one; same run).")


if __name__ == "__main__":
    main()
