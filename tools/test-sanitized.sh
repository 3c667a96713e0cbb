#!/usr/bin/env bash
# Builds the tests of one label set with a sanitizer, in a build folder of its own, and runs
# them there; any finding fails its test. tools/test-sanitize.sh and tools/test-tsan.sh
# call this with their sanitizer.
#   address   AddressSanitizer and UndefinedBehaviorSanitizer; every unit, widget, e2e and fuzz test
#             (build folder TOLVANE_ASAN_BUILD_DIR, default build-asan beside the sources)
#   thread    ThreadSanitizer; the tests labelled threads: the port, the receive notifier and
#             the engine, none of which links Qt Widgets (TOLVANE_TSAN_BUILD_DIR, build-tsan)
#   TOLVANE_JOBS      parallel build and test jobs (default: all cores)
#   extra arguments   passed to ctest (e.g. -R tst_console)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TOLVANE_JOBS:-$(nproc)}
mode=${1:-}
shift || true

case $mode in
address)
  build=${TOLVANE_ASAN_BUILD_DIR:-$top/build-asan}
  option=-DTOLVANE_SANITIZE=ON
  labels='unit|widget|e2e|fuzz'
  ;;
thread)
  build=${TOLVANE_TSAN_BUILD_DIR:-$top/build-tsan}
  option=-DTOLVANE_SANITIZE_THREAD=ON
  labels='threads'
  ;;
*) echo "usage: $0 address|thread [ctest arguments]" >&2; exit 2 ;;
esac

cmake -S "$top" -B "$build" -G Ninja "$option" -DTOLVANE_BUILD_BENCH=OFF -DTOLVANE_WERROR=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A test's target has its name, and the programs a test runs come with it as dependencies.
# A test that runs another test's program with other settings (tst_mainframe_scale2) has no
# target of its own; building its program's is enough.
mapfile -t tests < <(comm -12 <(ctest --test-dir "$build" -N -L "^($labels)\$" | sed -n 's/^ *Test *#[0-9]*: //p' | sort -u) \
                              <(ninja -C "$build" -t targets all | sed 's/:.*//' | sort -u))
[ ${#tests[@]} -gt 0 ] || { echo "no tests labelled $labels in $build" >&2; exit 1; }
cmake --build "$build" -j"$jobs" --target "${tests[@]}"

case $mode in
address)
  # Leaks that belong to the system libraries under Qt (caches kept until exit, allocations
  # made once per process); ours are never listed here.
  supp="$build/lsan-suppressions.txt"
  cat >"$supp" <<'SUPP'
leak:libfontconfig.so
leak:libfreetype.so
leak:libglib-2.0.so
leak:libgobject-2.0.so
leak:libdbus-1.so
leak:libQt6DBus.so
SUPP
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
  ;;
thread)
  # The threads under test are std::thread, so every synchronisation between them is seen.
  # QtTest itself is in the way: its watchdog thread (a QThread waiting on a QWaitCondition,
  # inside Qt, which is not instrumented) is reported racing with the main thread when it is
  # torn down at exit on a busy machine. Reports from inside Qt's core and test libraries are
  # suppressed; our code under test uses no Qt threading, so a race in it is still fatal.
  supp="$build/tsan-suppressions.txt"
  cat >"$supp" <<'SUPP'
called_from_lib:libQt6Core.so.6
called_from_lib:libQt6Test.so.6
race:QWaitCondition
SUPP
  export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$supp"
  ;;
esac
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$jobs" -L "^($labels)\$" "$@"
