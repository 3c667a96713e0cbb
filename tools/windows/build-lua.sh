#!/usr/bin/env bash
# Builds Lua 5.4 for Windows (a static library and its headers) from Debian's own lua5.4
# source with mingw-w64, once: the result is cached outside the tree and reused. Several
# builds may ask at the same time; a lock lets one build it and the others wait.
#   TOLVANE_CACHE   cache folder (default ~/.cache/tolvane)
# Prints the Lua prefix on its last line. Needs the packages of setup-debian.sh --windows and a
# deb-src entry (setup-debian.sh --windows makes one from the machine's own apt source).
set -euo pipefail
cache=${TOLVANE_CACHE:-$HOME/.cache/tolvane}
luaver=$(apt-cache show --no-all-versions liblua5.4-dev 2>/dev/null | sed -n 's/^Version: //p' | head -1 |
  sed 's/+.*//; s/-.*//')
[ -n "$luaver" ] || { echo "liblua5.4-dev is not known to apt" >&2; exit 1; }
prefix=$cache/lua-win-$luaver

mkdir -p "$cache"
exec 9>"$cache/lua-win.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
work=$cache/lua-win-build
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/include" "$prefix/lib"
cd "$work"
apt-get source lua5.4 >apt-source.log 2>&1 || { cat apt-source.log >&2; exit 1; }
src=$(ls -d "$work"/lua5.4-*/src | head -1)
# The library only: the interpreter and the compiler (lua.c, luac.c) are not wanted.
objs=()
for c in "$src"/*.c; do
  case $(basename "$c") in lua.c | luac.c) continue ;; esac
  o=$work/$(basename "$c" .c).o
  x86_64-w64-mingw32-gcc-posix -std=gnu99 -O2 -Wall -DLUA_COMPAT_5_3 -c "$c" -o "$o"
  objs+=("$o")
done
x86_64-w64-mingw32-ar rcs "$prefix/lib/liblua5.4.a" "${objs[@]}"
cp "$src"/lua.h "$src"/luaconf.h "$src"/lualib.h "$src"/lauxlib.h "$src"/lua.hpp "$prefix/include/"
touch "$prefix/.complete"
cd "$cache"
rm -rf "$work"
echo "$prefix"
