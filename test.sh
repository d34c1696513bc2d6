#!/usr/bin/env bash
# The one test command: installs what is missing, then runs three stages, each one whatever
# became of the others: build and run the whole suite (build/); the same with AddressSanitizer
# and UBSan (build-asan/, whose tests carry the sanitizer options themselves, so `ctest` there
# alone does the same); and, when clang is there, every fuzz target for a short while
# (QUORIN_FUZZ_SECONDS, 30 by default). It prints how long each stage took, then the stages that
# failed; the exit status is non-zero when any did.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
root=$(pwd)

bash scripts/install-deps

jobs=$(nproc)

# suite DIR CMAKE-ARGS...: configures, builds and runs the tests of one build folder.
suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" &&
        cmake --build "$dir" -j "$jobs" &&
        (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

# A short run of every fuzz target, with the sanitizer options the sanitizer suite's tests get;
# fuzz/run with a longer time is the real fuzzing.
fuzz() {
    local line
    while IFS= read -r line; do
        if [[ $line =~ ^[A-Z_]+= ]]; then
            export "${line//@SOURCE_DIR@/$root}"
        fi
    done <tests/sanitizer_options.env
    # A slow machine must not pass for a hang: an input may take up to a minute here (a real
    # hang still fails the run, a minute later).
    QUORIN_FUZZ_TIMEOUT=${QUORIN_FUZZ_TIMEOUT:-60} bash fuzz/run "${QUORIN_FUZZ_SECONDS:-30}"
}

report=()
failed=()
# stage NAME COMMAND...: runs COMMAND (in a subshell, so nothing it sets leaks into the next
# stage) and notes its time and outcome.
stage() {
    local name=$1
    shift
    echo "== $name"
    local start=$SECONDS code=0
    ("$@") || code=$?
    local took=$((SECONDS - start)) outcome=passed
    if [[ $code -ne 0 ]]; then
        outcome="FAILED (exit $code)"
        failed+=("$name")
    fi
    report+=("$(printf '%-28s %3dm %02ds  %s' "$name" $((took / 60)) $((took % 60)) "$outcome")")
    echo "== $name: $outcome after $((took / 60))m $((took % 60))s"
}

stage "suite (build)" suite build
stage "sanitizer suite (build-asan)" suite build-asan -DQUORIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
if command -v clang++ >/dev/null; then
    stage "fuzz targets (build-fuzz)" fuzz
else
    report+=("$(printf '%-28s %10s  %s' "fuzz targets (build-fuzz)" "" "skipped: no clang++")")
fi

echo "== stages"
printf '  %s\n' "${report[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "== failed: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')"
    exit 1
fi
echo "== all stages passed"
