#!/bin/sh
# The cost of durability in an import: a LastPass CSV of ITEMS rows and a 1pif
# of ITEMS records imported end to end into an empty database, each beside the
# same import with every sync turned into a no-op (eatmydata). Each figure is
# kelva-bench's import time (ms); the ratio is synced / unsynced from the same
# run. Build kelva-bench in Release for figures worth comparing.
#
# usage: bench/import_durability.sh BUILD_DIR [ITEMS] [ROUNDS] [WORK_DIR]
# WORK_DIR must be on the file system under test (default: a folder in /var/tmp,
# which is on disk where /tmp may be memory).
set -eu
build=$1
items=${2:-10000}
rounds=${3:-3}
base=${4:-/var/tmp}
kb="$build/bench/kelva-bench"
[ -x "$kb" ] || kb="$build/kelva-bench"
command -v eatmydata >/dev/null || { echo "eatmydata is missing (apt-get install eatmydata)" >&2; exit 1; }
work=$(mktemp -d "$base/kelva-import-XXXXXX")
trap 'rm -rf "$work"' EXIT
pw=bench-password
python3 "$(dirname "$0")/make_import_files.py" "$work/files" "$items" >/dev/null

# One import into a fresh database; prints its time in ms.
import_ms() { # PREFIX FORMAT FILE
    prefix=$1 format=$2 file=$3
    rm -rf "$work/db"
    "$kb" create --folder "$work/db" --password $pw --items 0 >/dev/null
    sync
    $prefix "$kb" import --folder "$work/db" --password $pw --format "$format" "$file" |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["ms"])'
}

for case in "lastpass $work/files/lastpass.csv" "1password $work/files/export.1pif"; do
    set -- $case
    for round in $(seq "$rounds"); do
        synced=$(import_ms "" "$1" "$2")
        unsynced=$(import_ms eatmydata "$1" "$2")
        python3 -c "import sys; s,u=int(sys.argv[1]),int(sys.argv[2]); print('{\"format\":\"$1\",\"items\":$items,\"round\":$round,\"synced_ms\":%d,\"eatmydata_ms\":%d,\"ratio\":%.2f}' % (s,u,s/max(u,1)))" "$synced" "$unsynced"
    done
done
