#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup-debian.sh"
"$top/tools/build.sh"
ctest --test-dir "${TOLVANE_BUILD_DIR:-$top/build}" --output-on-failure -j"$(nproc)"
