#!/usr/bin/env bash
# Checks that a per-target unit of the motion engine (an object built with a CPU's own flags)
# defines no shared (weak / COMDAT) symbol that the baseline units could define too: the linker
# keeps one copy of such a symbol for the whole library, and a copy built for AVX2 would then run
# on every CPU. A shared symbol is the unit's own when its name holds one of the unit's
# namespaces (its functions, or a template taken on one of its types).
# NM names the nm to use (default nm).
# usage: check_target_units.sh OBJECT NAMESPACE...   (e.g. avx2.cpp.o corvelle::motion::vibe::avx2 cv::hal_AVX2)
set -u
if [ $# -lt 2 ]; then echo "usage: $0 OBJECT NAMESPACE..." >&2; exit 2; fi
obj=$1
shift
# A namespace a::b as it appears in a mangled name.
prefixes=
for ns in "$@"; do
  mangled=
  IFS=':' read -r -a parts <<<"${ns//::/:}"
  for part in "${parts[@]}"; do mangled+="${#part}${part}"; done
  prefixes+="${prefixes:+|}${mangled}"
done
shared=$("${NM:-nm}" --defined-only "$obj" | awk '$2 ~ /^[WVu]$/ { print $3 }')
stray=$(printf '%s\n' "$shared" | grep -v -E "(${prefixes})" | grep -v -E '^$')
if [ -n "$stray" ]; then
  echo "shared symbols outside the unit's namespaces in $(basename "$obj"):"
  printf '%s\n' "$stray" | c++filt | sed 's/^/  /'
  exit 1
fi
echo "target unit ok: $(basename "$obj"), $(printf '%s\n' "$shared" | grep -c .) shared symbols, all its own"
