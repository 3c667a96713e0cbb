#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup-debian.sh" --tests
"$top/tools/build.sh"
ctest --test-dir "${TOLVANE_BUILD_DIR:-$top/build}" --output-on-failure -j"$(nproc)"
# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
"$top/tools/test-sanitize.sh"
"$top/tools/check-package.sh" # the Debian packages: lintian, metadata, the unpacked programs run
# Each fuzz target for a few seconds on its corpus and regression inputs.
"$top/tools/fuzz-smoke.sh"
