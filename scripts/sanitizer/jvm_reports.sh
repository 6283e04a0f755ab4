# Sourced by test-sanitize.sh and test-tsan.sh: runs JVM tests against a sanitized build and
# checks what the sanitizer reported. Each JVM process writes its reports to a file of its own
# (log_path, under BUILD_DIR/jvm-reports); the canary's fault must be reported, and nothing else may be.
#
# usage: run_jvm_sanitized SCRIPT SANITIZER BUILD_DIR OPTIONS_VARIABLE OPTIONS HEADER CANARY CTEST_ARG...
#   HEADER: a regular expression matching the first line of each report
#   CANARY: the canary's JNI function, which must be the first frame of every report
# Sets canary_reports to the number of reports of the canary.
run_jvm_sanitized() {
  local script=$1 sanitizer=$2 dir=$3 variable=$4 options=$5 header=$6 frame=$7
  shift 7
  local reports status=0 total
  # BUILD_DIR may be absolute (TSAN_BUILD_DIR=/tmp/...) or relative to the checkout.
  case "$dir" in
    /*) reports=$dir/jvm-reports ;;
    *) reports=$PWD/$dir/jvm-reports ;;
  esac
  rm -rf "$reports" && mkdir -p "$reports"
  env "$variable=$options:log_path=$reports/report" ctest --test-dir "$dir" --output-on-failure "$@" || status=$?
  # A report's first frame names the code at fault.
  read -r total canary_reports < <(cat "$reports"/report.* 2>/dev/null | awk -v header="$header" -v frame="$frame" '
    $0 ~ header { total++; first = 1; next }
    first && /^ +#0 / { if (index($0, frame)) canary++; first = 0 }
    END { print total + 0, canary + 0 }')
  if [ "$total" -ne "$canary_reports" ]; then
    cat "$reports"/report.*
    echo "$script: $sanitizer reported $((total - canary_reports)) finding(s) outside the canary in the JVM tests" >&2
    return 1
  fi
  if [ "$canary_reports" -eq 0 ]; then
    echo "$script: the canary ($frame) was not reported: $sanitizer is not watching native code in the JVM" >&2
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "$script: JVM tests failed under $sanitizer" >&2
    return "$status"
  fi
}
