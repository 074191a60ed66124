#!/usr/bin/env bash
# Installed programs on their own, as a user meets them: no source tree, a
# fresh home, run from an unrelated directory. mikorda-lpt answers --version,
# serves a headless query over a Unix socket, installs the shipped help into
# the new user directory, and ends cleanly on SIGTERM.
#   tests/installed_run_check.sh BIN_DIR RUN_DIR
set -euo pipefail
bin=$1
run_dir=$2
fail() {
    echo "installed_run_check: $*" >&2
    [ -s "$run_dir/server.err" ] && sed 's/^/  server: /' "$run_dir/server.err" >&2
    exit 1
}
rm -rf "$run_dir"
mkdir -p "$run_dir/home"
cd "$run_dir"
export HOME=$run_dir/home
unset MIKORDA DISPLAY WAYLAND_DISPLAY TMUX STY
"$bin/mikorda-lpt" --version | grep -q '^mikorda-lpt ' || fail "mikorda-lpt --version"
socket=$run_dir/dragon.sock
"$bin/mikorda-lpt" --ui=headless --no-banner --link="unix-listen:$socket" \
    </dev/null >/dev/null 2>"$run_dir/server.err" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
reply=$("$bin/dragon-sim" --connect-timeout 60 --timeout 60 --link="unix:$socket" query) ||
    fail "no reply to the query"
[ "$reply" = "01 01" ] || fail "query answered '$reply'"
kill -TERM $server
wait $server || fail "the server did not end cleanly on SIGTERM"
trap - EXIT
[ -s "$HOME/mi_korda/mkordhlp.txt" ] || fail "the shipped help was not installed into the user directory"
