#!/usr/bin/env bash
# Checks the library's dynamic symbol table: every symbol we define belongs to an exported
# family, and every symbol listed in exports/*.txt (one demangled name prefix per line) is there.
# NM names the nm to use (default nm; a cross build passes its toolchain's). CORVELLE_EXPORTS_JNI=0:
# a library built without the JNI adapters, whose Java_* entries are then neither listed nor allowed.
# usage: check_exports.sh LIBRARY [EXPORTS_DIR]   (default: the exports/ folder beside this script)
set -u
if [ $# -lt 1 ]; then echo "usage: $0 LIBRARY [EXPORTS_DIR]" >&2; exit 2; fi
lib=$1 dir=${2:-$(dirname "$0")/exports}
syms=$("${NM:-nm}" -D --defined-only "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' | c++filt)
jni=${CORVELLE_EXPORTS_JNI:-1}
allowed='^(Java_com_halvoria_examples_lumetra_|FacePreprocess::|FrameInput::|ImageEnhancement::|bgs::|(typeinfo|typeinfo name|vtable) for bgs::|compareContourAreas|HungarianNS::|KalmanTrackerNS::|SortTrackerNS::)'
if [ "$jni" = 0 ]; then allowed=${allowed/Java_com_halvoria_examples_lumetra_|/}; fi
status=0
stray=$(printf '%s\n' "$syms" | grep -v -E "$allowed" | grep -v -E '^$')
if [ -n "$stray" ]; then
  echo "exported outside the public families:"; printf '  %s\n' "$stray"; status=1
fi
for f in "$dir"/*.txt; do
  [ -e "$f" ] || continue
  while IFS= read -r want; do
    case "$want" in ''|'#'*) continue ;; esac
    if [ "$jni" = 0 ] && [ "${want#Java_}" != "$want" ]; then continue; fi
    if ! printf '%s\n' "$syms" | grep -q -F -- "$want"; then
      echo "missing export ($(basename "$f")): $want"; status=1
    fi
  done < "$f"
done
[ $status -eq 0 ] && echo "exports ok: $(printf '%s\n' "$syms" | grep -c .) symbols"
exit $status
