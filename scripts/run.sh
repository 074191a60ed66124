#!/usr/bin/env bash
# Installs what is missing, builds, and runs the server.
#   scripts/run.sh            the server in this terminal on a loopback TCP link,
#                             with dragon-sim playing a demo session against it
#   scripts/run.sh ARGS...    mikorda-lpt with ARGS (e.g. --link=lpt:/dev/parport0)
# Set MIKORDA_PROGRAM=mikorda-pio to run the 8255 card build instead.
# The demo listens on MIKORDA_DEMO_PORT (default 6809), or the next free port
# when that one is taken; MIKORDA_DEMO_SECONDS (default 600) is how long it
# echoes keys, and MIKORDA_DEMO_FAST=1 plays it without its pauses.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" mikorda-lpt mikorda-pio dragon-sim >/dev/null
build=${MIKORDA_BUILD_DIR:-$top/build}
program="$build/${MIKORDA_PROGRAM:-mikorda-lpt}"
if [ $# -gt 0 ]; then
    exec "$program" "$@"
fi

# Something answers on the port: another server (perhaps an earlier demo),
# whose Dragon the demo must not become.
port_taken() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
port=${MIKORDA_DEMO_PORT:-6809}
last=$((port + 100))
while port_taken "$port"; do
    port=$((port + 1))
    if [ "$port" -gt "$last" ]; then
        echo "run.sh: no free port from ${MIKORDA_DEMO_PORT:-6809} to $last" >&2
        exit 2
    fi
done

demo=(demo --seconds "${MIKORDA_DEMO_SECONDS:-600}")
[ -n "${MIKORDA_DEMO_FAST:-}" ] && demo+=(--fast)
sim=("$build/dragon-sim" --link="tcp:127.0.0.1:$port")
# The server replaces this shell below, so $$ is its process id. When the
# demo has run, the screen says so and how to quit (every key belongs to
# the Dragon, so no key does).
(
    "${sim[@]}" "${demo[@]}" >/dev/null 2>&1 || true
    "${sim[@]}" --connect-timeout 0 text "\r\n\r\nThe demo session is over; the server keeps running.\r\nTo quit: close this terminal, or run  kill $$  in another one.\r\n" \
        >/dev/null 2>&1 || true
) &
exec "$program" --link="tcp-listen:127.0.0.1:$port" --no-banner
