#!/usr/bin/env bash
# Hear what the Orca screen reader says about a program, on a machine without sound.
#
# The accessibility tree can hold the right words while Orca says something else, or
# nothing, because Orca mostly speaks from events; this runs Orca itself and writes every
# utterance into a text file.
#
#   scripts/orca-listen.sh [--dir DIR] [--home DIR] [--size WxH] -- COMMAND [ARGS...]
#
# starts a private session, runs COMMAND in it, and when COMMAND ends, ends the session
# and prints what was spoken. The session is: an Xvfb display, a session bus, the
# accessibility bus (at-spi-bus-launcher), openbox, speech-dispatcher with its generic
# module appending each utterance to DIR/spoken.txt, and Orca writing its debug log
# line by line to DIR/orca-debug.out (its "SPEECH OUTPUT" lines are what Orca decided
# to say; spoken.txt is what reached the synthesizer). DIR defaults to a new
# /tmp/orca-listen.XXXXXX and is kept.
#
# COMMAND usually starts the program in the background, waits for its window and drives it.
# It gets DISPLAY and DBUS_SESSION_BUS_ADDRESS of the session, ORCA_LISTEN_DIR (DIR) and
# ORCA_LISTEN (this script), and HOME set to a fresh DIR/home (or to --home DIR), with the
# XDG_CONFIG_HOME/DATA/CACHE variables unset so that they lie under that HOME. Inside COMMAND:
#
#   "$ORCA_LISTEN" --keys ctrl+l s e c r e t Return   one key per xdotool call, 0.3 s apart
#                                                    (Orca loses fast keys and fast chords)
#   "$ORCA_LISTEN" --type 'text'                     the same, one character at a time
#   "$ORCA_LISTEN" --mark 'typed the password'       writes "---- typed the password" into
#                                                    spoken.txt, to see what each step said
#
# Each of these waits a second after its last key so that Orca has spoken. Example, as the
# ordinary user, with a database already set up in ~/kelva-home:
#
#   scripts/orca-listen.sh --home ~/kelva-home -- bash -c '
#     build/Kelva/Kelva & sleep 6
#     "$ORCA_LISTEN" --mark "lock screen"; "$ORCA_LISTEN" --type secret; "$ORCA_LISTEN" --keys Return
#     sleep 3; kill $!'
#
# Needs: orca speech-dispatcher at-spi2-core openbox xvfb xdotool dbus (Debian 12:
#   apt-get install -y --no-install-recommends orca speech-dispatcher at-spi2-core openbox xvfb xdotool dbus)
# Runs as an ordinary user; several runs may go at once, also under one account (each run has
# its own display, buses and speech-dispatcher, and its Orca does not look for the others).
set -euo pipefail

self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
pause=0.3

send_key() { # one key or chord ("ctrl+shift+l"): press each part, then release them in reverse
  local IFS=+ parts i
  read -r -a parts <<<"$1"
  if [ "${#parts[@]}" -eq 1 ]; then
    xdotool key -- "$1"
  else
    for i in "${parts[@]}"; do xdotool keydown -- "$i"; sleep 0.05; done
    for ((i = ${#parts[@]} - 1; i >= 0; i--)); do xdotool keyup -- "${parts[i]}"; sleep 0.05; done
  fi
  sleep "$pause"
}

case "${1:-}" in
--keys)
  shift
  for k in "$@"; do send_key "$k"; done
  sleep 1
  exit 0
  ;;
--type)
  shift
  text="$*"
  for ((n = 0; n < ${#text}; n++)); do
    xdotool type -- "${text:n:1}"
    sleep "$pause"
  done
  sleep 1
  exit 0
  ;;
--mark)
  shift
  : "${ORCA_LISTEN_DIR:?--mark works inside a run of orca-listen.sh}"
  sleep 1
  echo "---- $*" >>"$ORCA_LISTEN_DIR/spoken.txt"
  exit 0
  ;;
esac

dir="" app_home="" size=1400x900
while [ $# -gt 0 ]; do
  case "$1" in
  --dir) dir=$2; shift 2 ;;
  --home) app_home=$2; shift 2 ;;
  --size) size=$2; shift 2 ;;
  --) shift; break ;;
  -h | --help) sed -n '2,/^set -euo/p' "$self" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--dir DIR] [--home DIR] [--size WxH] -- COMMAND [ARGS...]" >&2; exit 2; }

