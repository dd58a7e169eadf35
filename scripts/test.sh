#!/usr/bin/env bash
# Installs what the build needs (scripts/setup.sh), builds every target of the
# release preset and runs the whole test suite; builds the Debian package and
# checks it (scripts/check-package.sh); the release stage also renders on a
# baseline x86-64 CPU under qemu (scripts/check-baseline-cpu.sh); then builds the unit tests
# under AddressSanitizer + UBSan (with clang, in the build that also holds the
# fuzzers) and under ThreadSanitizer and runs them there, and runs the
# saved-state and WAV fuzzers for a minute (scripts/fuzz.sh). The arm64
# stage cross-builds for arm64 and compares it with the release build under
# qemu (scripts/test-arm64.sh).
# ORVANTA_TEST_STAGES picks stages, e.g. ORVANTA_TEST_STAGES=release for the
# quick run; ORVANTA_FUZZ_SECONDS sets the fuzzer's time.
# At the end, pass or fail, it prints each stage's time and its three slowest
# tests with their share of their timeouts (scripts/test-report.py), so a
# slow creep shows before it fails a run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
stages=" ${ORVANTA_TEST_STAGES:-release package arm64 asan tsan fuzz} "

# Each stage's time and its tests' results, read by the report at exit.
export ORVANTA_TEST_RESULTS=$here/build/test-results
rm -rf "$ORVANTA_TEST_RESULTS"
mkdir -p "$ORVANTA_TEST_RESULTS"
times=$ORVANTA_TEST_RESULTS/stages.txt
running='' running_since=0
# At exit, a stage still running is one that failed.
report() {
    [ -z "$running" ] || echo "$running $(( $(date +%s) - running_since )) failed" >> "$times"
    python3 "$here/scripts/test-report.py" "$times" "$ORVANTA_TEST_RESULTS" || true
}
trap report EXIT

# Runs one stage and says how long it took. (Run plainly, not as a
# condition, so that `set -e` still stops the stage at its first failure.)
stage() {
    local name=$1
    shift
    [[ $stages == *" $name "* ]] || return 0
    running=$name running_since=$(date +%s)
    echo "test: stage $name"
    "$@"
    echo "$name $(( $(date +%s) - running_since )) passed" >> "$times"
    echo "test: stage $name took $(( $(date +%s) - running_since )) s"
    running=''
}

release() {
    cmake --preset release
    cmake --build --preset release -j "$(nproc)"
    bash scripts/run-ctest.sh release
    # The sound is a contract: every render bit-identical to the stored sums.
    bash scripts/compare-renders.sh --expect tests/renders/expected.sha256 build/release/orvanta-render
    # The same renders on a baseline x86-64 CPU, without AVX or FMA.
    bash scripts/check-baseline-cpu.sh build/release
}

# The package from the release build, checked without installing it.
package() {
    cmake --preset release
    cmake --build --preset release -j "$(nproc)" --target package
    bash scripts/check-package.sh build/release
}

# The sanitizer presets build only the unit tests (and the render tool they
# run); their test presets pick those tests by label.
sanitized() {
    cmake --preset "$1"
    cmake --build --preset "$1" -j "$(nproc)"
    bash scripts/run-ctest.sh "$1"
}

# The arm64 cross toolchain is installed only for the stage that uses it.
if [[ $stages == *" arm64 "* ]]; then
    bash scripts/setup.sh arm64
else
    bash scripts/setup.sh
fi
stage release release
stage package package
stage arm64 bash scripts/test-arm64.sh
stage asan sanitized asan
stage tsan sanitized tsan
stage fuzz bash scripts/fuzz.sh "${ORVANTA_FUZZ_SECONDS:-60}"
