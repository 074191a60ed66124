#!/usr/bin/env bash
# The bash completion as a user meets it: the installed file, loaded by
# bash-completion, completes each program's options and values.
#   tests/completion_check.sh COMPLETION_FILE
set -uo pipefail
file=$1
fail() { echo "completion_check: $*" >&2; exit 1; }
[ -f /usr/share/bash-completion/bash_completion ] || { echo "completion_check: no bash-completion"; exit 0; }
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$file"
# complete LINE: what the program's function offers for the last word.
complete_line() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    [[ "$line" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed -nE 's/.*-F ([^ ]+) .*/\1/p')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
}
expect() {
    local line=$1 want=$2
    complete_line "$line" | grep -qxF -- "$want" || fail "'$line' does not offer '$want' (got: $(complete_line "$line" | tr '\n' ' '))"
}
expect "mikorda-lpt --" "--link"
expect "mikorda-lpt --" "--graphics"
expect "mikorda-pio --ui " "headless"
expect "mikorda-lpt --graphics " "sixel"
expect "mikorda-lpt --link " "tcp-listen:"
expect "mikorda-lpt --link " "pty"
expect "dragon-sim " "read-sector"
expect "dragon-sim --link tcp:127.0.0.1:6809 dr" "draw"
expect "dragon-sim draw --" "--hold"
expect "mikorda-disk " "check"
expect "mikorda-disk create img --" "--size"
expect "mikorda-disk ls img -" "-R"
echo "completion_check: ok"
