#!/usr/bin/env bash
# Builds the tests labelled threads (the port, the receive notifier and the engine) with
# ThreadSanitizer in a build folder of their own (TOLVANE_TSAN_BUILD_DIR, default build-tsan)
# and runs them. Any report fails its test. Arguments go to ctest.
exec "$(dirname "$0")/test-sanitized.sh" thread "$@"
