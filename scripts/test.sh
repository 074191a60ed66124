#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs
# every test (the layer-rule check among them), then a bounded run of the fuzz
# target under AddressSanitizer and UBSan (MIKORDA_FUZZ_RUNS inputs, default
# 200000).
#
# The build's progress shows as it goes. The tests' and the fuzzer's own
# lines go into log files (MIKORDA_TEST_LOGS, default build/test-logs/);
# what failed is shown from them. Every step runs, whatever an earlier one
# found, once the build has succeeded, and the last line sums it all up: the
# tests passed (as ctest counted them), the fuzz runs made (as the fuzzer
# counted them), each step's time, and where the logs are. The exit status
# is 0 only when everything passed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${MIKORDA_BUILD_DIR:-$top/build}
logs=${MIKORDA_TEST_LOGS:-$build/test-logs}
runs=${MIKORDA_FUZZ_RUNS:-200000}
test_log="$logs/ctest.log"
fuzz_log="$logs/fuzz.log"

# Each step's name and time, in order, for the summary.
times=()
failed=()
step_start=0
now() { echo "${EPOCHREALTIME/[,]/.}"; }
begin() {
    step_start=$(now)
    echo "== $1"
}
end() {
    times+=("$1 $(awk -v a="$step_start" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }')")
}
# Paths in the summary relative to the source tree where they are inside it.
shown() {
    case "$1" in
    "$top"/*) echo "${1#"$top"/}" ;;
    *) echo "$1" ;;
    esac
}
join() {
    local sep=$1 out=$2
    shift 2
    for part in "$@"; do out+="$sep$part"; done
    echo "$out"
}
summary() {
    local verdict=PASSED
    [ ${#failed[@]} -gt 0 ] && verdict=FAILED
    echo "test.sh: $verdict: $(join '; ' "${results[@]}") (took: $(join ', ' "${times[@]}"))"
}
results=()

begin "installing what is missing"
if ! "$top/scripts/install-deps.sh"; then
    end install
    failed+=(install)
    results+=("the missing Debian packages could not be installed (above)")
    summary
    exit 1
fi
end install

begin "checking the formatting"
format_clean=1
"$top/scripts/check-format.sh" || format_clean=0
end format

begin "building into $(shown "$build")"
if ! "$top/scripts/build.sh"; then
    end build
    failed+=(build)
    results+=("the build failed (above); no tests run")
    [ "$format_clean" -eq 0 ] && results+=("sources not clang-format clean (listed above)")
    summary
    exit 1
fi
end build

mkdir -p "$logs"

begin "running the tests (log: $(shown "$test_log"))"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 >"$test_log" 2>&1
ctest_status=$?
end tests
# ctest's own count: "N% tests passed, F tests failed out of T". It counts
# skipped tests among the passed ones; they are listed with "(Skipped)".
count_line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$test_log" | tail -1)
if [ -n "$count_line" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$count_line")
    failures=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$count_line")
    skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .* \((Skipped|Disabled)\)$' "$test_log")
    passed=$((total - failures - skipped))
    text="$passed of $total tests passed"
    [ "$skipped" -gt 0 ] && text+=", $skipped skipped"
    if [ "$failures" -gt 0 ] || [ "$ctest_status" -ne 0 ]; then
        failed+=(tests)
        text+=", $failures failed"
        # What each failed test printed (ctest's --output-on-failure), then
        # the list of them.
        echo "-- what the failed tests printed:"
        awk '/\*\*\*(Failed|Timeout|Exception|Not Run)/ { show = 1; print; next }
             /^ *Start +[0-9]+:/ || /^ *[0-9]+\/[0-9]+ Test +#/ { show = 0 }
             show { print }' "$test_log"
        sed -n '/^The following tests FAILED:/,$p' "$test_log" | grep -vE '^(Errors while running CTest|Output from these tests|Use "--rerun-failed)'
    fi
    results+=("$text")
else
    failed+=(tests)
    echo "-- ctest gave no count; its last lines:"
    tail -20 "$test_log"
    results+=("the tests did not run (ctest exit status $ctest_status; $(shown "$test_log"))")
fi

begin "fuzzing: $runs inputs to each target under ASan and UBSan (log: $(shown "$fuzz_log"))"
MIKORDA_FUZZ_ARTIFACTS="$logs/" "$top/scripts/fuzz.sh" "$runs" >"$fuzz_log" 2>&1
fuzz_status=$?
end fuzz
# Each fuzzer's own count: "Done N runs in S second(s)" when it finished
# (the stream reader's, then the disk images'); when one stopped at a fault,
# its last status line "#N ..." says how far it had come.
done_counts=$(sed -nE 's/^Done ([0-9]+) runs in .*/\1/p' "$fuzz_log")
done_targets=$(grep -c . <<<"$done_counts" || true)
done_runs=$(awk '{ s += $1 } END { if (NR) print s }' <<<"$done_counts")
if [ "$fuzz_status" -eq 0 ] && [ -n "$done_runs" ]; then
    results+=("$done_runs fuzz runs in $done_targets targets without a fault")
else
    failed+=(fuzz)
    reached=$(sed -nE 's/^#([0-9]+)[[:space:]].*/\1/p' "$fuzz_log" | tail -1)
    artifact=$(sed -nE 's/.*Test unit written to (.*)$/\1/p' "$fuzz_log" | tail -1)
    echo "-- the fuzzer's last lines:"
    tail -40 "$fuzz_log"
    if [ -n "$artifact" ]; then
        results+=("the fuzzer found a fault after ${reached:-0} runs (input: $(shown "$artifact"))")
    else
        results+=("the fuzz run failed after ${reached:-0} runs (exit status $fuzz_status)")
    fi
fi

if [ "$format_clean" -eq 0 ]; then
    failed+=(format)
    results+=("sources not clang-format clean (listed at the start; scripts/check-format.sh)")
fi
results+=("logs: $(shown "$test_log"), $(shown "$fuzz_log")")
summary
[ ${#failed[@]} -eq 0 ]
