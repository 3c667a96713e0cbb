#!/usr/bin/env bash
# Builds Qt for Windows (Core, Gui, Widgets, Test and the qwindows platform plugin) from Debian's
# own qt6-base source with mingw-w64, once: the result is cached outside the tree and reused.
#   TOLVANE_CACHE   cache folder (default ~/.cache/tolvane)
# Prints the Qt prefix on its last line. Needs the packages of setup-debian.sh --windows and a
# deb-src entry (setup-debian.sh --windows makes one from the machine's own apt source).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${TOLVANE_CACHE:-$HOME/.cache/tolvane}
qtver=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/+.*//; s/-.*//')
prefix=$cache/qt-win-$qtver
# Qt's CMake files remember the toolchain file's absolute path, so it lives beside the prefix,
# not in a source tree that may move.
toolchain=$cache/mingw-w64-x86_64.cmake

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$cache"
# One build at a time: a second run waits for the first and then uses its result, instead
# of deleting the work tree under it.
exec 9>"$cache/qt-win-$qtver.lock"
if ! flock -n 9; then
  echo "Waiting for another build of Qt for Windows in $cache" >&2
  flock 9
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
cp "$here/mingw-w64-x86_64.cmake" "$toolchain"
work=$cache/qt-win-build
rm -rf "$work" "$prefix"
mkdir -p "$work"
cd "$work"
jobs=$(nproc)
echo "Building Qt $qtver for Windows in $work (once; 16 to 26 minutes on 2 cores)" >&2
t0=$(date +%s)
apt-get source qt6-base >apt-source.log 2>&1 || { cat apt-source.log >&2; exit 1; }
# Wine's LGPL Wintab headers, unpacked only (nothing is installed).
apt-get download libwine-dev >/dev/null 2>&1
dpkg-deb -x libwine-dev_*.deb wine-dev
src=$(ls -d "$work"/qt6-base-*/ | head -1)
mkdir -p "$src/src/3rdparty/wintab"
cp wine-dev/usr/include/wine/wine/windows/wintab.h "$src/src/3rdparty/wintab/wine_wintab.h"
cp wine-dev/usr/include/wine/wine/windows/pktdef.h "$src/src/3rdparty/wintab/pktdef.h"
cp "$here/wintab.h" "$src/src/3rdparty/wintab/wintab.h"
mkdir -p build
cd build
"$src/configure" -prefix "$prefix" -release -shared \
  -xplatform win32-g++ -qt-host-path /usr \
  -nomake examples -nomake tests \
  -no-dbus -opengl no -no-feature-vulkan \
  -no-feature-sql -no-feature-network -no-feature-concurrent -no-feature-printsupport -no-feature-xml \
  -no-feature-androiddeployqt \
  -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-doubleconversion \
  -no-pkg-config -no-icu -no-zstd \
  -- -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >../configure.log 2>&1 ||
  { tail -40 ../configure.log >&2; exit 1; }
cmake --build . --parallel "$jobs" >../build.log 2>&1 || { tail -40 ../build.log >&2; exit 1; }
cmake --install . >../install.log 2>&1 || { tail -40 ../install.log >&2; exit 1; }
touch "$prefix/.complete"
cd "$cache"
rm -rf "$work"
echo "Qt for Windows built in $(($(date +%s) - t0)) s" >&2
echo "$prefix"
