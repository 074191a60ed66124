#!/usr/bin/env bash
# What `cmake --install` gives, checked from outside: the programs, their
# data, manual pages and unit under a prefix and under DESTDIR; the installed
# programs run from an unrelated directory with a fresh home; every manual
# page renders without a warning or markup left as text and names every
# option of its program's --help; the service unit verifies where systemd
# is present, and with the example's settings, as the unit hands them over,
# the server looks for its configuration where the example says.
#   tests/install_check.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "install_check: $*" >&2; exit 1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
DESTDIR=$scratch/destdir cmake --install "$build" --prefix /opt/mikorda >/dev/null
programs=(mikorda-lpt mikorda-pio dragon-sim)
[ -x "$build/mikorda-disk" ] && programs+=(mikorda-disk)
for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p not installed under the prefix"
    [ -x "$scratch/destdir/opt/mikorda/bin/$p" ] || fail "bin/$p not installed under DESTDIR"
    [ -f "$prefix/share/man/man1/$p.1.gz" ] || fail "man page $p.1 not installed"
    [ -e "$prefix/share/bash-completion/completions/$p" ] || fail "no bash completion for $p"
done
for f in mkordhlp.txt mkordhlp.ndx s_save.txt vt100.kmp dragon.kmp; do
    [ -s "$prefix/share/mikorda/$f" ] || fail "share/mikorda/$f not installed"
done
for f in README.md copyright changelog.gz changelog.Debian.gz examples/example.conf; do
    [ -s "$prefix/share/doc/mikorda/$f" ] || fail "share/doc/mikorda/$f not installed"
done
unit=$prefix/lib/systemd/system/mikorda@.service
[ -f "$unit" ] || fail "mikorda@.service not installed"
grep -q "^ExecStart=$prefix/bin/mikorda-lpt --ui=headless --no-banner" "$unit" ||
    fail "the unit does not start the installed server"

# The installed completion completes options and values.
"$(dirname "$0")/completion_check.sh" "$prefix/share/bash-completion/completions/mikorda-lpt" >/dev/null ||
    fail "bash completion"

# The installed programs on their own: no source tree, a fresh home.
"$(dirname "$0")/installed_run_check.sh" "$prefix/bin" "$scratch/elsewhere" ||
    fail "the installed programs do not run on their own"

# Manual pages: rendered without warnings, every option of --help named.
for p in "${programs[@]}"; do
    page=$build/man/$p.1
    warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "man $p: $warnings"
    text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
    # scdoc leaves _X_ inside a word as it stands (COM_N_): markup shown as text.
    leftover=$(grep -oE '[[:alnum:]]_[[:alnum:]]+_([^[:alnum:]_]|$)' <<<"$text" || true)
    [ -z "$leftover" ] || fail "man $p shows its markup: $leftover"
    for option in $("$prefix/bin/$p" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        grep -qF -- "$option" <<<"$text" || fail "man $p does not describe $option"
    done
done

# The unit, where systemd can check it (its ExecStart must exist).
if command -v systemd-analyze >/dev/null; then
    out=$(MANPATH=$prefix/share/man: SYSTEMD_LOG_LEVEL=warning systemd-analyze verify "$unit" 2>&1 | grep -v "^$" || true)
    [ -z "$out" ] || fail "systemd-analyze verify: $out"
fi
# The service's settings as systemd hands them to the server: the example's
# assignments, less those the unit's UnsetEnvironment= takes away. With
# them the server looks for mikorda3.cfg where the example says: an empty
# MIKORDA= is the default places (the user directory mi_korda/ among them).
state=$scratch/service
mkdir -p "$state"
service_env=()
while IFS= read -r line; do
    [[ "$line" =~ ^[A-Z_]+= ]] && service_env+=("$line")
done <"$prefix/share/doc/mikorda/examples/example.conf"
for gone in $(sed -n 's/^UnsetEnvironment=//p' "$unit"); do
    for i in "${!service_env[@]}"; do
        if [ "${service_env[i]}" = "$gone" ] || [ "${service_env[i]%%=*}" = "$gone" ]; then
            unset 'service_env[i]'
        fi
    done
done
(cd "$state" && exec env -i HOME="$state" PATH=/usr/bin:/bin "${service_env[@]}" \
    "$prefix/bin/mikorda-lpt" --ui=headless --link="unix-listen:$state/link" \
    </dev/null >/dev/null 2>"$state/server.err") &
service=$!
"$prefix/bin/dragon-sim" --connect-timeout 60 --link="unix:$state/link" query >/dev/null ||
    { kill $service; fail "the service's server does not answer"; }
kill -TERM $service
wait $service || true
grep -qF "$state/mi_korda/mikorda3.cfg" "$state/server.err" ||
    fail "with the example's settings mikorda3.cfg is not looked for in mi_korda/: $(cat "$state/server.err")"

echo "install_check: ok"
