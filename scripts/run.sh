#!/usr/bin/env bash
# Installs what is missing, builds (its progress shows), and runs the server.
#   scripts/run.sh                 the demo: the server in this terminal on a
#                                  loopback TCP link, with dragon-sim playing a
#                                  demo session against it
#   scripts/run.sh OPTIONS...      options that name no link (--ui=window,
#                                  --drive X:DIR, ...): the demo, with the
#                                  server started with them
#   scripts/run.sh --link=SPEC ... mikorda-lpt with these options and nothing
#                                  else (e.g. --link=lpt:/dev/parport0); so
#                                  are --help and --version
# Environment:
#   MIKORDA_PROGRAM       mikorda-pio runs the 8255 card build (default mikorda-lpt)
#   MIKORDA_BUILD_DIR     where to build (default build/)
#   MIKORDA_DEMO_PORT     the demo's TCP port (default 6809; the next free one
#                         when that is taken)
#   MIKORDA_DEMO_SECONDS  how long the demo echoes keys before its closing
#                         screen (default 600)
#   MIKORDA_DEMO_FAST     1: the demo without its pauses
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
echo "run.sh: building mikorda-lpt, mikorda-pio and dragon-sim (the first build takes a minute)"
"$top/scripts/build.sh" mikorda-lpt mikorda-pio dragon-sim
build=${MIKORDA_BUILD_DIR:-$top/build}
program="$build/${MIKORDA_PROGRAM:-mikorda-lpt}"

# Options that name the link (or ask for no server at all) go to the
# program as they are; anything else gets the demo.
for arg in "$@"; do
    case "$arg" in
    --link | --link=* | --help | -h | --version) exec "$program" "$@" ;;
    --) break ;;
    esac
done

# A port some TCP socket of this machine already has as its own (a server's,
# perhaps an earlier demo whose Dragon the demo must not become, or one end
# of any connection): the server could not listen there. Where /proc is
# missing, a port that answers counts.
port_taken() {
    local hex
    hex=$(printf ':%04X' "$1")
    if [ -r /proc/net/tcp ]; then
        awk -v p="$hex" '$2 ~ p "$" { found = 1 } END { exit !found }' \
            /proc/net/tcp /proc/net/tcp6 2>/dev/null
    else
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
    fi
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
# The server replaces this shell below, so $$ is its process id. The demo
# ends with a closing screen that says how to quit; the last way, by the
# process id, only this script knows. A demo that stops early says why.
demo_err=$(mktemp)
(
    trap 'rm -f "$demo_err"' EXIT
    if "${sim[@]}" "${demo[@]}" >/dev/null 2>"$demo_err"; then
        closing="Or run  kill $$  in another terminal.\r\n"
    else
        why=$(head -n 1 "$demo_err")
        why=${why//\\/\\\\} # dragon-sim's text reads backslashes as escapes
        closing="\r\n\r\nThe demo stopped early: $why\r\nThe server keeps running.\r\n"
        closing+="To quit: Alt-F10 Q, or run  kill $$  in another terminal.\r\n"
    fi
    "${sim[@]}" --connect-timeout 0 text "$closing" >/dev/null 2>&1 || true
) &
exec "$program" --link="tcp-listen:127.0.0.1:$port" --no-banner "$@"
