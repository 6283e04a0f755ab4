#!/usr/bin/env python3
"""The benchmark report's doc writer: every marker is filled from the one run it is given, and
a marker naming a benchmark that did not run leaves every file as it was."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "bench_report.py")


def scores(name, mota, frame_s, **more):
    counters = {"MOTA": mota, "IDF1": 0.5, "MOTP": 0.9, "switches": 2.25, "fragmentations": 10.0,
                "area_ended": 0.0, "frame": frame_s}
    counters.update(more)
    return dict({"name": name, "run_type": "iteration", "real_time": 1.0, "time_unit": "ms"}, **counters)


# Tracking scores as tracking_eval_bench lists them: trackers of one scene need not be adjacent.
MOT_RUNS = [scores("Eval/sort/walk", 0.9125, 7.5e-6), scores("Eval/sort/crowd", 0.8, 3e-5),
            scores("Eval/greedy/walk", 0.85, 2.5e-6), scores("Sweep/0.3/walk", 0.95, 7e-6)]


def run_report(tmp, docs):
    res = os.path.join(tmp, "res")
    os.makedirs(res, exist_ok=True)
    with open(os.path.join(res, "x_bench.json"), "w") as f:
        json.dump({"context": {"load_avg": [2.5, 3.0, 4.0]}, "benchmarks": [
            {"name": "A/1", "run_type": "iteration", "real_time": 2.0, "time_unit": "ms", "fps": 100.0,
             "left_s": 0.003, "right_s": 0.006},
            {"name": "B/1", "run_type": "iteration", "real_time": 4.0, "time_unit": "ms", "fps": 40.0,
             "peak_MB": 1515.29},
            {"name": "B/1_mean", "run_type": "aggregate", "real_time": 9.0, "time_unit": "ms"},
        ] + MOT_RUNS}, f)
    pairs = os.path.join(tmp, "pairs.tsv")
    with open(pairs, "w") as f:
        f.write("# comment\nsvc one\tx_bench/A/1\tx_bench/B/1\tpeer B\nother\tx_bench/B/1\tx_bench/A/1\n"
                "svc turns\tx_bench/A/1\tx_bench/A/1\tright side\tleft_s:right_s\n")
    paths = []
    for i, text in enumerate(docs):
        path = os.path.join(tmp, f"doc{i}.md")
        with open(path, "w") as f:
            f.write(text)
        paths.append(path)
    env = dict(os.environ, BENCH_CPUS="6,7")
    proc = subprocess.run([sys.executable, SCRIPT, pairs, res, "--write", *paths],
                          capture_output=True, text=True, env=env)
    contents = []
    for path in paths:
        with open(path) as f:
            contents.append(f.read())
    return proc, contents


class WriteDocs(unittest.TestCase):
    def test_every_marker_kind_is_filled_from_the_run(self):
        doc = ("<!-- bench:table ^svc -->old<!-- /bench -->\n"
               "t <!-- bench:time x_bench/A/1 -->?<!-- /bench -->"
               " r <!-- bench:ratio x_bench/A/1 x_bench/B/1 -->?<!-- /bench -->"
               " c <!-- bench:ratio x_bench/A/1 x_bench/B/1 fps -->?<!-- /bench -->"
               " v <!-- bench:value x_bench/B/1 fps -->?<!-- /bench -->"
               " w <!-- bench:value x_bench/B/1 peak_MB -->?<!-- /bench -->"
               " m <!-- bench:machine -->?<!-- /bench -->\n")
        with tempfile.TemporaryDirectory() as tmp:
            proc, (out,) = run_report(tmp, [doc])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("| svc one | 2 ms | peer B | 4 ms | 0.50 |", out)
        self.assertIn("| svc turns | 3 ms | right side | 6 ms | 0.50 |", out)  # a counter of each side
        self.assertNotIn("| other |", out)  # only the matching services
        self.assertIn("t <!-- bench:time x_bench/A/1 -->2 ms<!-- /bench -->", out)
        self.assertIn("r <!-- bench:ratio x_bench/A/1 x_bench/B/1 -->0.50<!-- /bench -->", out)
        self.assertIn("c <!-- bench:ratio x_bench/A/1 x_bench/B/1 fps -->2.50<!-- /bench -->", out)
        self.assertIn("v <!-- bench:value x_bench/B/1 fps -->40<!-- /bench -->", out)
        self.assertIn("w <!-- bench:value x_bench/B/1 peak_MB -->1515<!-- /bench -->", out)  # no 1.52e+03
        self.assertRegex(out, r"m <!-- bench:machine -->Machine: .*; load average 2.5 at the programs' starts, "
                              r"pinned to CPUs 6,7 \(multicam_bench and startup_bench unpinned\); run of \d{4}-\d\d-\d\d<!-- /bench -->")
        # Filling again gives the same text: markers survive their own output.
        with tempfile.TemporaryDirectory() as tmp:
            _, (again,) = run_report(tmp, [out])
        self.assertEqual(again.split(" m <!--")[0], out.split(" m <!--")[0])

    def test_tracking_scores_table_one_row_per_scene_and_tracker(self):
        doc = "<!-- bench:mot x_bench Eval -->?<!-- /bench -->\n<!-- bench:mot x_bench Sweep IOU_threshold -->?<!-- /bench -->\n"
        with tempfile.TemporaryDirectory() as tmp:
            proc, (out,) = run_report(tmp, [doc])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        eval_rows = [line for line in out.split("<!-- bench:mot x_bench Sweep")[0].splitlines() if line.startswith("| ")]
        self.assertEqual(eval_rows, [
            "| Scene | Tracker | MOTA | IDF1 | MOTP | ID switches | Fragmentations | Ended by area | Per frame |",
            "| walk | sort | 0.912 | 0.500 | 0.900 | 2.2 | 10.0 | 0 | 7.5 µs |",
            "| walk | greedy | 0.850 | 0.500 | 0.900 | 2.2 | 10.0 | 0 | 2.5 µs |",
            "| crowd | sort | 0.800 | 0.500 | 0.900 | 2.2 | 10.0 | 0 | 30 µs |",
        ])
        self.assertIn("| Scene | IOU threshold | MOTA |", out)
        self.assertIn("| walk | 0.3 | 0.950 |", out)

    def test_a_benchmark_that_did_not_run_leaves_every_file_untouched(self):
        good = "<!-- bench:time x_bench/A/1 -->?<!-- /bench -->"
        cases = {
            "unknown benchmark": "<!-- bench:time x_bench/C/1 -->?<!-- /bench -->",
            "unknown counter": "<!-- bench:value x_bench/A/1 nope -->?<!-- /bench -->",
            "no matching service": "<!-- bench:table ^nothing -->?<!-- /bench -->",
            "unknown kind": "<!-- bench:size x_bench/A/1 -->?<!-- /bench -->",
            "no tracking group": "<!-- bench:mot x_bench Nothing -->?<!-- /bench -->",
        }
        for name, bad in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                proc, (first, second) = run_report(tmp, [good, bad])
                self.assertNotEqual(proc.returncode, 0)
                self.assertEqual(first, good)
                self.assertEqual(second, bad)


if __name__ == "__main__":
    unittest.main()
