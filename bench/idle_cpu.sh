#!/usr/bin/env bash
# CPU use of the idle server, in percent of one core, from utime + stime in
# /proc/PID/stat over a measuring window. The server runs headless on a
# loopback port, once with the byte stream link (tcp-listen:, which waits in
# poll) and once with the printer-port driver over the simulated cable
# (sim:tcp-listen:); each is measured with no Dragon and then with an idle
# Dragon holding the connection, and then with the Dragon's graphics shown
# (mode 20 and three circles). The simulated cable hands the idle wait its
# socket, so it blocks in poll like the stream link; the truly polled path of
# a hardware port (no descriptor: spin, then timed sleeps) needs a printer
# port, so it is measured in-process by stream_bench's BM_polled_idle_pass
# when that benchmark sits beside the server binary. Where Xvfb is installed
# the server is measured once more in a desktop window (--ui=window) on a
# private X server, with its cursor blinking. The screen saver starts only
# after ten idle minutes, so it is measured in-process too, by
# graphics_bench's BM_idle_saver_running (its steps, ten a second).
#
# Usage: bench/idle_cpu.sh [SERVER_BINARY] [SECONDS]
# Prints one line per case and exits 1 if any case is at or over the target.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-${MIKORDA_LPT_BIN:-$top/build/mikorda-lpt}}
seconds=${2:-10}
target_percent=1
[[ -x $bin ]] || { echo "idle_cpu.sh: no server binary at $bin" >&2; exit 2; }

hz=$(getconf CLK_TCK)
scratch=$(mktemp -d)
server_pid=
cleanup() {
    exec 3>&- 2>/dev/null || true
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# utime + stime of a process, in clock ticks (the fields after the
# parenthesised command name, which may itself hold spaces).
cpu_ticks() {
    local stat
    stat=$(<"/proc/$1/stat")
    stat=${stat##*) }
    read -r -a f <<<"$stat"
    echo $((f[11] + f[12]))
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
        echo $((20000 + RANDOM % 20000))
}

over=0
measure() { # label
    local before after percent
    sleep 1 # settle after start-up or a connect
    before=$(cpu_ticks "$server_pid")
    sleep "$seconds"
    after=$(cpu_ticks "$server_pid")
    percent=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "%.2f", t * 100.0 / hz / s }')
    printf '%-52s %6s %% of one core (%d ticks in %d s)\n' "$1" "$percent" $((after - before)) "$seconds"
    if awk -v p="$percent" -v t="$target_percent" 'BEGIN { exit !(p >= t) }'; then over=1; fi
}

run_case() { # link-prefix label [ui]
    local port log
    port=$(free_port)
    log=$scratch/server-$port.log
    mkdir -p "$scratch/home"
    HOME=$scratch/home TERM=dumb "$bin" --ui="${3:-headless}" --no-banner \
        --link="$1127.0.0.1:$port" </dev/null >/dev/null 2>"$log" &
    server_pid=$!
    for _ in $(seq 100); do
        grep -q "listening" "$log" 2>/dev/null && break
        kill -0 "$server_pid" 2>/dev/null || { echo "server failed: $(cat "$log")" >&2; exit 2; }
        sleep 0.05
    done
    measure "$2, no Dragon"
    # An idle Dragon: connected, sending nothing.
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    measure "$2, idle Dragon connected"
    # Mode 20, then circles of radius 50, 100 and 150 around the middle.
    printf '\xaa\xff\xff\x00\x01\x14' >&3
    for r in 32 64 96; do
        printf "\\xaa\\xff\\xff\\x06\\x07\\x00\\x$r\\x01\\x40\\x00\\xf0\\x0f" >&3
    done
    measure "$2, Dragon's graphics shown"
    exec 3>&-
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}

run_case "tcp-listen:" "tcp-listen"
run_case "sim:tcp-listen:" "sim:tcp-listen (lpt driver)"

if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$scratch/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.05; done
    if [[ -s $scratch/display ]]; then
        DISPLAY=:$(tr -d '\n' <"$scratch/display") SDL_VIDEODRIVER=x11 \
            run_case "tcp-listen:" "tcp-listen, desktop window (Xvfb)" window
    else
        echo "Xvfb did not start: the window is not measured" >&2
    fi
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
fi

in_process() { # benchmark-binary filter label
    local bench percent
    bench=$(dirname "$bin")/$1
    [[ -x $bench ]] || return 0
    percent=$("$bench" --benchmark_filter="$2" 2>/dev/null |
        grep -o 'cpu_percent=[0-9.]*' | cut -d= -f2)
    printf '%-52s %6.2f %% of one core (in-process idle passes)\n' "$3" "${percent:-0}"
    if [[ -z $percent ]] || awk -v p="$percent" -v t="$target_percent" 'BEGIN { exit !(p >= t) }'; then
        over=1
    fi
}
in_process stream_bench BM_polled_idle_pass "polled hardware path"
in_process graphics_bench BM_idle_saver_running "screen saver running"
exit "$over"
