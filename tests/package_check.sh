#!/usr/bin/env bash
# The Debian package, checked from outside: scripts/package.sh builds it (and
# fails on a lintian error), dpkg -x unpacks it into a scratch root (nothing
# is installed onto this machine), and the unpacked programs answer
# --version and serve a headless query.
#   tests/package_check.sh SCRATCH_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$1
fail() {
    echo "package_check: $*" >&2
    [ -n "${run_dir:-}" ] && [ -s "$run_dir/server.err" ] && sed 's/^/  server: /' "$run_dir/server.err" >&2
    exit 1
}
mkdir -p "$scratch"
deb=$(MIKORDA_PACKAGE_DIR="$scratch/build" "$top/scripts/package.sh" | tail -n 1)
[ -f "$deb" ] || fail "no package built"
depends=$(dpkg-deb -f "$deb" Depends)
for d in console-data hershey-fonts-data libncursesw6 libsdl2 libchafa0; do
    grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
root=$scratch/root
rm -rf "$root"
dpkg -x "$deb" "$root"
for f in usr/bin/mikorda-lpt usr/bin/mikorda-pio usr/bin/dragon-sim usr/bin/mikorda-disk \
    usr/share/man/man1/mikorda-lpt.1.gz usr/share/man/man1/mikorda-disk.1.gz \
    usr/share/doc/mikorda/copyright usr/share/mikorda/mkordhlp.txt \
    usr/share/bash-completion/completions/mikorda-lpt; do
    [ -e "$root/$f" ] || fail "$f is not in the package"
done
grep -q '^ExecStart=/usr/bin/mikorda-lpt ' "$root/usr/lib/systemd/system/mikorda@.service" ||
    fail "the packaged unit does not start /usr/bin/mikorda-lpt"
run_dir=$scratch/run
rm -rf "$run_dir"
mkdir -p "$run_dir/home"
cd "$run_dir"
export HOME=$run_dir/home
unset MIKORDA DISPLAY WAYLAND_DISPLAY TMUX STY
"$root/usr/bin/mikorda-lpt" --version | grep -q '^mikorda-lpt ' || fail "mikorda-lpt --version"
socket=$run_dir/dragon.sock
"$root/usr/bin/mikorda-lpt" --ui=headless --no-banner --link="unix-listen:$socket" \
    </dev/null >/dev/null 2>"$run_dir/server.err" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
reply=$("$root/usr/bin/dragon-sim" --connect-timeout 60 --timeout 60 --link="unix:$socket" query) || fail "no reply to the query"
[ "$reply" = "01 01" ] || fail "query answered '$reply'"
kill -TERM $server
wait $server || fail "the packaged server did not end cleanly on SIGTERM"
trap - EXIT
echo "package_check: ok ($(basename "$deb"))"
