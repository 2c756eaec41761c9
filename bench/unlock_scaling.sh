#!/bin/sh
# Unlock as the database grows: packages of 1k, 10k, 50k and 100k items (every
# item type in turn), each unlocked ROUNDS times beside the key derivation alone
# at the package's round count (kelva-bench unlock). What unlock costs beyond
# the derivation should stay small and grow no faster than the items.
#
# usage: bench/unlock_scaling.sh BUILD_DIR [ROUNDS] [WORK_DIR] [SIZES...]
set -eu
build=$1
rounds=${2:-5}
base=${3:-/var/tmp}
shift 3 2>/dev/null || shift $#
sizes=${*:-1000 10000 50000 100000}
kb="$build/bench/kelva-bench"
[ -x "$kb" ] || kb="$build/kelva-bench"
command -v eatmydata >/dev/null || { echo "eatmydata is missing (apt-get install eatmydata)" >&2; exit 1; }
work=$(mktemp -d "$base/kelva-unlock-XXXXXX")
trap 'rm -rf "$work"' EXIT
pw=bench-password

for size in $sizes; do
    rm -rf "$work/db"
    # Made without syncs: only the unlock is measured, from a cold start of the store.
    eatmydata "$kb" create --folder "$work/db" --password $pw --items "$size" >/dev/null
    sync
    "$kb" unlock --folder "$work/db" --password $pw --repeat "$rounds"
done
