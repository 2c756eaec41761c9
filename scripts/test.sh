#!/usr/bin/env bash
# Installs what is needed, builds a sanitizer build and runs every test.
# Usage: scripts/test.sh [ctest arguments...]   e.g. scripts/test.sh -L store
# Each phase prints its wall time and the CPU time of its processes ("time: ..."),
# so a CI log shows where the minutes went.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# Sets cpu_now to the user+system seconds of every finished child process so far
# (bash's `times`, read in this shell: a subshell would count its own children).
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
read_children_cpu() {
  times >"$times_file"
  cpu_now=$(awk 'END { total = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); total += p[1] * 60 + p[2] }
    printf "%.0f", total }' "$times_file")
}
phase_start() {
  phase_name="$1"
  phase_wall=$(date +%s)
  read_children_cpu
  phase_cpu=$cpu_now
}
phase_end() {
  local wall=$(($(date +%s) - phase_wall))
  read_children_cpu
  local cpu=$((cpu_now - phase_cpu))
  awk -v n="$phase_name" -v w="$wall" -v c="$cpu" \
    'BEGIN { printf "time: %s took %.1f min wall, %.1f CPU-min (user+system)\n", n, w / 60, c / 60 }'
}

phase_start "installing packages"
bash "$root/scripts/install-deps.sh"
phase_end

build="$root/build-test"
# clang, with precompiled Qt and GoogleTest headers: it compiles this tree's
# files in a fraction of g++'s time, and it brings libFuzzer, so the fuzz
# targets are built here too (KELVA_FUZZ) instead of in a second build, and
# ctest runs each for a bounded time beside the tests. Line tables only:
# sanitizer reports still name file and line, and the build spends far less on
# debug information. The project's libraries are shared, so that the test
# programs link them instead of each carrying a copy. A tree configured before
# keeps its compiler.
phase_start "build"
CXX="${CXX:-clang++}" bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DKELVA_SANITIZE=ON \
  -DKELVA_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKELVA_PCH=ON -DKELVA_FUZZ=ON -DKELVA_SHARED_LIBS=ON
phase_end

# Qt and fontconfig keep caches alive until exit; leaks are looked for with valgrind, not here.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
cd "$build"
# A private X server (for the X11 tests) and session bus (for the D-Bus tests) for this run only.
phase_start "tests"
set +e
xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- ctest --output-on-failure --parallel "$(nproc)" "$@" 2>&1 | tee "$build/ctest.log"
ctest_status=${PIPESTATUS[0]}
set -e
[ "$ctest_status" -ne 0 ] && status=$ctest_status
phase_end
# ctest's summary again, so that it stays the last thing printed.
sed -n '/tests passed, /,$p' "$build/ctest.log"
exit "$status"
