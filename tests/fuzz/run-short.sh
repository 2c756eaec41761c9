#!/usr/bin/env bash
# A short, bounded run of every fuzz target. libFuzzer comes with clang while the
# main build uses g++, so the targets get a small clang build of their own (only
# they and the libraries they link are compiled), with coverage on the library
# code too, AddressSanitizer and UndefinedBehaviorSanitizer. Each target starts
# from its seeds in tests/fuzz/corpus/<target>/ (never written to).
# Usage: tests/fuzz/run-short.sh [SECONDS_PER_TARGET]   (default 10)
# The full test run gives each target 10 seconds, so that the whole fuzz run
# stays a few minutes on two cores (most of it the build); tests/fuzz/README.md
# has the command for a long run and its figures.
# Without clang++ it says so and does nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-10}"
build="${KELVA_FUZZ_BUILD:-$root/build-fuzz}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; the fuzz targets are not run"
  exit 0
fi

targets=()
for file in "$root"/tests/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$file" .cpp)")
done

generator=()
command -v ninja >/dev/null 2>&1 && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVA_SANITIZE=ON -DKELVA_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target "${targets[@]}" --parallel "$(nproc)"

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
