#!/usr/bin/env bash
# Builds the Debian package into build-package/package/ (or
# $MIKORDA_PACKAGE_DIR/package/) and checks it with lintian; prints the
# package's path on the last line. It installs nothing onto this machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${MIKORDA_PACKAGE_DIR:-$top/build-package}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DMIKORDA_TESTS=OFF -DMIKORDA_BENCH=OFF >/dev/null
log="$build/package-build.log"
ninja -C "$build" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >"$log" 2>&1) || { cat "$log" >&2; exit 1; }
deb=$(ls "$build"/package/mikorda_*.deb)
if command -v lintian >/dev/null; then
    # Errors fail the package; warnings are shown.
    lintian --fail-on error --suppress-tags-from-file "$top/packaging/lintian-overrides.txt" \
        "$deb" >&2
fi
echo "$deb"
