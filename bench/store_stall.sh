#!/bin/sh
# The store under another program's writes, through kelva-bench (build it in
# Release first): for each size, a database of that many items, then
# `kelva-bench stall` while a second kelva-bench saves an item every 100 ms for
# 10 s. Each line is stall's JSON: the longest hold of the store's lock
# (max_lock_hold_ms), the longest stall of a window-like event loop driven by a
# 1 ms timer (max_stall_ms) with the CPU time the loop's thread spent within it
# (max_stall_busy_ms) and the most it spent between two ticks anywhere
# (max_busy_ms), the same for the loop alone before the writer starts
# (quiet_*: what a loaded machine makes of an idle loop), the longest pass and
# how many ran, how often the loop refreshed its rows, and the delay from each
# save's commit to the rows that first showed it (write_to_row_median_ms,
# write_to_row_max_ms).
#
# usage: bench/store_stall.sh BUILD_DIR [SIZES...]   (default sizes: 1000 10000 50000)
# Databases are kept in $KELVA_STALL_DIR (default /tmp/kelva-stall) for the next run.
set -eu
build=$1
shift
[ $# -gt 0 ] || set -- 1000 10000 50000
kb="$build/bench/kelva-bench"
[ -x "$kb" ] || kb="$build/kelva-bench"
work=${KELVA_STALL_DIR:-/tmp/kelva-stall}
pw=bench-password
mkdir -p "$work"
for items in "$@"; do
    db="$work/db-$items"
    if [ ! -d "$db" ]; then
        "$kb" create --folder "$db.new" --password $pw --items "$items" >/dev/null
        mv "$db.new" "$db"
    fi
    printf '%s ' "$items"
    "$kb" stall --folder "$db" --password $pw --seconds 10 --interval-ms 100
done
