#!/usr/bin/env bash
# Fails when a name the program defines (in src/ and tests/, which are also built for
# Windows) is a macro of mingw-w64's <windows.h>. The preprocessor ignores scopes: where that
# header is seen after ours, it silently rewrites our name (Dcb::NOPARITY as well); where it
# comes first, ours does not compile. Needs universal-ctags and the mingw-w64 compiler.
#   TOLVANE_MINGW_CXX  the cross compiler (default: x86_64-w64-mingw32-g++-posix)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cxx=${TOLVANE_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The whole header, not the lean one: some file may include it so.
printf '#include <windows.h>\n#include <shlobj.h>\n' | "$cxx" -dM -E -x c++ - |
  awk '$1 == "#define" { sub(/\(.*/, "", $2); print $2 }' | sort -u >"$work/macros"
[ -s "$work/macros" ] || { echo "no macros read from <windows.h> ($cxx)" >&2; exit 1; }

# Every name defined at namespace or class scope: types, functions and their declarations,
# variables, enumerators, macros, members.
(cd "$top" && ctags-universal -R -x --languages=C,C++ --kinds-C=+p --kinds-C++=+p --extras=-q \
                               --_xformat='%N %K %F:%n' src tests) | sort -u >"$work/names"

awk 'NR == FNR { macro[$1] = 1; next } $1 in macro' "$work/macros" "$work/names" >"$work/clashes"
if [ -s "$work/clashes" ]; then
  echo "Names of ours that <windows.h> defines as macros (spell them so that none matches):" >&2
  sed 's/^/  /' "$work/clashes" >&2
  exit 1
fi
echo "check-windows-names: $(wc -l <"$work/names") names, none is a <windows.h> macro"
