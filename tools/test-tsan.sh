#!/usr/bin/env bash
# Builds the tests of the code that runs on more than one thread (the port, the receive
# notifier and the engine, none of which links Qt Widgets) with ThreadSanitizer in a build
# folder of their own and runs them. Any report fails its test.
#   TOLVANE_TSAN_BUILD_DIR  build folder (default: build-tsan beside the sources)
#   TOLVANE_JOBS            parallel build and test jobs (default: all cores)
#   extra arguments         passed to ctest (e.g. -R tst_receivenotifier)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_TSAN_BUILD_DIR:-$top/build-tsan}
jobs=${TOLVANE_JOBS:-$(nproc)}
tests=(tst_linesettings tst_notifierfailure tst_receivenotifier tst_serialport tst_serialportfaults tst_termiosconfig
       tst_commlog tst_dispatch tst_protocol tst_sendandwait tst_txqueue)

cmake -S "$top" -B "$build" -G Ninja -DTOLVANE_SANITIZE_THREAD=ON -DTOLVANE_BUILD_BENCH=OFF \
      -DTOLVANE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$jobs" --target "${tests[@]}"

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
export QT_QPA_PLATFORM=offscreen
regex="^($(IFS='|'; echo "${tests[*]}"))\$"
ctest --test-dir "$build" --output-on-failure -j"$jobs" -R "$regex" "$@"
