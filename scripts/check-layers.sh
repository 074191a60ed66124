#!/usr/bin/env bash
# Checks the layering of src/: no file includes a header of a higher layer.
# Layers from the bottom:
#   platform/  link/  config/  core/  services/  display/  keyboard/  ui/  app/
# (link/ may include platform/, platform/ must not include link/). A file may
# include headers of its own layer and of any layer below it. A subfolder is
# in the layer of its top folder: link/port_io/ and link/stream/ are link/.
# rbf/ (the OS-9 disk images of mikorda-disk) sits on platform/ alone: it may
# include platform/ and itself, and no layer includes it.
#
# The few includes that break the rule on purpose are listed, each with its
# reason, in scripts/layer-exceptions.txt, one "FILE HEADER" per line: FILE is
# the including file below src/ (or * for any file), HEADER the included one.
#
#   scripts/check-layers.sh [SRC_DIR [EXCEPTIONS_FILE]]
#
# Prints every offending include as FILE:LINE and exits 1 if there is one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$top/src}
exceptions=${2:-$top/scripts/layer-exceptions.txt}
src=$(cd "$src" && pwd)

layers=(platform link config core services display keyboard ui app)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
rank[rbf]=${rank[platform]}

declare -A allowed used
if [ -f "$exceptions" ]; then
    n=0
    while IFS= read -r line || [ -n "$line" ]; do
        n=$((n + 1))
        line=${line%%#*}
        read -r -a words <<<"$line" || true
        [ ${#words[@]} -eq 0 ] && continue
        if [ ${#words[@]} -ne 2 ]; then
            echo "$exceptions:$n: expected \"FILE HEADER\"" >&2
            exit 2
        fi
        allowed["${words[0]} ${words[1]}"]=$n
    done <"$exceptions"
fi

# The layer of a path below src/: its first folder, if that is a layer.
layer_of() {
    local first=${1%%/*}
    [ "$first" != "$1" ] && [ -n "${rank[$first]+x}" ] && echo "$first"
    return 0
}

faults=0
files=0
while IFS= read -r -d '' path; do
    files=$((files + 1))
    file=${path#"$src"/}
    from=$(layer_of "$file")
    if [ -z "$from" ]; then
        echo "src/$file: not in a layer folder (${layers[*]} rbf)"
        faults=$((faults + 1))
        continue
    fi
    dir=$(dirname "$path")
    while IFS=: read -r lineno text; do
        [ -z "$lineno" ] && continue
        inc=${text#*\"}
        inc=${inc%%\"*}
        # Found as the compiler would: beside the including file, else below src/.
        header=$inc
        if [ -e "$dir/$inc" ]; then
            header=$(realpath -m --relative-to="$src" "$dir/$inc")
        fi
        to=$(layer_of "$header")
        [ -z "$to" ] && continue
        if [ "$to" = rbf ] && [ "$from" != rbf ]; then
            echo "src/$file:$lineno: $from/ includes $header; only mikorda-disk uses rbf/"
            faults=$((faults + 1))
            continue
        fi
        [ "${rank[$to]}" -le "${rank[$from]}" ] && continue
        if [ -n "${allowed["$file $header"]+x}" ]; then
            used["$file $header"]=1
            continue
        fi
        if [ -n "${allowed["* $header"]+x}" ]; then
            used["* $header"]=1
            continue
        fi
        echo "src/$file:$lineno: $from/ includes $header, from the higher layer $to/"
        faults=$((faults + 1))
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$path" || true)
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | sort -z)

if [ "$files" -eq 0 ]; then
    echo "no sources found under $src"
    exit 1
fi
for entry in "${!allowed[@]}"; do
    [ -n "${used[$entry]+x}" ] ||
        echo "note: $exceptions:${allowed[$entry]}: \"$entry\" is no longer needed" >&2
done
if [ "$faults" -gt 0 ]; then
    echo "$faults include(s) break the layering (layers from the bottom: ${layers[*]})"
    exit 1
fi
echo "layering clean: $files files"
