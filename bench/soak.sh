#!/usr/bin/env bash
# Memory, descriptors and threads of the server under a long mixed load.
# The server runs with the terminal front-end in a private tmux (its own
# socket, a 100 x 40 window, pictures in block symbols) on a loopback port,
# with a scratch HOME. A virtual Dragon (dragon-sim) connects again and again,
# each time running one round of: terminal text (VT100 escapes included),
# a sector written and read back, a 64 KB file put, got back and deleted,
# a graphics batch (mode 20, forty random lines and circles, a screen clear)
# and the drawing test of dragon-sim's draw step (picture held 50 ms, then
# text again), the clock and the keys; then it disconnects.
#
# Each minute one line: the minute, the server's resident memory (VmRSS),
# open descriptors, threads, and malloc arenas (the main arena plus one for
# each 64 MB-aligned anonymous reservation of 64 MB, the heaps glibc gives
# the other arenas; counted from /proc/PID/maps), with the rounds and the
# errors so far. At the end a summary: the most RSS, its change from minute
# 5 to the end, and whether it meets the goal (under 16 MB, and within
# 0.5 MB from minute 5 on; a run shorter than 6 minutes checks the limit
# only). It exits 1 on any failed round or a missed goal.
#
# Usage: bench/soak.sh [--minutes N] [--server BINARY] [--dragon-sim BINARY]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
minutes=10
bin=${MIKORDA_LPT_BIN:-$top/build/mikorda-lpt}
sim=${DRAGON_SIM_BIN:-$top/build/dragon-sim}
while [[ $# -gt 0 ]]; do
    case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --server) bin=$2; shift 2 ;;
    --dragon-sim) sim=$2; shift 2 ;;
    *) echo "usage: $0 [--minutes N] [--server BINARY] [--dragon-sim BINARY]" >&2; exit 2 ;;
    esac
done
[[ $minutes =~ ^[1-9][0-9]*$ ]] || { echo "soak.sh: --minutes takes a whole number from 1" >&2; exit 2; }
[[ -x $bin ]] || { echo "soak.sh: no server binary at $bin" >&2; exit 2; }
[[ -x $sim ]] || { echo "soak.sh: no dragon-sim at $sim" >&2; exit 2; }
command -v tmux >/dev/null || { echo "soak.sh: tmux is not installed" >&2; exit 2; }

limit_kb=$((16 * 1024))
drift_kb=512
scratch=$(mktemp -d)
sock=$scratch/tmux.sock
driver_pid=
cleanup() {
    [[ -n $driver_pid ]] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null
    tmux -S "$sock" kill-server 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
        echo $((20000 + RANDOM % 20000))
}

mkdir -p "$scratch/home"
port=$(free_port)
err=$scratch/server.err
# An empty tmux.conf: the user's own settings stay out.
: >"$scratch/tmux.conf"
tmux -S "$sock" -f "$scratch/tmux.conf" new-session -d -x 100 -y 40 \
    "exec env HOME='$scratch/home' '$bin' --ui=terminal --graphics=symbols --no-banner \
     --link=tcp-listen:127.0.0.1:$port 2>'$err'"
for _ in $(seq 200); do
    grep -q "listening" "$err" 2>/dev/null && break
    sleep 0.05
done
grep -q "listening" "$err" 2>/dev/null || { echo "soak.sh: the server did not start: $(cat "$err")" >&2; exit 2; }
pid=$(tmux -S "$sock" display-message -p '#{pane_pid}')

