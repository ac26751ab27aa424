#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the demo
# practice. Everything of the run stays in a folder of its own (RUN_DIR,
# default run/ in the build folder): the demo practice, the practice list and
# the settings, so the user's own data and settings are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target CorVastaEMC make_demo_practice add_practice

run=${RUN_DIR:-$(cd "$build" && pwd)/run}
export XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config"
practice="$run/practices/DEMO"
if ! ls "$practice" 2>/dev/null | grep -qix 'pellworth.ndd'; then
  "$build/demo/make_demo_practice" "$practice"
fi
# Listed once; a second run finds it there.
"$build/app/add_practice" "Demo Practice" "$practice/"
exec "$build/app/CorVastaEMC"
