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
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
stages=" ${ORVANTA_TEST_STAGES:-release package arm64 asan tsan fuzz} "

# Runs one stage and says how long it took.
stage() {
    local name=$1 start
    shift
    [[ $stages == *" $name "* ]] || return 0
    start=$(date +%s)
    echo "test: stage $name"
    "$@"
    echo "test: stage $name took $(( $(date +%s) - start )) s"
}

release() {
    cmake --preset release
    cmake --build --preset release -j "$(nproc)"
    ctest --preset release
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
    ctest --preset "$1"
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
