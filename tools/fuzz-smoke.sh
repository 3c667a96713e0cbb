#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs each briefly on its
# seed corpus and its regression inputs. Exits non-zero on a finding or a build failure.
#   TOLVANE_FUZZ_BUILD_DIR  build folder (default: build-fuzz beside the sources)
#   TOLVANE_FUZZ_SECONDS    fuzzing time per target (default: 5)
#   TOLVANE_FUZZ_CXX/_CC    compilers (default: clang++-14 / clang-14)
# New inputs found during the run go to a scratch folder, never into the repository.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${TOLVANE_FUZZ_SECONDS:-5}
cxx=${TOLVANE_FUZZ_CXX:-clang++-14}
cc=${TOLVANE_FUZZ_CC:-clang-14}
targets=(fuzz_receive fuzz_settings fuzz_protocol)

if ! command -v "$cxx" >/dev/null || ! command -v "$cc" >/dev/null; then
    echo "fuzz-smoke: $cxx / $cc not found; install clang-14 and libclang-rt-14-dev" >&2
    exit 1
fi

cmake -S "$top/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc"
cmake --build "$build" -j"${TOLVANE_JOBS:-$(nproc)}" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

failed=0
for target in "${targets[@]}"; do
    inputs=("$top/tests/fuzz/corpus/$target")
    [ -d "$top/tests/fuzz/regressions/$target" ] && inputs+=("$top/tests/fuzz/regressions/$target")
    artifacts="$build/artifacts/$target"
    mkdir -p "$scratch/$target" "$artifacts"
    echo "== $target: ${seconds}s"
    if "$build/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$scratch/$target" "${inputs[@]}" > "$scratch/$target.log" 2>&1; then
        grep -E '^stat::number_of_executed_units' "$scratch/$target.log" || true
    else
        failed=1
        tail -n 60 "$scratch/$target.log" >&2
        echo "fuzz-smoke: $target found a fault; the input is in $artifacts/" >&2
    fi
done
exit "$failed"
