#!/usr/bin/env bash
# Login look-ups while a large attachment goes into the package, beside the
# same look-ups with no import.
#
#   bench/http/attachment_lookup.sh [BUILD_DIR] [LOGINS]   (defaults: build-release, 10000)
#   KELVA_ATTACH_MB (1024), KELVA_BENCH_DURATION (15s), KELVA_BENCH_CONNECTIONS (4).
#
# A package of LOGINS web logins and one folder of files is made with
# kelva-bench; kelva-http-bench serves it as the helper does. wrk (Connection:
# close) posts getItemsForURL three times: with no import; while the serving
# process itself adds a file of KELVA_ATTACH_MB MiB as an attachment (one store,
# one lock: what the window's refills see while it imports); and while another
# process (kelva-bench attach) adds it, as the window does beside the helper.
# For each import: how long it took and the longest hold of the importing
# store's lock. Needs wrk, python3 and curl; installs nothing; needs twice
# KELVA_ATTACH_MB of free room in $TMPDIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-release}"
logins="${2:-10000}"
megabytes="${KELVA_ATTACH_MB:-1024}"
duration="${KELVA_BENCH_DURATION:-15s}"
connections="${KELVA_BENCH_CONNECTIONS:-4}"
tools=(wrk python3 curl)
kb="$build/bench/kelva-bench"
server="$build/bench/kelva-http-bench"
pw=bench-password
# shellcheck source=common.sh
source "$root/bench/http/common.sh"
[ -x "$server" ] && [ -x "$kb" ] || { echo "build kelva-bench and kelva-http-bench in $build first" >&2; exit 1; }

db="$work/db"
"$kb" create --folder "$db" --password "$pw" --items "$logins" --type 1001 >/dev/null
holder="$(echo '{"folder":8,"type":9001,"title":"files"}' | "$kb" add --folder "$db" --password "$pw" | head -n1)"
# A sparse file: reading it costs nothing, so each import is the cipher and the
# writes alone, and only the encrypted bodies take room on the disk.
file="$work/big.bin"
truncate -s "$((megabytes * 1024 * 1024))" "$file"

port="$(free_port)"
report="$work/report"
"$server" --port "$port" --folder "$db" --password "$pw" --uuid-file "$work/uuid" \
  --attach "$file" --attach-to "$holder" --attach-report "$report" 2>"$work/server.log" &
server_pid=$!
pids+=("$server_pid")
for _ in $(seq 600); do [ -s "$work/uuid" ] && break; sleep 0.1; done
body="{\"command\":\"getItemsForURL\",\"protocolVersion\":2,\"url\":\"https://site$((logins / 2)).example.com/account\"}"
make_lua "$body" >"$work/url.lua"

run() { # label
  local out
  out="$(wrk -t1 -c"$connections" -d"$duration" --latency -s "$work/url.lua" "http://127.0.0.1:$port/" 2>&1)"
  printf '%-44s %9s req/s   p50 %9s   p99 %9s   max %9s\n' "$1" \
    "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" "$(awk '$1=="50%" {print $2}' <<<"$out")" \
    "$(awk '$1=="99%" {print $2}' <<<"$out")" "$(awk '$1=="Latency" {print $4}' <<<"$out")"
}

echo "$logins web logins, a ${megabytes} MiB attachment; wrk -t1 -c$connections -d$duration, Connection: close"
run "getItemsForURL, no import"

kill -USR1 "$server_pid"
run "getItemsForURL, the serving process imports"
for _ in $(seq 6000); do [ -s "$report" ] && break; sleep 0.1; done
echo "  import in the serving process: $(cat "$report")"

"$kb" attach --folder "$db" --password "$pw" --item "$holder" --timing 1 "$file" >"$work/attach.out" 2>&1 &
attach_pid=$!
pids+=("$attach_pid")
run "getItemsForURL, another process imports"
wait "$attach_pid" || true
echo "  import in another process: $(tail -n1 "$work/attach.out")"