# One round's script, with fresh random lines each time.
head -c 256 /dev/urandom >"$scratch/sector.bin"
head -c 65536 /dev/urandom >"$scratch/file.bin"
hex16() { printf '%02x %02x' $(($1 >> 8)) $(($1 & 255)); }
write_round() {
    local f=$scratch/round.txt i
    {
        echo 'emulation 1'
        echo 'text "\e[2J\e[Hsoak round\r\n\e[1;33mbold yellow\e[0m and plain \e[7mreverse\e[0m\r\n"'
        echo "write-sector 0 $((RANDOM % 64)) $scratch/sector.bin"
        echo "put $scratch/file.bin C:\\SOAK.BIN"
        echo "get C:\\SOAK.BIN $scratch/back.bin"
        echo 'del C:\SOAK.BIN'
        echo 'packet 0 14'
        for i in $(seq 20); do
            echo "packet 5 $(hex16 $((RANDOM % 640))) $(hex16 $((RANDOM % 480))) $(hex16 $((RANDOM % 640))) $(hex16 $((RANDOM % 480))) $(printf '%02x' $((RANDOM % 16)))"
            echo "packet 6 $(hex16 $((RANDOM % 200))) $(hex16 $((RANDOM % 640))) $(hex16 $((RANDOM % 480))) $(printf '%02x' $((RANDOM % 16)))"
        done
        echo 'sleep 40'
        echo 'packet 4 00'
        echo 'draw --mode 20 --hold 50'
        echo 'clock'
        echo 'keys'
    } >"$f"
}

# The Dragon: rounds until the deadline, counting them and their failures.
started=$(date +%s)
deadline=$((started + minutes * 60))
(
    rounds=0 errors=0
    while (($(date +%s) < deadline)); do
        write_round
        if "$sim" --link "tcp:127.0.0.1:$port" script "$scratch/round.txt" >"$scratch/round.log" 2>&1 &&
            cmp -s "$scratch/file.bin" "$scratch/back.bin"; then
            rounds=$((rounds + 1))
        else
            errors=$((errors + 1))
            cp "$scratch/round.log" "$scratch/failed-$errors.log"
        fi
        echo "$rounds $errors" >"$scratch/count.tmp" && mv "$scratch/count.tmp" "$scratch/count"
        sleep 0.3
    done
) &
driver_pid=$!

arenas() { # 1 + the 64 MB-aligned anonymous reservations of 64 MB
    python3 - "$1" <<'EOF' 2>/dev/null || echo "?"
import sys
heap = 64 << 20
runs, start, end = 0, None, None
for line in open(f"/proc/{sys.argv[1]}/maps"):
    f = line.split()
    a, b = (int(x, 16) for x in f[0].split("-"))
    anon = len(f) < 6
    if anon and start is not None and a == end:
        end = b
    else:
        if start is not None and end - start == heap: runs += 1
        start, end = (a, b) if anon and a % heap == 0 else (None, None)
if start is not None and end - start == heap: runs += 1
print(1 + runs)
EOF
}

sample() { # minute
    local rss threads fds
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" | wc -l)
    rounds=0 errors=0
    [[ -f $scratch/count ]] && read -r rounds errors <"$scratch/count"
    printf '%6s %9s %5s %8s %7s %8s %7s\n' "$1" "$rss" "$fds" "$threads" "$(arenas "$pid")" "$rounds" "$errors"
    echo "$1 $rss" >>"$scratch/rss"
}

echo "soak: $minutes minutes, server pid $pid, port $port"
printf '%6s %9s %5s %8s %7s %8s %7s\n' minute "rss_kb" fds threads arenas rounds errors
sample 0
for m in $(seq "$minutes"); do
    while (($(date +%s) < started + m * 60)); do sleep 1; done
    kill -0 "$pid" 2>/dev/null || { echo "soak.sh: the server ended: $(cat "$err")" >&2; exit 1; }
    sample "$m"
done
wait "$driver_pid" || true
driver_pid=
read -r rounds errors <"$scratch/count"

awk -v limit="$limit_kb" -v drift="$drift_kb" -v errors="$errors" -v rounds="$rounds" '
    { rss[$1] = $2; last = $1; if ($2 > most) most = $2 }
    END {
        printf "most rss %d kB (goal under %d kB); rounds %d, errors %d\n", most, limit, rounds, errors
        bad = most >= limit || errors > 0 || rounds == 0
        if (last >= 6) {
            lo = hi = rss[5]
            for (m = 5; m <= last; ++m) { if (rss[m] < lo) lo = rss[m]; if (rss[m] > hi) hi = rss[m] }
            printf "minute 5 to %d: %d to %d kB, spread %d kB (goal within %d kB)\n", last, rss[5], rss[last], hi - lo, drift
            bad = bad || hi - lo > drift
        }
        print bad ? "soak: goal missed" : "soak: goal met"
        exit bad
    }' "$scratch/rss"
