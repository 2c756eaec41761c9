#!/bin/sh
# The program's own cost of one save as the window and the helper make them
# (the folder looked up, then saveItem), with every sync a no-op (eatmydata) so
# that the disk does not hide it: COUNT saves into an empty database, into one
# of 10k items and into one of 50k. The three databases are made once; then
# ROUNDS rounds each save COUNT items into every database in turn, so that a
# busy moment of the machine falls on all sizes alike. Prints each round, then
# each size's median ms per save and its ratio to the empty database's median.
#
# usage: bench/single_saves.sh BUILD_DIR [COUNT] [WORK_DIR] [ROUNDS]
set -eu
build=$1
count=${2:-1000}
base=${3:-/var/tmp}
rounds=${4:-5}
kb="$build/bench/kelva-bench"
[ -x "$kb" ] || kb="$build/kelva-bench"
command -v eatmydata >/dev/null || { echo "eatmydata is missing (apt-get install eatmydata)" >&2; exit 1; }
work=$(mktemp -d "$base/kelva-saves-XXXXXX")
trap 'rm -rf "$work"' EXIT
pw=bench-password
sizes="0 10000 50000"

python3 - "$count" >"$work/lines" <<'EOF'
import json, sys
for i in range(int(sys.argv[1])):
    print(json.dumps({"type": 1001, "folder": 1, "title": "Login %d" % i}))
EOF

for size in $sizes; do
    eatmydata "$kb" create --folder "$work/db$size" --password $pw --items "$size" >/dev/null
done
: >"$work/rounds"
for round in $(seq "$rounds"); do
    for size in $sizes; do
        ms=$(eatmydata "$kb" add --folder "$work/db$size" --password $pw --timing 1 <"$work/lines" |
            python3 -c 'import json,sys; print(json.load(sys.stdin)["ms_per_save"])')
        echo "{\"round\":$round,\"items\":$size,\"saves\":$count,\"ms_per_save\":$ms}" | tee -a "$work/rounds"
    done
done
python3 - "$work/rounds" <<'EOF'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
median = {}
for row in rows:
    median.setdefault(row["items"], []).append(row["ms_per_save"])
median = {size: statistics.median(values) for size, values in median.items()}
for size, ms in sorted(median.items()):
    print(json.dumps({"items": size, "median_ms_per_save": round(ms, 3),
                      "ratio_to_empty": round(ms / median[0], 2)}))
EOF
