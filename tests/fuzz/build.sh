#!/usr/bin/env bash
# Builds the fuzz targets. libFuzzer comes with clang while the main build uses
# g++, so the targets get a small clang build of their own (only they and the
# libraries they link are compiled), with coverage on the library code too,
# AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: tests/fuzz/build.sh [TARGET...]   (default: every tests/fuzz/fuzz_*.cpp)
# The build goes to $KELVA_FUZZ_BUILD (default build-fuzz/ in the tree).
# Exits 2 when clang++ is not installed, so that callers can skip fuzzing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${KELVA_FUZZ_BUILD:-$root/build-fuzz}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; the fuzz targets are not built"
  exit 2
fi

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for file in "$root"/tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$file" .cpp)")
  done
fi

generator=()
command -v ninja >/dev/null 2>&1 && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# -O1 and line tables only: the libraries build in a fraction of the time of -O2 -g,
# and a crash's stack still names file and line.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" -DKELVA_SANITIZE=ON -DKELVA_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target "${targets[@]}" --parallel "${KELVA_FUZZ_BUILD_JOBS:-$(nproc)}"
