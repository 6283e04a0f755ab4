#!/usr/bin/env bash
# The C++ style: clang-format --dry-run -Werror (.clang-format) over every tracked .cpp and .h,
# and clang-tidy (.clang-tidy) over the library's sources with the compile lines of build-style/
# (configured only). Fails while a file is not in the layout or a check finds something; the
# layout and the namespace style are applied by scripts/format.sh. JOBS: clang-tidy jobs
# (default: nproc). Prints one summary line:
#   style ok: <n> files formatted, <m> library sources clean under clang-tidy (<version>)
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
format=${CLANG_FORMAT:-clang-format}
tidy=${CLANG_TIDY:-clang-tidy}
for tool in "$format" "$tidy"; do
  command -v "$tool" >/dev/null || { echo "style FAILED: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
status=0
mapfile -t files < <(git ls-files '*.cpp' '*.h')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$format" --dry-run -Werror --style=file "${files[@]}" >"$log" 2>&1 || status=1
unformatted=$(grep -o '^[^:]*\.\(cpp\|h\):' "$log" | sort -u | wc -l)
if [ "$unformatted" -gt 0 ]; then
  echo "style: clang-format: $unformatted files not in the layout (scripts/format.sh rewrites them):"
  grep -o '^[^:]*\.\(cpp\|h\):' "$log" | sort -u | tr -d ':' | sed 's/^/  /' | head -n 40
fi

cmake -S . -B build-style -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 || {
  cat "$log"; echo "style FAILED: configure" >&2; exit 1; }
mapfile -t sources < <(git ls-files 'app/src/main/jni/*.cpp' | grep -v '^app/src/main/jni/platform/')
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -n 4 "$tidy" -p build-style --quiet >"$log" 2>/dev/null || status=1
findings=$(grep -c 'error:\|warning:' "$log" || true)
if [ "$findings" -gt 0 ]; then
  echo "style: clang-tidy: $findings findings, by check:"
  grep -o '\[[a-z0-9.-]*\(,-warnings-as-errors\)\?\]$' "$log" | sed 's/,-warnings-as-errors//' | sort | uniq -c | sort -rn
  grep -m 20 'error:\|warning:' "$log"
fi
version=$("$format" --version | sed -n 's/.*version \([0-9][0-9.]*\).*/\1/p')
if [ "$status" -ne 0 ]; then
  echo "style FAILED: $unformatted files to format, $findings clang-tidy findings (clang $version)" >&2
  exit 1
fi
echo "style ok: ${#files[@]} files formatted, ${#sources[@]} library sources clean under clang-tidy (clang $version)"
