#!/usr/bin/env bash
# Installs what is needed, builds a sanitizer build and runs every test.
# Usage: scripts/test.sh [ctest arguments...]   e.g. scripts/test.sh -L store
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build-test"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DKELVA_SANITIZE=ON -DKELVA_WERROR=ON

# Qt and fontconfig keep caches alive until exit; leaks are looked for with valgrind, not here.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
# The full run (no ctest arguments) also runs every fuzz target for a bounded
# time, in a small clang build of its own. It runs first so that the test
# summary stays the last thing printed.
if [ "$#" -eq 0 ]; then
  bash "$root/tests/fuzz/run-short.sh" 10 || status=1
fi
cd "$build"
# A private X server (for the X11 tests) and session bus (for the D-Bus tests) for this run only.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- ctest --output-on-failure --parallel "$(nproc)" "$@" || status=$?
exit "$status"
