#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the checks and the
# benchmarks need, but only those that are missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libncurses-dev libcli11-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
          tmux clang clang-format libclang-rt-14-dev zlib1g-dev console-data
          libchafa-dev libglib2.0-dev libsdl2-dev libsystemd-dev libx11-dev xvfb x11-apps
          hershey-fonts-data xterm kitty fonts-dejavu-core xdotool x11-utils strace
          scdoc dpkg-dev file man-db lintian bash-completion)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
