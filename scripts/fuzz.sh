#!/usr/bin/env bash
# Builds the fuzzers (in the "asan" preset's build: clang with libFuzzer,
# AddressSanitizer and UBSan, shared with the sanitized unit tests) and runs
# them for a bounded time in all: the saved-state fuzzer for about two thirds
# of it, from the seeds in tests/fuzz/corpus, and the WAV reader fuzzer of
# orvanta-render for the rest, from tests/fuzz/wav-corpus.
# New inputs they find go to scratch folders, never into the repository; a
# crashing input is kept in build/asan/fuzz-artifacts (copy it into the fuzzer's
# seed folder once fixed, so that the tests replay it).
# Usage: scripts/fuzz.sh [seconds]   (default 60). The seed is fixed (1)
# so a CI run is repeatable; ORVANTA_FUZZ_SEED explores other paths.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
seconds=${1:-60}
state_seconds=$(( seconds * 2 / 3 ))
wav_seconds=$(( seconds - state_seconds ))

cmake --preset asan
cmake --build --preset asan -j "$(nproc)" --target orvanta_state_fuzzer orvanta_wav_fuzzer

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/asan/fuzz-artifacts "$scratch/state" "$scratch/wav"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/tests/sanitizers/ubsan.supp"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp"
# -timeout is libFuzzer's bound on one input. A normal input takes
# milliseconds even under AddressSanitizer; a slow shared CI machine can be
# tens of times slower, so a bound 10^4 times the normal cost flags only
# genuine hangs. A hang is fixed in the code, never by raising the bound.
common=(-seed="${ORVANTA_FUZZ_SEED:-1}" -timeout=120 -rss_limit_mb=4096 -max_len=8192
        -print_final_stats=1 -artifact_prefix=build/asan/fuzz-artifacts/)
build/asan/orvanta_state_fuzzer "${common[@]}" -max_total_time="$state_seconds" \
    "$scratch/state" tests/fuzz/corpus
build/asan/orvanta_wav_fuzzer "${common[@]}" -max_total_time="$wav_seconds" \
    "$scratch/wav" tests/fuzz/wav-corpus
