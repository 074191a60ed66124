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
# split_words LINE: COMP_WORDS as bash makes them for completion: words end
# at blanks and at the characters of COMP_WORDBREAKS (: = and the like), a
# run of which is a word of its own (tcp:1:2 is five words, --link=x three);
# a line that ends in a blank has an empty word last.
split_words() {
    local line=$1 word="" kind="" c i
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ "$c" == [[:blank:]] ]]; then
            [ -n "$word" ] && COMP_WORDS+=("$word")
            word="" kind=""
            continue
        fi
        local k=text
        [[ "$COMP_WORDBREAKS" == *"$c"* ]] && k=break
        if [ -n "$word" ] && [ "$k" != "$kind" ]; then
            COMP_WORDS+=("$word")
            word=""
        fi
        word+=$c kind=$k
    done
    [ -n "$word" ] && COMP_WORDS+=("$word")
    [[ "$line" == *[[:blank:]] ]] && COMP_WORDS+=("")
}
# complete LINE: what the program's function offers for the last word.
complete_line() {
    local line=$1
    split_words "$line"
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
expect "mikorda-lpt --link=" "tcp-listen:"
# Past a colon bash completes the part after it, and the answers fit that.
expect "mikorda-lpt --link=tty:/dev/tt" "/dev/tty"
expect "mikorda-lpt --link sim:tcp" "tcp-listen:127.0.0.1:6809"
expect "dragon-sim " "read-sector"
expect "dragon-sim --link tcp:127.0.0.1:6809 dr" "draw"
expect "dragon-sim --link=tcp:127.0.0.1:6809 cl" "clock"
expect "dragon-sim draw --" "--hold"
expect "dragon-sim dir --" "--all"
expect "dragon-sim get --" "--block="
expect "mikorda-disk " "check"
expect "mikorda-disk create img --" "--size"
expect "mikorda-disk ls img -" "-R"
echo "completion_check: ok"
