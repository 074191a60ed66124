#!/usr/bin/env bash
# The Debian package, checked from outside: scripts/package.sh builds it (and
# fails on a lintian error), dpkg -x unpacks it into a scratch root (nothing
# is installed onto this machine), and the unpacked programs answer
# --version and serve a headless query.
#   tests/package_check.sh SCRATCH_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$1
fail() { echo "package_check: $*" >&2; exit 1; }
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
"$top/tests/installed_run_check.sh" "$root/usr/bin" "$scratch/run" ||
    fail "the unpacked programs do not run on their own"
echo "package_check: ok ($(basename "$deb"))"
