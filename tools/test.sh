#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: Linux, the real serial drivers in a
# QEMU guest, sanitizers, the Debian packages, the Windows build under Wine, and the fuzzers
# for a few seconds each.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup-debian.sh" --tests --windows --qemu
"$top/tools/check-windows-names.sh" # no name of ours is a macro of <windows.h>
"$top/tools/build.sh"
ctest --test-dir "${TOLVANE_BUILD_DIR:-$top/build}" --output-on-failure -j"$(nproc)"
# The real-port tests on the kernel's own drivers (ftdi_sio, 8250) in a QEMU guest, against
# the simulator on this machine; the guest is built once and cached.
"$top/tools/qemu/stage.sh"
# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
"$top/tools/test-sanitize.sh"
"$top/tools/test-tsan.sh" # the port, notifier and engine tests with ThreadSanitizer
"$top/tools/check-package.sh" # the Debian packages: lintian, metadata, the unpacked programs run
# The Windows program: cross-built (Qt for Windows once, then cached), its unit and widget
# tests under Wine, and the zip's tolvane.exe against the simulator.
"$top/tools/windows/test-wine.sh"
# Each fuzz target for a few seconds on its corpus and regression inputs.
"$top/tools/fuzz-smoke.sh"
