#!/usr/bin/env python3
"""Prints the benchmark table: our figure beside each peer's from the same run, and writes the
figures of that run into the docs.

Usage: bench_report.py PAIRS_TSV RESULTS_DIR [--write FILE.md ...]

PAIRS_TSV lines: service <TAB> ours <TAB> peer <TAB> what the peer is [<TAB> counter]
('#' starts a comment). ours and peer are "<program>/<benchmark name>" as Google Benchmark
names them in its JSON output (RESULTS_DIR/<program>.json). Both figures are the wall-clock
time per iteration, or, when a counter is named, that counter of both benchmarks taken as
seconds (for benchmarks that time several frames per iteration and report one); "A:B" names
counter A of ours and counter B of the peer (for one benchmark that times both sides in turn).
Benchmarks that no pair mentions are listed after the table, so nothing measured goes unseen.

With --write, every figure marker in the named Markdown files is filled from this run, so no two
pages can quote different runs. A marker is an HTML comment pair; what stands between them is
replaced:

  <!-- bench:machine -->...<!-- /bench -->             the machine, the load, the pinning and the date
  <!-- bench:table REGEX -->...<!-- /bench -->         the table rows whose service matches REGEX
  <!-- bench:time NAME [COUNTER] -->...<!-- /bench -->  one benchmark's time (or counter, seconds)
  <!-- bench:ratio A B [COUNTER] -->...<!-- /bench -->  A / B, by time or by the named counter
  <!-- bench:value NAME COUNTER -->...<!-- /bench -->   a counter as it is (3 significant digits)
  <!-- bench:mot PROGRAM GROUP [TITLE] -->...<!-- /bench -->  the tracking scores of PROGRAM's
      benchmarks GROUP/<tracker>/<scene>, one row per scene and tracker (TITLE names the tracker
      column, underscores for spaces)

A marker naming a benchmark that did not run is an error, and the files are left as they were.
"""
import datetime
import json
import os
import platform
import re
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(results_dir):
    runs = {}
    for file in sorted(os.listdir(results_dir)):
        if not file.endswith(".json"):
            continue
        program = file[: -len(".json")]
        path = os.path.join(results_dir, file)
        # A program none of whose benchmarks matches BENCH_FILTER leaves an empty file.
        if os.path.getsize(path) == 0:
            continue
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


TABLE_HEAD = ["| Service | Ours | Peer | Peer's time | Ours / peer | Peak MB ours | Peak MB peer |",
              "|---|---:|---|---:|---:|---:|---:|"]


def machine_line():
    return (f"Machine: {cpu_model()}, {os.cpu_count()} logical CPUs (nproc {len(os.sched_getaffinity(0))}), "
            f"{platform.system()} {platform.release()}")


def run_conditions(results_dir):
    """The 1-minute load average at the programs' starts (Google Benchmark's context) and the
    CPUs scripts/bench.sh pinned the programs to (BENCH_CPUS), as a phrase."""
    loads = []
    for file in sorted(os.listdir(results_dir)):
        path = os.path.join(results_dir, file)
        if not file.endswith(".json") or os.path.getsize(path) == 0:
            continue
        with open(path) as f:
            load_avg = json.load(f).get("context", {}).get("load_avg")
        if load_avg:
            loads.append(load_avg[0])
    parts = []
    if loads:
        low, high = min(loads), max(loads)
        parts.append(f"load average {low:.1f}" + (f" to {high:.1f}" if high - low >= 0.05 else "")
                     + " at the programs' starts")
    cpus = os.environ.get("BENCH_CPUS")
    if cpus:
        parts.append(f"pinned to CPUs {cpus} (multicam_bench and startup_bench unpinned)")
    return ", ".join(parts)


def table_rows(pairs, runs):
    """(service, row) for every pair, and the benchmark names that did not run."""
    rows, missing = [], []
    for service, ours, peer, label, counter in pairs:
        ours_counter, _, peer_counter = counter.partition(":")
        a, b = figure(runs.get(ours), ours_counter), figure(runs.get(peer), peer_counter or ours_counter)
        for name, run in ((ours, a), (peer, b)):
            if run is None:
                missing.append(name)
        rows.append((service, f"| {service} | {fmt_time(a['ns']) if a else 'not run'} | {label or short(peer)} | "
                              f"{fmt_time(b['ns']) if b else 'not run'} | {fmt_ratio(a, b)} | "
                              f"{fmt_mb(a['peak_MB']) if a else ''} | {fmt_mb(b['peak_MB']) if b else ''} |"))
    return rows, missing


MOT_COLUMNS = [("MOTA", "MOTA", "{:.3f}"), ("IDF1", "IDF1", "{:.3f}"), ("MOTP", "MOTP", "{:.3f}"),
               ("ID switches", "switches", "{:.1f}"), ("Fragmentations", "fragmentations", "{:.1f}"),
               ("Ended by area", "area_ended", "{:.0f}")]


