#!/usr/bin/env bash
# Checks that every tracked C++ source is clang-format clean under the
# repository's .clang-format. Prints the files that are not and exits 1;
# `clang-format -i FILE` fixes one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if ! command -v clang-format >/dev/null; then
    echo "clang-format is not installed (scripts/install-deps.sh installs it)"
    exit 2
fi
mapfile -t unclean < <(git ls-files -z '*.cpp' '*.hpp' |
    xargs -0 -r -n 1 -P "$(nproc)" sh -c \
        '[ ! -e "$1" ] || clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' check |
    sort)
if [ ${#unclean[@]} -gt 0 ]; then
    echo "Not clang-format clean (fix with clang-format -i FILE):"
    printf '    %s\n' "${unclean[@]}"
    exit 1
fi
echo "clang-format clean"
