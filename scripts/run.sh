#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the demo
# practice, with a demo clearinghouse on this machine to send to. Everything
# of the run stays in a folder of its own (RUN_DIR, default run/ in the build
# folder): the demo practice, the practice list, the settings and the
# clearinghouse's folders, so the user's own data and settings are never
# touched and nothing leaves the machine (the clearinghouse listens on
# 127.0.0.1 only and stops with the program).
set -euo pipefail
cd "$(dirname "$0")/.."
# The run's practice holds patients' names: what it makes is nobody else's.
umask 077

# The program is a window. Without a display Qt would end on a message of its
# own that does not say what is missing, after the build.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "run.sh: the program needs a display for its windows, and none is set (neither DISPLAY nor" \
    "WAYLAND_DISPLAY). Start it from a desktop session (or over ssh -X), or name a Qt platform in" \
    "QT_QPA_PLATFORM (for example QT_QPA_PLATFORM=vnc)." >&2
  exit 1
fi

scripts/bootstrap.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target CorVastaEMC make_demo_practice add_practice demo_clearinghouse_settings

run=${RUN_DIR:-$(cd "$build" && pwd)/run}
mkdir -p "$run"
# A run folder an earlier run left open to other users is closed now.
chmod -R go-rwx "$run"
export XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config"
practice="$run/practices/DEMO"
# The demo settings are written once, with the practice; later runs hand over
# only their login and port, so what the operator saved in Setup stays.
settings_scope=()
if ! ls "$practice" 2>/dev/null | grep -qix 'pellworth.ndd'; then
  "$build/demo/make_demo_practice" "$practice"
  settings_scope=(--new-practice)
fi
# Listed once; a second run finds it there.
"$build/app/add_practice" "Demo Practice" "$practice/"

# The demo clearinghouse: its own host key and folders in the run folder, a
# fresh login for each run, handed over through the environment only.
clearinghouse="$run/clearinghouse"
mkdir -p "$clearinghouse"
chmod 700 "$clearinghouse"
DEMO_CH_USER=V73920
DEMO_CH_PASSWORD=$(tr -dc 'A-Za-z0-9' </dev/urandom | head -c 16 || true)
export DEMO_CH_USER DEMO_CH_PASSWORD
: >"$clearinghouse/listening"
/usr/bin/python3 demo/clearinghouse/clearinghouse.py --root "$clearinghouse/served" --key "$clearinghouse/host.key" \
  >"$clearinghouse/listening" 2>"$clearinghouse/server.log" &
server=$!
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM

port='' key=''
for _ in $(seq 150); do
  port=$(awk '$1 == "PORT" {print $2}' "$clearinghouse/listening")
  key=$(awk '$1 == "KEY" {print $2 " " $3}' "$clearinghouse/listening")
  [[ -n $port && -n $key ]] && break
  kill -0 "$server" 2>/dev/null || { cat "$clearinghouse/server.log" >&2; exit 1; }
  sleep 0.1
done
[[ -n $port && -n $key ]] || { echo "run.sh: the demo clearinghouse did not start" >&2; exit 1; }

QT_QPA_PLATFORM=offscreen "$build/app/demo_clearinghouse_settings" "${settings_scope[@]}" "$practice/" "$port" "$key"
unset DEMO_CH_PASSWORD
echo "Demo clearinghouse on 127.0.0.1:$port (AVAILITY, test mode); it stops when the program exits."
"$build/app/CorVastaEMC"
