#!/usr/bin/env bash
# Installs what building and running Tolvane needs on Debian 12 (needs root or sudo).
#   --tests    also what its tests need
#   --windows  also what the Windows cross-build and its tests under Wine need, and a
#              deb-src entry (Qt for Windows is built from Debian's qt6-base source)
#   --qemu     also what the test guest with real serial drivers needs (tools/qemu)
# Options combine.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libvulkan-dev
          libxkbcommon-dev libxcb-xkb-dev liblua5.4-dev libbenchmark-dev fonts-liberation libtelnet-dev libudev-dev)
# --tests: also what the test command needs beyond the build (the fuzzers' compiler, the
# package checks, ctags for the Windows name check, ser2net for the network port tests).
windows=0
for arg in "$@"; do
  case $arg in
  --tests) packages+=(clang-14 libclang-rt-14-dev lintian appstream desktop-file-utils dpkg-dev file universal-ctags
                      ser2net) ;;
  --windows)
    windows=1
    packages+=(g++-mingw-w64-x86-64-posix dpkg-dev xz-utils zip unzip wine wine64 xvfb openbox xdotool
               x11-utils x11-apps imagemagick socat)
    ;;
  --qemu) packages+=(qemu-system-x86 mmdebstrap e2fsprogs cpio xz-utils libc6-dev python3) ;;
  *) echo "usage: $0 [--tests] [--windows] [--qemu]" >&2; exit 2 ;;
  esac
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# apt-get source needs a deb-src entry: made from the machine's own apt source, so no
# package server is named here.
if [ "$windows" = 1 ]; then
  src=/etc/apt/sources.list.d/tolvane-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    [ -f /etc/apt/sources.list.d/debian.sources ] ||
      { echo "No deb-src entry and no /etc/apt/sources.list.d/debian.sources to make one from." >&2; exit 1; }
    command -v sudo >/dev/null || [ -z "$sudo" ] || { echo "Adding $src needs root." >&2; exit 1; }
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$src" >/dev/null
    $sudo apt-get update -qq
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ -n "$sudo" ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root: run this as root or install sudo." >&2; exit 1; }
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
