#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then a
# bounded run of the fuzz target under AddressSanitizer and UBSan.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build=${MIKORDA_BUILD_DIR:-$top/build}
"$top/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
"$top/scripts/fuzz.sh" "${MIKORDA_FUZZ_RUNS:-200000}"
