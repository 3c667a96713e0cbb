#!/usr/bin/env bash
# Builds and runs a soak of the whole program.
#   bench/soak.sh                     one million device lines in burst mode (bench/bench_soak.cpp)
#   bench/soak.sh --line-rate MINUTES the program under Xvfb at 57600 baud for
#                                     MINUTES, console, log file and screen log on, CPU and
#                                     memory sampled each minute (bench/compare --soak)
#   TOLVANE_BUILD_DIR   build folder (default: build beside the sources)
#   TOLVANE_SOAK_LINES  device lines to run in burst mode
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BUILD_DIR:-$top/build}
if [ "${1:-}" = --line-rate ]; then
  minutes=${2:?"--line-rate needs the minutes to run"}
  shift 2
  cmake --build "$build" -j"${TOLVANE_JOBS:-4}" --target tolvane
  TOLVANE_BUILD_DIR="$build" exec "$top/bench/compare" --tools Tolvane --soak "$minutes" "$@"
fi
cmake --build "$build" -j"${TOLVANE_JOBS:-4}" --target bench_soak tolvane-devsim
QT_QPA_PLATFORM=offscreen TOLVANE_DEVSIM_EXE="$build/tools/devsim/tolvane-devsim" "$build/bench/bench_soak" "$@"
