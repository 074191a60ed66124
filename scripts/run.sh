#!/usr/bin/env bash
# Installs what is missing, builds, and runs the server.
#   scripts/run.sh            the server in this terminal on a loopback TCP link,
#                             with dragon-sim playing a demo session against it
#   scripts/run.sh ARGS...    mikorda-lpt with ARGS (e.g. --link=lpt:/dev/parport0)
# Set MIKORDA_PROGRAM=mikorda-pio to run the 8255 card build instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" mikorda-lpt mikorda-pio dragon-sim >/dev/null
build=${MIKORDA_BUILD_DIR:-$top/build}
program="$build/${MIKORDA_PROGRAM:-mikorda-lpt}"
if [ $# -gt 0 ]; then
    exec "$program" "$@"
fi
port=${MIKORDA_DEMO_PORT:-6809}
"$build/dragon-sim" --link="tcp:127.0.0.1:$port" demo --seconds 600 >/dev/null 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
"$program" --link="tcp-listen:127.0.0.1:$port" --no-banner
