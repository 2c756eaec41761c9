#!/usr/bin/env bash
# Installs what is needed, builds a sanitizer build and runs every test.
# Usage: scripts/test.sh [ctest arguments...]   e.g. scripts/test.sh -L store
# Each phase prints its wall time and the CPU time of its processes ("time: ..."),
# so a CI log shows where the minutes went.
#
# The tests run as an ordinary user, never as root, so that none passes only
# because root may read, write or signal what a user may not. Run by anybody
# but root, the script builds in build-test/ beside this folder and runs the
# tests as that user (the tests that need root skip). Run as root (as CI runs
# it), it installs the packages, makes the unprivileged account kelvatest if it
# is missing, and copies the tree into that account's ~/kelva-test (the
# checkout may be where the account cannot read, such as under /root); there it
# runs this script again as kelvatest, which builds in ~/kelva-test/build-test
# and runs every test; then it runs the tests that need root (the label root)
# on their own, as root, in the same build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
account=kelvatest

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

if [ "$(id -u)" -ne 0 ] && [ -n "${KELVA_TEST_PACKAGES_INSTALLED:-}" ]; then
  : # root installed them just before starting this run as the account
else
  phase_start "installing packages"
  bash "$root/scripts/install-deps.sh"
  phase_end
fi

if [ "$(id -u)" -eq 0 ]; then
  phase_start "copying the tree for $account"
  id -u "$account" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$account"
  home=$(getent passwd "$account" | cut -d: -f6)
  group=$(id -gn "$account")
  copy="$home/kelva-test"
  # One run at a time in the account's copy, whichever checkout it comes from.
  exec 8>"$home/.kelva-test.lock"
  flock 8
  install -d -o "$account" -g "$group" "$copy"
  # Only files whose content differs are written (with the time of copying), so
  # ninja rebuilds what changed since the last run, from this checkout or
  # another, and nothing else. Build folders and git's own stay out of the copy;
  # the account's build-test/ in it is kept.
  rsync --recursive --links --perms --checksum --delete --chown="$account:$group" \
    --exclude='/build*/' --exclude='/.git' "$root/" "$copy/"
  phase_end

  build="$copy/build-test"
  rm -f "$build/ctest.log" "$build/ctest-root.log"
  # Whatever a root run cut short left there is the account's again.
  [ -d "$build" ] && chown -R "$account:$group" "$build"
  # The account's own environment, not root's: no root runtime folder, bus or
  # display (each run makes its own), and a working folder it may enter.
  cd "$copy"
  set +e
  runuser -u "$account" -- env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u XAUTHORITY \
    HOME="$home" KELVA_TEST_PACKAGES_INSTALLED=1 bash "$copy/scripts/test.sh" -LE '^root$' "$@"
  status=$?
  set -e

  # Only once the account's run got as far as its tests (its build is whole).
  if [ -f "$build/ctest.log" ]; then
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    phase_start "tests that need root"
    set +e
    (cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" \
      dbus-run-session -- ctest --output-on-failure -L '^root$' "$@") 2>&1 | tee "$build/ctest-root.log"
    root_status=${PIPESTATUS[0]}
    set -e
    [ "$root_status" -ne 0 ] && [ "$status" -eq 0 ] && status=$root_status
    # What ctest wrote there as root goes back to the account for its next run.
    chown -R "$account:$group" "$build"
    phase_end
    # Both summaries again, every test's last, so that they stay the last thing printed.
    echo "The tests that need root, run as root:"
    sed -n '/tests passed, /,$p' "$build/ctest-root.log"
    echo "The other tests, run as $account:"
    sed -n '/tests passed, /,$p' "$build/ctest.log"
  fi
  exit "$status"
fi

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
