#!/usr/bin/env python3
"""Writes figures of a test run into the markers of a doc page, as bench_report.py does for the
benchmark figures: the text between <!-- run:KEY --> and <!-- /run --> becomes VALUE.

usage: doc_figures.py FILE KEY=VALUE... (VALUE @PATH: the contents of PATH as they are)
Fails, writing nothing, when a KEY has no marker in FILE.
"""
import re
import sys


def fill(text, figures):
    missing = []
    for key, value in figures.items():
        pattern = re.compile(r"(<!-- run:%s -->)(.*?)(<!-- /run -->)" % re.escape(key), re.S)
        if not pattern.search(text):
            missing.append(key)
            continue
        text = pattern.sub(lambda m: m.group(1) + value + m.group(3), text)
    return text, missing


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path, figures = argv[1], {}
    for arg in argv[2:]:
        key, sep, value = arg.partition("=")
        if not sep:
            print("doc_figures: %s is not KEY=VALUE" % arg, file=sys.stderr)
            return 2
        if value.startswith("@"):
            with open(value[1:], encoding="utf-8") as f:
                value = f.read()
        figures[key] = value
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text, missing = fill(text, figures)
    if missing:
        print("doc_figures: %s has no marker for %s" % (path, ", ".join(missing)), file=sys.stderr)
        return 1
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    print("doc_figures: %s: %s" % (path, ", ".join(sorted(figures))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
