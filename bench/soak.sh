#!/usr/bin/env bash
# Builds and runs the soak (one million device lines by default; see bench/bench_soak.cpp).
#   TOLVANE_BUILD_DIR   build folder (default: build beside the sources)
#   TOLVANE_SOAK_LINES  device lines to run
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BUILD_DIR:-$top/build}
cmake --build "$build" -j"${TOLVANE_JOBS:-4}" --target bench_soak tolvane-devsim
QT_QPA_PLATFORM=offscreen TOLVANE_DEVSIM_EXE="$build/tools/devsim/tolvane-devsim" "$build/bench/bench_soak" "$@"
