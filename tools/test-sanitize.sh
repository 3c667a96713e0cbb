#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own (TOLVANE_ASAN_BUILD_DIR, default build-asan) and runs every unit,
# widget, e2e and fuzz test there. Any finding fails its test. Arguments go to ctest.
exec "$(dirname "$0")/test-sanitized.sh" address "$@"
