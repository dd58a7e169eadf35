#!/usr/bin/env bash
# Runs a test preset's tests (ctest --preset PRESET) and, when
# ORVANTA_TEST_RESULTS names a folder (scripts/test.sh sets it), keeps their
# times there as PRESET.xml and their properties, the timeouts among them,
# as PRESET.json, for scripts/test-report.py.
# Usage: scripts/run-ctest.sh PRESET [more ctest arguments]
set -euo pipefail
preset=${1:?usage: scripts/run-ctest.sh PRESET [ctest arguments]}
shift
results=${ORVANTA_TEST_RESULTS:-}
if [ -z "$results" ]; then
    exec ctest --preset "$preset" "$@"
fi
mkdir -p "$results"
ctest --preset "$preset" --show-only=json-v1 > "$results/$preset.json"
exec ctest --preset "$preset" --output-junit "$results/$preset.xml" "$@"
