#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs
# every test (the layer-rule check among them), then a bounded run of the fuzz
# target under AddressSanitizer and UBSan. A formatting fault fails the run
# at the end, after the build and the tests have had their say.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
format_clean=1
"$top/scripts/check-format.sh" || format_clean=0
build=${MIKORDA_BUILD_DIR:-$top/build}
"$top/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
"$top/scripts/fuzz.sh" "${MIKORDA_FUZZ_RUNS:-200000}"
if [ "$format_clean" -eq 0 ]; then
    echo "FAILED: sources not clang-format clean (listed at the start; scripts/check-format.sh)"
    exit 1
fi