missing=()
for tool in orca speech-dispatcher openbox Xvfb xdotool dbus-daemon; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || missing+=(at-spi-bus-launcher)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "missing: ${missing[*]}; on Debian 12 install them with" >&2
  echo "  apt-get install -y --no-install-recommends orca speech-dispatcher at-spi2-core openbox xvfb xdotool dbus" >&2
  exit 2
fi

if [ -z "$dir" ]; then dir=$(mktemp -d /tmp/orca-listen.XXXXXX); fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
[ -n "$app_home" ] || app_home="$dir/home"
mkdir -p "$app_home"
app_home=$(cd "$app_home" && pwd)

# The session's own home, runtime and configuration: Orca's settings and speech-dispatcher's
# configuration and socket stay in the run.
export HOME="$dir/session-home" XDG_RUNTIME_DIR="$dir/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/speech-dispatcher/modules" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON SESSION_MANAGER
: >"$dir/spoken.txt"

cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<EOF
AddModule "textlog" "sd_generic" "textlog.conf"
DefaultModule textlog
LanguageDefaultModule "en" "textlog"
AudioOutputMethod "libao"
EOF
# The module opens a sound device although it only writes text: libao's null driver.
echo "default_driver=null" >"$HOME/.libao"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/modules/textlog.conf" <<EOF
GenericExecuteSynth "echo \\'\$DATA\\' >> $dir/spoken.txt"
GenericCmdDependency "echo"
AddVoice "en" "male1" "textlog"
DefaultVoice "textlog"
GenericLanguage "en" "en" "utf-8"
EOF

# Orca, with its debug file line-buffered so that it can be read while Orca runs. Orca
# refuses to start while any other process of this user is named "orca", which would keep
# a second run from starting: this one is named orca-listen and does not look.
cat >"$dir/run-orca.py" <<'EOF'
import builtins, sys
debug_file = sys.argv[1]
real_open = builtins.open
def open_line_buffered(file, mode="r", *args, **kwargs):
    if file == debug_file and "w" in mode:
        return real_open(file, mode, 1)
    return real_open(file, mode, *args, **kwargs)
builtins.open = open_line_buffered
sys.argv = ["orca", "--debug-file=" + debug_file]
orca_main = {"__name__": "orca_listen", "__file__": "/usr/bin/orca"}
with real_open("/usr/bin/orca") as f:
    exec(compile(f.read(), "/usr/bin/orca", "exec"), orca_main)
orca_main["otherOrcas"] = lambda: []
orca_main["setProcessName"] = lambda name: False
sys.exit(orca_main["main"]())
EOF

pids=()
cleanup() {
  local status=$?
  local sd_pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  sd_pid=$(cat "$XDG_RUNTIME_DIR/speech-dispatcher/pid/speech-dispatcher.pid" 2>/dev/null || true)
  [ -n "$sd_pid" ] && kill "$sd_pid" 2>/dev/null || true
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  exit "$status"
}
trap cleanup EXIT INT TERM

# Xvfb takes a free display itself and writes its number (-displayfd): two runs
# started at once that each looked for a free number took the same one, and
# drove each other's programs.
Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp >"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
display=$(head -n 1 "$dir/display")
[ -n "$display" ] || { echo "Xvfb did not start; see $dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
bus_pid=$(dbus-daemon --session --fork --print-pid --address="$DBUS_SESSION_BUS_ADDRESS")

"$launcher" --launch-immediately >"$dir/at-spi.log" 2>&1 &
pids+=($!)
openbox >"$dir/openbox.log" 2>&1 &
pids+=($!)

/usr/bin/python3 "$dir/run-orca.py" "$dir/orca-debug.out" >"$dir/orca.log" 2>&1 &
pids+=($!)
# Orca greets with "Screen reader on." once speech works.
for _ in $(seq 150); do
  [ -s "$dir/spoken.txt" ] && break
  sleep 0.2
done
[ -s "$dir/spoken.txt" ] || { echo "Orca did not speak within 30 s; see $dir/orca.log" >&2; exit 1; }
sleep 0.5
echo "---- start" >>"$dir/spoken.txt"

set +e
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$app_home" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" ORCA_LISTEN_DIR="$dir" ORCA_LISTEN="$self" "$@"
status=$?
set -e
sleep 1

echo "==== spoken ($dir/spoken.txt):"
cat "$dir/spoken.txt"
echo "==== Orca's debug log: $dir/orca-debug.out (grep 'SPEECH OUTPUT')"
exit "$status"
