# Sourced by the Java bench scripts with their arguments: moves to the source tree's root, takes
# the build directory from the first argument (default build-rel) and makes the class directory.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build-rel}
out=$build/bench-java
mkdir -p "$out"

# javac as every bench compiles: all warnings are errors, only the named sources are built.
bench_javac() {
  javac -Xlint:all -Werror -implicit:none -d "$out" "$@"
}
