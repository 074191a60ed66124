#!/usr/bin/env bash
# Builds the libFuzzer target with clang, ASan and UBSan, and runs it for a
# bounded number of inputs (argument 1, default 200000). The fuzzer ends
# with "Done N runs in S second(s)"; an input that makes it fail is written
# into MIKORDA_FUZZ_ARTIFACTS (default build-fuzz/artifacts/), never into the
# current directory. The corpus it grows is a scratch copy of fuzz/corpus/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-200000}
build=${MIKORDA_FUZZ_BUILD_DIR:-$top/build-fuzz}
artifacts=${MIKORDA_FUZZ_ARTIFACTS:-$build/artifacts/}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIKORDA_FUZZ=ON -DMIKORDA_TESTS=OFF -DMIKORDA_BENCH=OFF >/dev/null
ninja -C "$build" stream_fuzz
mkdir -p "$artifacts"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$top"/fuzz/corpus/* "$corpus"/ 2>/dev/null || true
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/stream_fuzz" -runs="$runs" -max_len=4096 -timeout=10 \
    -artifact_prefix="${artifacts%/}/" "$corpus"
# The disk image reader and writer of mikorda-disk, from its own seeds.
ninja -C "$build" rbf_fuzz
rbf_corpus=$(mktemp -d)
trap 'rm -rf "$corpus" "$rbf_corpus"' EXIT
cp "$top"/fuzz/rbf_corpus/* "$rbf_corpus"/ 2>/dev/null || true
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/rbf_fuzz" -runs="$runs" -max_len=70000 -timeout=10 \
    -artifact_prefix="${artifacts%/}/rbf-" "$rbf_corpus"
