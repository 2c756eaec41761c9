#!/bin/sh
# Crash test of saves of many items: kill -9 at a random moment during
#  - kelva-bench create, which saves ITEMS items in groups and prints how many
#    are saved after each group: every item reported saved must be there;
#  - a LastPass import of ITEMS rows: whatever was written must be whole, and
#    an import that reported its count must be there in full.
# Each kill falls at a random moment within the time the same work took
# undisturbed at the start of the run. After each kill: every record file decrypts and parses (kelva-bench floor),
# and the database unlocks and loads. ROUNDS kills of each kind; exits non-zero
# on the first fault.
#
# usage: bench/import_crash.sh BUILD_DIR [ROUNDS] [ITEMS] [WORK_DIR]
set -eu
build=$1
rounds=${2:-10}
items=${3:-3000}
base=${4:-/var/tmp}
kb="$build/bench/kelva-bench"
[ -x "$kb" ] || kb="$build/kelva-bench"
work=$(mktemp -d "$base/kelva-crash-XXXXXX")
trap 'rm -rf "$work"' EXIT
pw=bench-password
python3 "$(dirname "$0")/make_import_files.py" "$work/files" "$items" >/dev/null

# Every record file decrypts, and the store loads what the files hold.
check() { # LABEL
    floor=$("$kb" floor --folder "$work/db" --password $pw)
    echo "$floor" | python3 -c '
import json, sys
f = json.load(sys.stdin)
if f["files"] != f["parsed"]:
    sys.exit("torn or undecryptable record files: %d of %d parse" % (f["parsed"], f["files"]))'
    "$kb" load --folder "$work/db" --password $pw 2>/dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["items"])'
}

random_ms() { # MAX
    python3 -c "import random; print(random.randint(50, max(51, $1)))"
}

# How long each kind takes undisturbed on this machine now, until its last
# report (what follows is the program ending), so that the kills land while it
# saves rather than after.
elapsed_ms() { # COMMAND...
    start=$(date +%s%N)
    last=$("$@" 2>/dev/null | while read -r _; do date +%s%N; done | tail -n 1)
    echo $(((${last:-$start} - start) / 1000000))
}
# The shorter of two runs: a busy moment would put the kills after the end.
create_ms=999999 import_ms=999999
for _ in 1 2; do
    rm -rf "$work/db"
    ms=$(elapsed_ms "$kb" create --folder "$work/db" --password $pw --items "$items" --progress 1)
    [ "$ms" -ge "$create_ms" ] || create_ms=$ms
    rm -rf "$work/db"
    "$kb" create --folder "$work/db" --password $pw --items 0 >/dev/null
    ms=$(elapsed_ms "$kb" import --folder "$work/db" --password $pw --format lastpass "$work/files/lastpass.csv")
    [ "$ms" -ge "$import_ms" ] || import_ms=$ms
done
echo "{\"create_ms\":$create_ms,\"import_ms\":$import_ms}"

faults=0
for round in $(seq "$rounds"); do
    # Saves with progress: the reported count must be present after the kill.
    rm -rf "$work/db" "$work/out"
    "$kb" create --folder "$work/db" --password $pw --items "$items" --progress 1 >"$work/out" 2>/dev/null &
    pid=$!
    sleep "$(python3 -c "print($(random_ms "$create_ms")/1000)")"
    kill -9 $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    reported=$(python3 -c '
import json, sys
saved = [json.loads(l)["saved"] for l in open(sys.argv[1]) if "saved" in l]
print(saved[-1] if saved else 0)' "$work/out")
    if [ ! -d "$work/db" ] || ! "$kb" floor --folder "$work/db" --password $pw >/dev/null 2>&1; then
        # Killed before the database was made: nothing was reported.
        [ "$reported" = 0 ] || { echo "round $round: database missing after $reported reported saves"; faults=$((faults+1)); }
        continue
    fi
    present=$(check create) || { echo "round $round (create): $present"; faults=$((faults+1)); continue; }
    if [ "$present" -lt "$reported" ]; then
        echo "round $round (create): $reported reported saved, $present present"; faults=$((faults+1))
    else
        echo "{\"round\":$round,\"kind\":\"create\",\"reported\":$reported,\"present\":$present}"
    fi

    # An import killed midway: what it wrote is whole.
    rm -rf "$work/db"
    "$kb" create --folder "$work/db" --password $pw --items 0 >/dev/null
    "$kb" import --folder "$work/db" --password $pw --format lastpass "$work/files/lastpass.csv" >"$work/out" 2>/dev/null &
    pid=$!
    sleep "$(python3 -c "print($(random_ms "$import_ms")/1000)")"
    kill -9 $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    present=$(check import) || { echo "round $round (import): $present"; faults=$((faults+1)); continue; }
    # An import that reported its count before the kill: all of it is there.
    reported=$(python3 -c '
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if "imported" in l]
print(lines[-1]["imported"] if lines else 0)' "$work/out")
    if [ "$present" -lt "$reported" ]; then
        echo "round $round (import): $reported reported imported, $present present"; faults=$((faults+1))
    else
        echo "{\"round\":$round,\"kind\":\"import\",\"reported\":$reported,\"present\":$present}"
    fi
done
[ "$faults" = 0 ] || { echo "$faults faults"; exit 1; }
echo "no faults in $rounds rounds"
