# The start the endpoint benchmarks beside it share; each sources it after
# setting `tools` (the commands it needs). It makes the scratch folder `work`,
# and on exit stops every process whose id is in `pids` (and nginx, if one was
# started there) and removes the folder. free_port prints a free loopback
# port; make_lua BODY prints a wrk script posting BODY with Connection: close.
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
make_lua() { # body -> lua script posting it with Connection: close
  printf 'wrk.method = "POST"\nwrk.body = %s\nwrk.headers["Content-Type"] = "application/json"\nwrk.headers["Connection"] = "close"\n' \
    "'$1'"
}
