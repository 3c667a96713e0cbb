#!/usr/bin/env bash
# Cross-builds Tolvane and its tests for 64-bit Windows with mingw-w64 and writes
# dist/tolvane-<version>-win64.zip: tolvane.exe with the Qt and compiler DLLs it needs and
# a short README; nothing else is to be installed on the Windows PC.
#   TOLVANE_WIN_BUILD_DIR  build folder (default build-win beside the sources)
#   TOLVANE_CACHE          where Qt and Lua for Windows are built once and kept (default ~/.cache/tolvane)
# Needs the packages of tools/setup-debian.sh --windows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TOLVANE_WIN_BUILD_DIR:-$top/build-win}

qt=$("$here/build-qt.sh" | tail -1)
lua=$("$here/build-lua.sh" | tail -1)
# The toolchain file Qt was built with, at the path its CMake files remember.
toolchain=$(dirname "$qt")/mingw-w64-x86_64.cmake
# The exe's icon is the one the windows show, drawn by the program's own code: a small tool
# of the native build writes it as an .ico.
native=${TOLVANE_BUILD_DIR:-$top/build}
[ -f "$native/CMakeCache.txt" ] ||
  cmake -S "$top" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_WERROR=ON >&2
cmake --build "$native" --target tolvane-programicon >&2
mkdir -p "$build"
QT_QPA_PLATFORM=offscreen "$native/tools/icons/tolvane-programicon" "$build/tolvane.ico" 2>/dev/null

type=()
[ -f "$build/CMakeCache.txt" ] || type=(-DCMAKE_BUILD_TYPE=Release)
"$qt/bin/qt-cmake" -S "$top" -B "$build" -G Ninja "${type[@]}" -DTOLVANE_WERROR=ON \
  -DQT_WIN_PREFIX="$qt" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
  -DTOLVANE_WINDOWS_ICON="$build/tolvane.ico" -DTOLVANE_LUA_DIR="$lua" >&2
cmake --build "$build" -j"$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=tolvane-$version-win64
stage=$top/dist/$name
rm -rf "$stage" "$top/dist/$name.zip"
mkdir -p "$stage/platforms" "$stage/styles"
cp "$build/src/app/tolvane.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage/tolvane.exe"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt/bin/$dll.dll" "$stage/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
# The native look of Windows 10/11 controls.
[ -f "$qt/plugins/styles/qwindowsvistastyle.dll" ] && cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
gccdir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do cp "$gccdir/$dll" "$stage/"; done
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
sed "s/@VERSION@/$version/" "$here/README-Windows.txt" | sed 's/$/\r/' >"$stage/README.txt"
(cd "$top/dist" && rm -f "$name.zip" && zip -qr9 "$name.zip" "$name")
echo "$top/dist/$name.zip"