def mot_table(runs, program, group, title="Tracker"):
    """The scores of the benchmarks PROGRAM/GROUP/<tracker>/<scene> (tracking_eval_bench's
    counters), grouped by scene in the order the run listed them, with the time per frame."""
    prefix = f"{program}/{group}/"
    by_scene = {}
    for name, run in runs.items():
        if not name.startswith(prefix) or name.count("/") != 3:
            continue
        tracker, scene = name[len(prefix):].split("/")
        by_scene.setdefault(scene, []).append((tracker, run["raw"]))
    if not by_scene:
        raise MarkerError(f"no benchmark {prefix}<tracker>/<scene> was run")
    head = [f"| Scene | {title} | " + " | ".join(label for label, _, _ in MOT_COLUMNS) + " | Per frame |",
            "|---|---|" + "---:|" * (len(MOT_COLUMNS) + 1)]
    rows = []
    for scene, trackers in by_scene.items():
        for tracker, raw in trackers:
            missing = [key for _, key, _ in MOT_COLUMNS + [("", "frame", "")] if key not in raw]
            if missing:
                raise MarkerError(f"benchmark {prefix}{tracker}/{scene} has no counter {missing[0]}")
            cells = [form.format(raw[key]) for _, key, form in MOT_COLUMNS]
            rows.append(f"| {scene} | {tracker} | " + " | ".join(cells) + f" | {fmt_time(raw['frame'] * 1e9)} |")
    return "\n" + "\n".join(head + rows) + "\n"


MARKER = re.compile(r"<!-- bench:(\w+)((?: (?!-->)\S+)*) -->(.*?)<!-- /bench -->", re.S)


class MarkerError(Exception):
    pass


def fill(kind, args, pairs, runs, stamp, conditions=""):
    """The text a marker stands for."""
    def run_of(name):
        if name not in runs:
            raise MarkerError(f"benchmark {name} was not run")
        return runs[name]

    def counter_of(name, counter):
        raw = run_of(name)["raw"]
        if counter not in raw:
            raise MarkerError(f"benchmark {name} has no counter {counter}")
        return raw[counter]

    if kind == "machine" and not args:
        return f"{machine_line()}; {conditions + '; ' if conditions else ''}run of {stamp}"
    if kind == "table" and len(args) == 1:
        rows, _ = table_rows(pairs, runs)
        chosen = [row for service, row in rows if re.search(args[0], service)]
        if not chosen:
            raise MarkerError(f"no service matches {args[0]!r}")
        if any("not run" in row for row in chosen):
            raise MarkerError(f"a benchmark of the services matching {args[0]!r} was not run")
        return "\n" + "\n".join(TABLE_HEAD + chosen) + "\n"
    if kind == "time" and len(args) in (1, 2):
        if len(args) == 2:
            return fmt_time(counter_of(args[0], args[1]) * 1e9)
        return fmt_time(run_of(args[0])["ns"])
    if kind == "ratio" and len(args) in (2, 3):
        if len(args) == 3:
            a, b = counter_of(args[0], args[2]), counter_of(args[1], args[2])
        else:
            a, b = run_of(args[0])["ns"], run_of(args[1])["ns"]
        if b <= 0:
            raise MarkerError(f"{args[1]} is 0")
        r = a / b
        return f"{r:.2f}" if r >= 0.1 else f"{r:.2g}"
    if kind == "value" and len(args) == 2:
        value = counter_of(args[0], args[1])
        return f"{value:.3g}" if abs(value) < 1000 else f"{value:.0f}"  # 1515, not 1.52e+03
    if kind == "mot" and len(args) in (2, 3):
        return mot_table(runs, args[0], args[1], *(a.replace("_", " ") for a in args[2:]))
    raise MarkerError(f"unknown marker bench:{kind} with {len(args)} argument(s)")


def write_docs(paths, pairs, runs, conditions=""):
    stamp = datetime.date.today().isoformat()
    updated, errors = {}, []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()

        def replace(m):
            kind, args = m.group(1), m.group(2).split()
            try:
                body = fill(kind, args, pairs, runs, stamp, conditions)
            except MarkerError as e:
                line = text.count("\n", 0, m.start()) + 1
                errors.append(f"{path}:{line}: {e}")
                return m.group(0)
            return f"<!-- bench:{kind}{m.group(2)} -->{body}<!-- /bench -->"

        new = MARKER.sub(replace, text)
        if new != text:
            updated[path] = new
    if errors:
        for e in errors:
            print(f"bench_report: {e}", file=sys.stderr)
        sys.exit("bench_report: docs not written")
    for path, text in updated.items():
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    print(f"bench_report: figures written into {len(updated)} of {len(paths)} file(s)", file=sys.stderr)


def main():
    args = sys.argv[1:]
    write = []
    if "--write" in args:
        at = args.index("--write")
        args, write = args[:at], args[at + 1:]
    if len(args) != 2:
        sys.exit(__doc__)
    pairs = read_pairs(args[0])
    runs = load(args[1])
    conditions = run_conditions(args[1])
    print(machine_line() + (f"; {conditions}" if conditions else ""))
    print()
    print("\n".join(TABLE_HEAD))
    used = set()
    for _, ours, peer, _, _ in pairs:
        used.update((ours, peer))
    rows, missing = table_rows(pairs, runs)
    for _, row in rows:
        print(row)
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
    if write:
        write_docs(write, pairs, runs, conditions)


if __name__ == "__main__":
    main()
