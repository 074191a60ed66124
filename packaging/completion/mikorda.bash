# bash completion for mikorda-lpt, mikorda-pio, dragon-sim and mikorda-disk

_mikorda_server() {
    local cur prev
    # A link is one word with its colons (tcp:HOST:PORT); what bash takes as
    # the word being completed is the part after the last colon, so the
    # answers are trimmed to that.
    _init_completion -s -n : || return
    case "$prev" in
        --ui) COMPREPLY=($(compgen -W 'terminal window headless' -- "$cur")); return ;;
        --graphics) COMPREPLY=($(compgen -W 'auto sixel kitty symbols' -- "$cur")); return ;;
        --trace) _filedir; return ;;
        --drive|--com) return ;;
        --link)
            case "$cur" in
                lpt:*) local path=${cur#lpt:}; COMPREPLY=($(compgen -P lpt: -f -- "${path:-/dev/parport}")) ;;
                tty:*) local path=${cur#tty:}; COMPREPLY=($(compgen -P tty: -f -- "${path:-/dev/tty}")) ;;
                unix-listen:*|unix:*) return ;;
                *)
                    COMPREPLY=($(compgen -W 'lpt:/dev/parport0 io: io:raw io:devport
                        sim:tcp-listen:127.0.0.1:6809 tcp-listen: tcp: unix-listen: unix: tty: pty' \
                        -- "$cur"))
                    compopt -o nospace 2>/dev/null ;;
            esac
            __ltrim_colon_completions "$cur"
            return ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W '--link --ui --graphics --drive --com --no-commands --no-banner
            --trace --version --help' -- "$cur"))
    fi
}
complete -F _mikorda_server mikorda-lpt mikorda-pio

_dragon_sim() {
    local cur prev
    # --link tcp:HOST:PORT is one word, not five.
    _init_completion -s -n : || return
    case "$prev" in
        --link|--sector-size|--timeout|--connect-timeout|--block|--reply|--mode|--hold|--seconds|--drive|--lsn) return ;;
    esac
    local i command=""
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            --link|--sector-size|--timeout|--connect-timeout) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done
    if [[ -z "$command" ]]; then
        if [[ "$cur" == -* ]]; then
            COMPREPLY=($(compgen -W '--link --sector-size --timeout --connect-timeout --help' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'text packet read-sector write-sector expect-sector clock keys
                expect-keys query run emulation colours mode sleep draw script demo dir cd get put
                type mkdir rmdir del serial-config serial-open serial-write serial-read
                serial-read-line serial-close' -- "$cur"))
        fi
        return
    fi
    case "$command" in
        draw) COMPREPLY=($(compgen -W '--mode --hold' -- "$cur")) ;;
        demo) COMPREPLY=($(compgen -W '--fast --seconds --drive --lsn' -- "$cur")) ;;
        dir) [[ "$cur" == -* ]] && COMPREPLY=($(compgen -W '--all' -- "$cur")) ;;
        packet) [[ "$cur" == -* ]] && COMPREPLY=($(compgen -W '--reply=' -- "$cur")) && compopt -o nospace 2>/dev/null ;;
        get|put)
            if [[ "$cur" == -* ]]; then
                COMPREPLY=($(compgen -W '--block=' -- "$cur")) && compopt -o nospace 2>/dev/null
            else
                _filedir
            fi ;;
        *) _filedir ;;
    esac
}
complete -F _dragon_sim dragon-sim

_mikorda_disk() {
    local cur prev
    _init_completion || return
    local commands='create info ls get put mkdir rm mv attr check'
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    case "$prev" in
        --size|--name|--cluster) return ;;
        --sector-size) COMPREPLY=($(compgen -W '256 512' -- "$cur")); return ;;
    esac
    if [[ "$cur" == -* ]]; then
        local options='--sector-size --help'
        case "${words[1]}" in
            create) options+=' --size --name --cluster --force' ;;
            ls) options+=' -l -R' ;;
            get|put) options+=' --text -R' ;;
            rm) options+=' -R' ;;
            check) options+=' --repair' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # The image, and host files for get and put; paths inside the image are
    # the user's to type.
    _filedir
}
complete -F _mikorda_disk mikorda-disk
