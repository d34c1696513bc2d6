#!/usr/bin/env bash
# The one test command: installs what is missing, builds, runs the whole suite, then builds and
# runs it once more with AddressSanitizer and UBSan, and, when clang is there, runs every fuzz
# target for a short while (QUORIN_FUZZ_SECONDS, 30 by default).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
root=$(pwd)

bash scripts/install-deps

jobs=$(nproc)
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== build and test (${root##*/}/build)"
run_suite build

echo "== build and test with AddressSanitizer + UBSan (build-asan)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
run_suite build-asan -DQUORIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# A short run of every fuzz target; fuzz/run with a longer time is the real fuzzing.
if command -v clang++ >/dev/null; then
    fuzz_seconds=${QUORIN_FUZZ_SECONDS:-30}
    echo "== fuzz targets, ${fuzz_seconds}s each (build-fuzz)"
    # A slow machine must not pass for a hang: an input may take up to a minute here (a real
    # hang still fails the run, a minute later).
    QUORIN_FUZZ_TIMEOUT=${QUORIN_FUZZ_TIMEOUT:-60} bash fuzz/run "$fuzz_seconds"
fi

echo "== all suites passed"
