#!/usr/bin/env python3
"""The run figures' doc writer: each marker gets its key's value (every occurrence, values read
from a file too), and a key without a marker leaves the page as it was."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "doc_figures.py")
PAGE = ("Skipped: <!-- run:skipped -->9<!-- /run -->; again <!-- run:skipped -->9<!-- /run -->.\n"
        "<!-- run:block -->\n```\nold\n```\n<!-- /run -->\n"
        "Digests <!-- run:digests -->30 of 36<!-- /run -->, <!-- run:skippedx -->keep<!-- /run -->.\n")


class DocFigures(unittest.TestCase):
    def run_on(self, *figures):
        with tempfile.TemporaryDirectory() as tmp:
            page = os.path.join(tmp, "page.md")
            with open(page, "w") as f:
                f.write(PAGE)
            block = os.path.join(tmp, "block.txt")
            with open(block, "w") as f:
                f.write("\n```\nnew line 1\nnew line 2\n```\n")
            args = [a.replace("@BLOCK", "@" + block) for a in figures]
            done = subprocess.run([sys.executable, SCRIPT, page, *args], capture_output=True, text=True)
            with open(page) as f:
                return done.returncode, f.read()

    def test_fills_every_marker_of_a_key_and_no_other(self):
        code, text = self.run_on("skipped=0", "digests=36 of 36", "block=@BLOCK")
        self.assertEqual(code, 0)
        self.assertEqual(text,
                         "Skipped: <!-- run:skipped -->0<!-- /run -->; again <!-- run:skipped -->0<!-- /run -->.\n"
                         "<!-- run:block -->\n```\nnew line 1\nnew line 2\n```\n<!-- /run -->\n"
                         "Digests <!-- run:digests -->36 of 36<!-- /run -->, <!-- run:skippedx -->keep<!-- /run -->.\n")

    def test_a_key_without_marker_changes_nothing(self):
        code, text = self.run_on("skipped=0", "fuzz_targets=8")
        self.assertNotEqual(code, 0)
        self.assertEqual(text, PAGE)

    def test_an_argument_without_value_is_refused(self):
        code, text = self.run_on("skipped")
        self.assertEqual(code, 2)
        self.assertEqual(text, PAGE)


if __name__ == "__main__":
    unittest.main()
