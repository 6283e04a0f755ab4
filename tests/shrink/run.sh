#!/usr/bin/env bash
# A release build as an app makes it: the app and corvelle's jar shrunk, optimised and
# obfuscated together by ProGuard, with no rule but the app's entry point, the native-method
# rule of the Android plugin's default proguard-android-optimize.txt, and the rules that the jar
# itself ships (META-INF/proguard/, read out of the jar). The shrunk app must print exactly what
# the app as compiled prints.
# usage: run.sh [--without-shipped-rules] PROGUARD JAVAC JAVA CORVELLE_JAR OPENCV_JAR LIBRARY_PATH
# (--without-shipped-rules leaves the jar's rules out, to see what they keep.)
set -euo pipefail
shipped=1
if [ "${1:-}" = "--without-shipped-rules" ]; then shipped=0; shift; fi
proguard=$1 javac=$2 java=$3 corvelle_jar=$4 opencv_jar=$5 library_path=$6
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jdk=$(dirname "$(dirname "$(readlink -f "$javac")")")
jar_tool=$jdk/bin/jar

# The JDK's java.base and java.logging, and OpenCV's jar, as the library
# (tests/shrink/library_classes.py says why they are copied first).
python3 "$here/library_classes.py" "$work/library" "$jdk/jmods/java.base.jmod" "$jdk/jmods/java.logging.jmod" \
  "$opencv_jar"

mkdir "$work/classes"
"$javac" -Xlint:all -Werror -encoding UTF-8 -implicit:none --release 11 -d "$work/classes" \
  -cp "$corvelle_jar:$opencv_jar" "$here/ShrinkApp.java"
"$jar_tool" cf "$work/app.jar" -C "$work/classes" .

rules=$work/app.pro
cat >"$rules" <<RULES
-injars $work/app.jar
-injars $corvelle_jar(!META-INF/**)
-outjars $work/shrunk.jar
-libraryjars $work/library
-keep class ShrinkApp { public static void main(java.lang.String[]); }
-keepclasseswithmembernames,includedescriptorclasses class * { native <methods>; }
-printmapping $work/mapping.txt
RULES
if [ "$shipped" = 1 ]; then
  (cd "$work" && "$jar_tool" xf "$corvelle_jar" META-INF/proguard)
  shipped_rules=$(find "$work/META-INF/proguard" -name '*.pro' | sort)
  [ -n "$shipped_rules" ] || { echo "the jar ships no META-INF/proguard/*.pro" >&2; exit 1; }
  for f in $shipped_rules; do echo "-include $f" >>"$rules"; done
fi

"$proguard" "@$rules" >"$work/proguard.log" 2>&1 || { cat "$work/proguard.log"; exit 1; }
# Obfuscation did run: members of the library got short names.
grep -q '^    .* -> [a-z]\{1,2\}$' "$work/mapping.txt" || { echo "nothing was obfuscated" >&2; exit 1; }

run() {
  "$java" -Xcheck:jni -Djava.library.path="$library_path" -cp "$1:$opencv_jar" ShrinkApp >"$2" 2>"$2.err" || {
    echo "== $1 failed:" >&2; cat "$2.err" >&2; return 1; }
  grep -v '^\(W\|V\|D\|I\)/' "$2" >"$2.results" || true
}
run "$work/app.jar:$corvelle_jar" "$work/plain.txt"
run "$work/shrunk.jar" "$work/shrunk.txt"
echo "== app as compiled"
cat "$work/plain.txt.results"
if ! diff "$work/plain.txt.results" "$work/shrunk.txt.results"; then
  echo "the shrunk app prints something else" >&2
  exit 1
fi
echo "shrunk app: same output ($(wc -l <"$work/plain.txt.results") lines)"
