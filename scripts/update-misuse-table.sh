#!/usr/bin/env bash
# Rewrites the misuse table of docs/java.md from the cases of jvm.MisuseTest (which fails while
# the page holds another table), and its row count into docs/reliability.md. Needs a configured
# build with the JVM tests.
#   BUILD_DIR  the build directory (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" -j "$(nproc)" --target corvelle java_test_classes
CORVELLE_UPDATE_DOCS=1 ctest --test-dir "$build" -R '^jvm\.MisuseTest$' --output-on-failure
cases=$(sed -n '/^<!-- misuse table: /,/^<!-- end of misuse table -->/p' docs/java.md | grep -c '^| `' || true)
python3 scripts/doc_figures.py docs/reliability.md "misuse_cases=$cases"
