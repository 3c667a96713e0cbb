#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# a build folder of their own and runs every test there. Any finding fails its test.
#   TOLVANE_ASAN_BUILD_DIR  build folder (default: build-asan beside the sources)
#   TOLVANE_JOBS            parallel build and test jobs (default: all cores)
#   extra arguments         passed to ctest (e.g. -R tst_console)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_ASAN_BUILD_DIR:-$top/build-asan}
jobs=${TOLVANE_JOBS:-$(nproc)}

cmake -S "$top" -B "$build" -G Ninja -DTOLVANE_SANITIZE=ON -DTOLVANE_BUILD_BENCH=OFF -DTOLVANE_WERROR=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$jobs"

# Leaks that belong to the system libraries under Qt (caches kept until exit, allocations
# made once per process); ours are never listed here.
supp="$build/lsan-suppressions.txt"
cat > "$supp" <<'EOF'
leak:libfontconfig.so
leak:libfreetype.so
leak:libglib-2.0.so
leak:libgobject-2.0.so
leak:libdbus-1.so
leak:libQt6DBus.so
EOF

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
