#!/usr/bin/env bash
# A long run of the fuzz targets: each to a number of executions (ten million by
# default), several targets at once and, where asked, several workers per target
# sharing one corpus. Builds the targets first with tests/fuzz/build.sh.
# Usage: tests/fuzz/run-long.sh [TARGET...]   (default: every target)
# Settings, from the environment:
#   KELVA_FUZZ_RUNS      executions per target, summed over its workers (10000000)
#   KELVA_FUZZ_WORKERS   processes per target, sharing its corpus (1)
#   KELVA_FUZZ_PARALLEL  targets run at the same time (1)
#   KELVA_FUZZ_SECONDS   a time cap per target, 0 for none (0)
#   KELVA_FUZZ_OUT       where corpora, logs and crashes go (${TMPDIR:-/tmp}/kelva-fuzz-long)
# The seeds in tests/fuzz/corpus/ are read, never written to. It prints one line
# per target (executions, seconds, executions a second, crashes, peak memory),
# keeps them in $KELVA_FUZZ_OUT/summary.txt and fails when any target crashed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${KELVA_FUZZ_BUILD:-$root/build-fuzz}"
export KELVA_FUZZ_BUILD="$build"
runs="${KELVA_FUZZ_RUNS:-10000000}"
workers="${KELVA_FUZZ_WORKERS:-1}"
parallel="${KELVA_FUZZ_PARALLEL:-1}"
seconds="${KELVA_FUZZ_SECONDS:-0}"
out="${KELVA_FUZZ_OUT:-${TMPDIR:-/tmp}/kelva-fuzz-long}"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for file in "$root"/tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$file" .cpp)")
  done
fi
bash "$root/tests/fuzz/build.sh" "${targets[@]}"

# Leaks are still looked for at the end of each worker. A short malloc context
# and a small quarantine of freed memory keep AddressSanitizer from spending
# most of the time on stack traces and on page faults in fresh memory (the
# importers' targets run twice as fast); a use after free is still caught while
# the freed block is among the last 16 MB freed.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:malloc_context_size=0:quarantine_size_mb=16}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$out"
summary="$out/summary.txt"
: >"$summary"

run_target() {
  local target="$1" dir="$out/$1"
  rm -rf "$dir" && mkdir -p "$dir/corpus" "$dir/crashes"
  local seeds=()
  [ -d "$root/tests/fuzz/corpus/$target" ] && seeds=("$root/tests/fuzz/corpus/$target")
  local flags=(-timeout=10 -rss_limit_mb=3072 -print_final_stats=1 -max_total_time="$seconds"
               -artifact_prefix="$dir/crashes/")
  local start end
  start=$(date +%s.%N)
  if [ "$workers" -le 1 ]; then
    "$build/tests/$target" -runs="$runs" "${flags[@]}" "$dir/corpus" "${seeds[@]}" >"$dir/fuzz-0.log" 2>&1 || true
  else
    # Each worker runs its share; they pick up each other's finds from the corpus.
    (cd "$dir" && "$build/tests/$target" -jobs="$workers" -workers="$workers" \
      -runs=$(( (runs + workers - 1) / workers )) "${flags[@]}" "$dir/corpus" "${seeds[@]}" \
      >"$dir/jobs.log" 2>&1) || true
  fi
  end=$(date +%s.%N)
  local executed peak crashes
  executed=$(cat "$dir"/fuzz-*.log | awk -F: '/^stat::number_of_executed_units/ {n += $NF} END {print n + 0}')
  peak=$(cat "$dir"/fuzz-*.log | awk -F: '/^stat::peak_rss_mb/ {if ($NF > p) p = $NF} END {print p + 0}')
  crashes=$(find "$dir/crashes" -type f | wc -l)
  awk -v t="$target" -v n="$executed" -v s="$start" -v e="$end" -v c="$crashes" -v m="$peak" -v w="$workers" 'BEGIN {
    d = e - s; r = 0; if (d > 0) r = n / d
    printf "%-22s %12d executions %8.0f s %9.0f exec/s  %d crashes  peak %d MB  (%d workers)\n", t, n, d, r, c, m, w
  }' | tee -a "$summary"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  run_target "$target" &
done
wait

echo "corpora, logs and crashes: $out"
if find "$out" -path '*/crashes/*' -type f | grep -q .; then
  echo "fuzz: a target crashed; the inputs are in $out/<target>/crashes/"
  exit 1
fi
