#!/usr/bin/env bash
# Builds the saved-state fuzzer (the "fuzz" preset: clang with libFuzzer,
# AddressSanitizer and UBSan) and runs it for a bounded time, starting from
# the seeds in tests/fuzz/corpus. New inputs it finds go to a scratch folder,
# never into the repository; a crashing input is kept in build/fuzz/artifacts
# (copy it into tests/fuzz/corpus once fixed, so the state tests replay it).
# Usage: scripts/fuzz.sh [seconds]   (default 60). The seed is fixed (1)
# so a CI run is repeatable; ORVANTA_FUZZ_SEED explores other paths.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
seconds=${1:-60}

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/fuzz/artifacts
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/tests/sanitizers/ubsan.supp"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp"
build/fuzz/orvanta_state_fuzzer \
    -seed="${ORVANTA_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ \
    "$scratch" tests/fuzz/corpus
