#!/usr/bin/env bash
# The C++ sources' layout (.clang-format) and namespace style, over every tracked .cpp and .h.
#   format.sh              rewrites the files in place with clang-format
#   format.sh --check      changes nothing; lists the files clang-format would change and how many
#                          lines, exits 1 if any
#   format.sh --namespaces BUILD_DIR
#                          rewrites nested `namespace a { namespace b {` into `namespace a::b {`
#                          (clang-tidy's modernize-concat-nested-namespaces fixes, from the
#                          compile lines of BUILD_DIR configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON),
#                          then formats; a header included by no compiled file is left as it is
# CLANG_FORMAT, RUN_CLANG_TIDY: the tools (default clang-format, run-clang-tidy); JOBS: clang-tidy jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files '*.cpp' '*.h')

case "${1:-}" in
  "")
    "$format" -i --style=file "${files[@]}"
    ;;
  --check)
    changed=0 lines=0
    for f in "${files[@]}"; do
      n=$("$format" --style=file "$f" | diff "$f" - | grep -c '^<' || true)
      if [ "$n" -gt 0 ]; then
        echo "$f: $n lines"
        changed=$((changed + 1)) lines=$((lines + n))
      fi
    done
    echo "format: $changed of ${#files[@]} files, $lines lines would change ($("$format" --version | head -n 1))"
    [ "$changed" -eq 0 ]
    ;;
  --namespaces)
    build=${2:?usage: format.sh --namespaces BUILD_DIR}
    [ -e "$build/compile_commands.json" ] || { echo "format.sh: $build/compile_commands.json missing" >&2; exit 1; }
    mapfile -t sources < <(printf '%s\n' "${files[@]}" | grep '\.cpp$')
    "${RUN_CLANG_TIDY:-run-clang-tidy}" -quiet -p "$build" -j "${JOBS:-$(nproc)}" -fix \
      -config="{Checks: '-*,modernize-concat-nested-namespaces', WarningsAsErrors: ''}" -header-filter='.*' "${sources[@]/#/$PWD/}" >/dev/null
    "$format" -i --style=file "${files[@]}"
    ;;
  *)
    echo "usage: format.sh [--check | --namespaces BUILD_DIR]" >&2
    exit 2
    ;;
esac
