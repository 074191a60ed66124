#!/usr/bin/env bash
# Speed of mikorda-disk's put and get of a 16 MB file against cp of the same
# file on the same disk, side by side in one run: each is run several times
# in turn and the median time counts. Prints MB/s for each and the ratios;
# the goal is put and get at least half as fast as cp (ratio >= 0.50).
#
# put and get make their writes durable (put syncs the image at each step of
# its write order; get renames a complete file into place), cp does not: the
# same run also times `cp` followed by `sync FILE`, for the durable figure.
#
# Usage: bench/disk_copy_bench.sh [MIKORDA_DISK_BINARY] [DIRECTORY] [RUNS]
# DIRECTORY is where the files go (default: a new one under $TMPDIR).
# Exits 1 if a ratio is under the goal.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build/mikorda-disk}
runs=${3:-7}
[[ -x $bin ]] || { echo "disk_copy_bench.sh: no mikorda-disk at $bin" >&2; exit 2; }
if [[ -n ${2:-} ]]; then
    work=$(mktemp -d "$2/disk-copy-bench.XXXXXX")
else
    work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
size_mb=16
head -c $((size_mb << 20)) /dev/urandom >"$work/source"
"$bin" create "$work/image" --size 40M >/dev/null

now_ns() { date +%s%N; }
# Runs "$@" once and prints the nanoseconds it took.
timed() {
    local start end
    start=$(now_ns)
    "$@" >/dev/null
    end=$(now_ns)
    echo $((end - start))
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
cp_synced() { cp "$1" "$2" && sync "$2"; }

declare -a t_cp t_cp_sync t_put t_get
for ((i = 0; i < runs; i++)); do
    rm -f "$work/copy" "$work/back"
    t_cp+=("$(timed cp "$work/source" "$work/copy")")
    rm -f "$work/copy"
    t_cp_sync+=("$(timed cp_synced "$work/source" "$work/copy")")
    "$bin" rm "$work/image" /FILE 2>/dev/null || true
    t_put+=("$(timed "$bin" put "$work/image" "$work/source" /FILE)")
    t_get+=("$(timed "$bin" get "$work/image" /FILE "$work/back")")
done
cmp -s "$work/source" "$work/back" || { echo "disk_copy_bench.sh: the copy differs" >&2; exit 1; }

cp_ns=$(printf '%s\n' "${t_cp[@]}" | median)
cp_sync_ns=$(printf '%s\n' "${t_cp_sync[@]}" | median)
put_ns=$(printf '%s\n' "${t_put[@]}" | median)
get_ns=$(printf '%s\n' "${t_get[@]}" | median)
rate() { awk -v mb="$size_mb" -v ns="$1" 'BEGIN { printf "%8.1f MB/s", mb / (ns / 1e9) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "16 MB file, median of $runs runs, in $work's file system"
echo "  cp             $(rate "$cp_ns")"
echo "  cp + sync      $(rate "$cp_sync_ns")"
echo "  mikorda-disk put $(rate "$put_ns")   ratio to cp $(ratio "$cp_ns" "$put_ns"), to cp + sync $(ratio "$cp_sync_ns" "$put_ns")"
echo "  mikorda-disk get $(rate "$get_ns")   ratio to cp $(ratio "$cp_ns" "$get_ns")"
status=0
for ns in "$put_ns" "$get_ns"; do
    awk -v a="$cp_ns" -v b="$ns" 'BEGIN { exit !(a / b >= 0.5) }' || status=1
done
[[ $status -eq 0 ]] && echo "goal met: put and get at least half as fast as cp" ||
    echo "goal missed: put or get slower than half of cp"
exit $status
