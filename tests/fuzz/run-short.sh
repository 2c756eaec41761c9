#!/usr/bin/env bash
# A short, bounded run of every fuzz target, built by tests/fuzz/build.sh (clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer). Each target starts
# from its seeds in tests/fuzz/corpus/<target>/ (never written to).
# Usage: tests/fuzz/run-short.sh [SECONDS_PER_TARGET]   (default 10)
# The full test run gives each target 10 seconds, so that the whole fuzz run
# stays a few minutes on two cores (most of it the build); tests/fuzz/run-long.sh
# runs them to millions of executions.
# Without clang++ it says so and does nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-10}"
build="${KELVA_FUZZ_BUILD:-$root/build-fuzz}"
export KELVA_FUZZ_BUILD="$build"

targets=()
for file in "$root"/tests/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$file" .cpp)")
done

status=0
bash "$root/tests/fuzz/build.sh" "${targets[@]}" || status=$?
[ "$status" -eq 2 ] && exit 0
[ "$status" -ne 0 ] && exit "$status"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
  work="$build/fuzz-work/$target"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/crashes"
  seeds=()
  [ -d "$root/tests/fuzz/corpus/$target" ] && seeds=("$root/tests/fuzz/corpus/$target")
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/tests/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/crashes/" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1; then
    tail -n 60 "$work/log"
    echo "fuzz: $target FAILED; the input that failed is in $work/crashes/"
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" || true
done
