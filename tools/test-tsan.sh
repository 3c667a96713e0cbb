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
tests=(tst_linesettings tst_receivenotifier tst_serialport tst_serialportfaults tst_termiosconfig
       tst_commlog tst_dispatch tst_protocol tst_sendandwait tst_txqueue)

cmake -S "$top" -B "$build" -G Ninja -DTOLVANE_SANITIZE_THREAD=ON -DTOLVANE_BUILD_BENCH=OFF \
      -DTOLVANE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$jobs" --target "${tests[@]}"

# QtTest only reports on the test's own thread; the threads under test are std::thread,
# so every synchronisation between them is seen and nothing needs suppressing.
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:history_size=4"
export QT_QPA_PLATFORM=offscreen
regex="^($(IFS='|'; echo "${tests[*]}"))\$"
ctest --test-dir "$build" --output-on-failure -j"$jobs" -R "$regex" "$@"
