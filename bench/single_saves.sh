#!/bin/sh
# The program's own cost of one save as the window and the helper make them
# (the folder looked up, then saveItem), with every sync a no-op (eatmydata) so
# that the disk does not hide it: COUNT saves into an empty database, into one
# of 10k items and into one of 50k. Prints ms per save and each size's ratio
# to the empty database in the same run.
#
# usage: bench/single_saves.sh BUILD_DIR [COUNT] [WORK_DIR]
set -eu
build=$1
count=${2:-1000}
base=${3:-/var/tmp}
kb="$build/bench/kelva-bench"
[ -x "$kb" ] || kb="$build/kelva-bench"
command -v eatmydata >/dev/null || { echo "eatmydata is missing (apt-get install eatmydata)" >&2; exit 1; }
work=$(mktemp -d "$base/kelva-saves-XXXXXX")
trap 'rm -rf "$work"' EXIT
pw=bench-password

python3 - "$count" >"$work/lines" <<'EOF'
import json, sys
for i in range(int(sys.argv[1])):
    print(json.dumps({"type": 1001, "folder": 1, "title": "Login %d" % i}))
EOF

empty=
for size in 0 10000 50000; do
    rm -rf "$work/db"
    eatmydata "$kb" create --folder "$work/db" --password $pw --items "$size" >/dev/null
    ms=$(eatmydata "$kb" add --folder "$work/db" --password $pw --timing 1 <"$work/lines" |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["ms_per_save"])')
    [ -n "$empty" ] || empty=$ms
    python3 -c "import sys; m,e=float(sys.argv[1]),float(sys.argv[2]); print('{\"items\":$size,\"saves\":$count,\"ms_per_save\":%.3f,\"ratio_to_empty\":%.2f}' % (m, m/e))" "$ms" "$empty"
done
