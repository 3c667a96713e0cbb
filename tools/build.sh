#!/usr/bin/env bash
# Configures and builds into build/ (or $TOLVANE_BUILD_DIR) with warnings as errors.
# A new build folder gets RelWithDebInfo; an existing one keeps its build type.
# Extra arguments go to the configure step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BUILD_DIR:-$top/build}
type=()
[ -f "$build/CMakeCache.txt" ] || type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
cmake -S "$top" -B "$build" -G Ninja "${type[@]}" -DTOLVANE_WERROR=ON "$@"
cmake --build "$build" -j"$(nproc)"
