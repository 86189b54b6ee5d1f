#!/usr/bin/env bash
# Installs, when missing, everything the build, the program and the tests need
# on a Debian machine. Quiet when all is there.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev \
           libssl-dev zlib1g-dev pkg-config libgcrypt20-dev libgpg-error-dev \
           libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev \
           g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
           wine wine64 xvfb xdotool x11-utils imagemagick x11vnc trayer \
           e2fsprogs zip unzip file python3; do
  have_pkg "$pkg" || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0

echo "Installing: ${need[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q </dev/null
$SUDO apt-get install -y -q --no-install-recommends "${need[@]}" </dev/null
