#!/usr/bin/env bash
# Load test of the browser-extension endpoint with 5,000 web logins loaded.
#
#   bench/http/run.sh [BUILD_DIR]      (default: build-release, configured as Release)
#   KELVA_BENCH_DURATION (10s) and KELVA_BENCH_CONNECTIONS (32) change the load.
#
# wrk (2 threads, 32 connections, 10 s, one request per connection) posts
# "getItemByUuid" and "getItemsForURL", once plain and once while 64 long polls
# and 100 slow clients are held open. The ceiling is nginx (one worker) serving
# a static answer of the same size on loopback with the same connection handling.
# Needs wrk, nginx and python3 (scripts/install-deps.sh); installs nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-release}"
here="$root/bench/http"
duration="${KELVA_BENCH_DURATION:-10s}"
connections="${KELVA_BENCH_CONNECTIONS:-32}"

tools=(wrk nginx python3 curl)
# shellcheck source=common.sh
source "$root/bench/http/common.sh"
if [ ! -x "$build/bench/kelva-http-bench" ]; then
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKELVA_BUILD_TESTS=OFF >/dev/null
fi

helper_port="$(free_port)"
nginx_port="$(free_port)"

"$build/bench/kelva-http-bench" --port "$helper_port" --logins 5000 --uuid-file "$work/uuid" 2>"$work/helper.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/uuid" ] && break; sleep 0.1; done
uuid="$(cat "$work/uuid")"

body_uuid="{\"command\":\"getItemByUuid\",\"protocolVersion\":2,\"uuid\":\"$uuid\"}"
body_url='{"command":"getItemsForURL","protocolVersion":2,"url":"https://www.site2500.example/login"}'
make_lua "$body_uuid" >"$work/uuid.lua"
make_lua "$body_url" >"$work/url.lua"

# The static ceiling: the helper's own getItemByUuid answer, served by nginx.
mkdir -p "$work/www"
chmod 755 "$work" "$work/www" # the nginx worker runs as another user
curl -s -X POST -H 'Content-Type: application/json' --data "$body_uuid" \
  "http://127.0.0.1:$helper_port/" >"$work/www/answer"
chmod 644 "$work/www/answer"
cat >"$work/nginx.conf" <<NGINX
worker_processes 1;
daemon on;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    default_type text/html;
    # POST to a static file: answer it as a GET.
    error_page 405 =200 \$uri;
  }
}
NGINX
nginx -c "$work/nginx.conf" -p "$work" 2>"$work/nginx-start.log"
for _ in $(seq 50); do [ -s "$work/nginx.pid" ] && break; sleep 0.1; done

run() { # label script url
  local out
  out="$(wrk -t2 -c"$connections" -d"$duration" --latency -s "$2" "$3" 2>&1)"
  local rps p50 p99 errors
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  p50="$(awk '$1=="50%" {print $2}' <<<"$out")"
  p99="$(awk '$1=="99%" {print $2}' <<<"$out")"
  errors="$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr -s ' ' | paste -sd';' - || true)"
  printf '%-44s %12s req/s   p50 %8s   p99 %8s   %s\n' "$1" "$rps" "$p50" "$p99" "$errors"
}

echo "answer size: $(wc -c <"$work/www/answer") bytes; 5000 logins; wrk -t2 -c$connections -d$duration, Connection: close"
run "nginx static answer (ceiling)" "$work/uuid.lua" "http://127.0.0.1:$nginx_port/answer"
run "getItemByUuid" "$work/uuid.lua" "http://127.0.0.1:$helper_port/"
run "getItemsForURL" "$work/url.lua" "http://127.0.0.1:$helper_port/"

python3 "$here/slow_clients.py" "$helper_port" 64 100 &
pids+=($!)
sleep 3
run "getItemByUuid, 64 polls + 100 slow clients" "$work/uuid.lua" "http://127.0.0.1:$helper_port/"
run "getItemsForURL, 64 polls + 100 slow clients" "$work/url.lua" "http://127.0.0.1:$helper_port/"
