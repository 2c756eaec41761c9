#!/usr/bin/env bash
# Login look-ups against a real package of web logins, beside nginx.
#
#   bench/http/store_lookup.sh [BUILD_DIR] [LOGINS...]   (defaults: build-release, 50 10000)
#   KELVA_BENCH_DURATION (10s) and KELVA_BENCH_CONNECTIONS (32) change the load.
#
# For each size: a package of that many web logins is made with kelva-bench, the
# endpoint serves it as the helper does (the store opened, loaded and watched),
# and wrk (Connection: close) posts getItemsForURL and getItemByUuid; nginx (one
# worker, no keep-alive) serving the getItemsForURL answer is the ceiling. Then
# once more while another process saves an item into the package every second,
# so that the records change under the look-ups.
# Needs wrk, nginx, python3 and curl (scripts/install-deps.sh); installs nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-release}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(50 10000)
duration="${KELVA_BENCH_DURATION:-10s}"
connections="${KELVA_BENCH_CONNECTIONS:-32}"
tools=(wrk nginx python3 curl)
kb="$build/bench/kelva-bench"
server="$build/bench/kelva-http-bench"
pw=bench-password
# shellcheck source=common.sh
source "$root/bench/http/common.sh"
[ -x "$server" ] && [ -x "$kb" ] || { echo "build kelva-bench and kelva-http-bench in $build first" >&2; exit 1; }

run() { # label script url
  local out rps p50 p99 errors
  out="$(wrk -t2 -c"$connections" -d"$duration" --latency -s "$2" "$3" 2>&1)"
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  p50="$(awk '$1=="50%" {print $2}' <<<"$out")"
  p99="$(awk '$1=="99%" {print $2}' <<<"$out")"
  errors="$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr -s ' ' | paste -sd';' - || true)"
  printf '%-52s %10s req/s   p50 %8s   p99 %8s   %s\n' "$1" "$rps" "$p50" "$p99" "$errors"
}

for n in "${sizes[@]}"; do
  db="$work/db$n"
  "$kb" create --folder "$db" --password "$pw" --items "$n" --type 1001 >/dev/null
  port="$(free_port)"
  "$server" --port "$port" --folder "$db" --password "$pw" --uuid-file "$work/uuid$n" 2>"$work/server$n.log" &
  pids+=($!)
  for _ in $(seq 600); do [ -s "$work/uuid$n" ] && break; sleep 0.1; done
  uuid="$(cat "$work/uuid$n")"
  # kelva-bench names the logins' sites after their number; ask for one in the middle.
  body_url="{\"command\":\"getItemsForURL\",\"protocolVersion\":2,\"url\":\"https://site$((n / 2)).example.com/account\"}"
  body_uuid="{\"command\":\"getItemByUuid\",\"protocolVersion\":2,\"uuid\":\"$uuid\"}"
  make_lua "$body_url" >"$work/url.lua"
  make_lua "$body_uuid" >"$work/uuid.lua"

  nginx_port="$(free_port)"
  mkdir -p "$work/www"
  chmod 755 "$work" "$work/www" # the nginx worker runs as another user
  curl -s -X POST -H 'Content-Type: application/json' --data "$body_url" "http://127.0.0.1:$port/" >"$work/www/answer"
  chmod 644 "$work/www/answer"
  cat >"$work/nginx.conf" <<NGINX
worker_processes 1;
daemon on;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    default_type text/html;
    error_page 405 =200 \$uri;
  }
}
NGINX
  nginx -c "$work/nginx.conf" -p "$work" 2>"$work/nginx-start.log"
  for _ in $(seq 50); do [ -s "$work/nginx.pid" ] && break; sleep 0.1; done

  echo "$n web logins; answer $(wc -c <"$work/www/answer") bytes; wrk -t2 -c$connections -d$duration, Connection: close"
  run "nginx, the same answer (ceiling)" "$work/url.lua" "http://127.0.0.1:$nginx_port/answer"
  run "getItemsForURL" "$work/url.lua" "http://127.0.0.1:$port/"
  run "getItemByUuid" "$work/uuid.lua" "http://127.0.0.1:$port/"

  # Another process saves a login every second meanwhile.
  # Each process is killed by its own id: the writer, and the loop feeding it.
  rm -f "$work/lines"
  mkfifo "$work/lines"
  "$kb" add --folder "$db" --password "$pw" <"$work/lines" >/dev/null 2>&1 &
  pids+=($!)
  (while sleep 1; do
     printf '{"folder":1,"type":1001,"title":"written meanwhile","fields":{"url":"https://site%d.example.com/"}}\n' "$RANDOM"
   done >"$work/lines") &
  pids+=($!)
  sleep 2
  run "getItemsForURL, a save every second" "$work/url.lua" "http://127.0.0.1:$port/"
  run "getItemByUuid, a save every second" "$work/uuid.lua" "http://127.0.0.1:$port/"
  kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  rm -f "$work/nginx.pid"
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pids=()
  wait 2>/dev/null || true
done
