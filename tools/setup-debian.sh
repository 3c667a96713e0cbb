#!/usr/bin/env bash
# Installs what building and running Tolvane needs on Debian 12 (needs root or sudo);
# with --tests also what its tests need.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libvulkan-dev
          libxkbcommon-dev libbenchmark-dev fonts-liberation)
# --tests: also what the test command needs beyond the build (the fuzzers' compiler).
[ "${1:-}" = "--tests" ] && packages+=(clang-14 libclang-rt-14-dev lintian appstream desktop-file-utils dpkg-dev file)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root: run this as root or install sudo." >&2; exit 1; }
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
