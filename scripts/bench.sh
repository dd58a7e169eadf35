#!/usr/bin/env bash
# Measures Orvanta's real-time budget at 48 kHz stereo (docs/performance.md):
#   - the whole processBlock at rest and in the worst case, 256- and
#     64-sample blocks, as real-time factors (audio seconds per CPU second);
#   - the spread of per-block cost over 64-sample blocks (max / median);
#   - the memory that prepareToPlay takes at 48 and 192 kHz;
#   - sin, tanh and tan calls per second, from the C library and inlined
#     (the library's show how busy the machine was);
#   - orvanta-render on 20 s stereo files, the same two cases, with and
#     without its fixed start-up cost;
#   - instructions per frame inside processBlock (valgrind's callgrind, when
#     installed), which do not depend on how busy the machine is.
#
#   scripts/bench.sh [BUILD_DIR] [REPETITIONS] [BEFORE_DIR]
#
# BEFORE_DIR, a folder holding the orvanta_bench and orvanta-render of an
# earlier build, runs its benchmarks alternately with this build's, so that a
# change is measured before and after in one run on the same machine state.
#
# BUILD_DIR defaults to build/release (configured with the release preset if
# it does not exist yet); REPETITIONS (default 7) is how often each factor is
# measured, the median being the figure to quote. On a shared machine, run it
# when the machine is otherwise idle: other work inflates CPU time too.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/release}
reps=${2:-7}
before=${3:-}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset release -B "$build" -S "$here"
fi
cmake --build "$build" --target orvanta_bench orvanta-render -j "$(nproc)"

# The whole chain, alternately before and after when an earlier build is given.
whole_chain() {
    "$1/orvanta_bench" --benchmark_filter='^WholeChain' --benchmark_repetitions="$reps" \
        --benchmark_report_aggregates_only=true --benchmark_min_time=0.5
}
if [ -n "$before" ]; then
    for round in 1 2; do
        echo "== round $round, before ($before)"
        whole_chain "$before"
        echo "== round $round, after ($build)"
        whole_chain "$build"
    done
    echo "== before: block spread"
    "$before/orvanta_bench" --benchmark_filter='^BlockSpread'
    echo "== after"
fi
whole_chain "$build"
"$build/orvanta_bench" --benchmark_filter='^(BlockSpread|PrepareMemory|MathCallCost)'

# Two 20-second stereo files: a quiet pluck of G3 every two seconds (played
# with the default settings) and the six strings of an E major chord in turn
# (played with the worst-case settings).
inputs="$build/bench-inputs"
mkdir -p "$inputs"
if [ ! -f "$inputs/rest.wav" ] || [ ! -f "$inputs/busy.wav" ]; then
    python3 - "$inputs" <<'EOF'
import array, math, struct, sys
rate, seconds = 48000, 20.0
n = int(rate * seconds)

def write(path, mono):
    frames = array.array('f')
    for x in mono:
        frames.append(x)
        frames.append(x)
    data = frames.tobytes()
    fmt = struct.pack('<HHIIHH', 3, 2, rate, rate * 8, 8, 32)  # 32-bit float, stereo
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt)
        f.write(b'data' + struct.pack('<I', len(data)) + data)

def pluck(i):
    t = (i % (2 * rate)) / rate
    return 0.08 * sum(math.sin(2 * math.pi * 196.0 * h * t) * math.exp(-(1.0 + h) * t) / h for h in range(1, 7))

notes = [82.41, 123.47, 164.81, 207.65, 246.94, 329.63]
def chord(i):
    k, j = (i // (rate // 2)) % 6, i % (rate // 2)
    return 0.3 * math.sin(2 * math.pi * notes[k] * j / rate) + 0.1 * math.sin(4 * math.pi * notes[k] * j / rate)

write(sys.argv[1] + '/rest.wav', [pluck(i) for i in range(n)])
write(sys.argv[1] + '/busy.wav', [chord(i) for i in range(n)])
EOF
fi

worst=(--set sparkle=1 --set echoHeads=4 --set echoSustain=0.8 --set revShimmer=1 --set wind=1)
# Median CPU time (user + system, seconds) of one render of the given input.
render_cpu() {
    local times=()
    for _ in $(seq "$reps"); do
        local TIMEFORMAT='%3U %3S'
        local cpu
        cpu=$({ time "$build/orvanta-render" "$@" "$build/bench-inputs/out.wav" --block 256 > /dev/null; } 2>&1)
        times+=("$(awk -v c="$cpu" 'BEGIN { split(c, t, " "); printf "%.4f", t[1] + t[2] }')")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
# A render's fixed cost (loading the program, JUCE, the FFTW planner,
# preparing the processor), from a 10 ms file; reported apart so that the
# factor of the render loop itself can be compared with the benchmark.
if [ ! -f "$inputs/short.wav" ]; then
    python3 - "$inputs/short.wav" <<'EOF'
import struct, sys
rate, frames = 48000, 480
data = bytes(frames * 8)
fmt = struct.pack('<HHIIHH', 3, 2, rate, rate * 8, 8, 32)
with open(sys.argv[1], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(data)) + b'WAVE')
    f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt)
    f.write(b'data' + struct.pack('<I', len(data)) + data)
EOF
fi
startup=$(render_cpu "$inputs/short.wav")
awk -v s="$startup" 'BEGIN { printf "orvanta-render start-up (10 ms file): %.0f ms of CPU\n", s * 1000 }'
for name in "at rest" "worst case"; do
    if [ "$name" = "at rest" ]; then
        cpu=$(render_cpu "$inputs/rest.wav")
    else
        cpu=$(render_cpu "$inputs/busy.wav" "${worst[@]}")
    fi
    awk -v n="$name" -v c="$cpu" -v s="$startup" -v r="$reps" 'BEGIN {
        printf "orvanta-render 20 s stereo, %s: median %.1fx real time, %.1fx without the start-up (of %d runs)\n",
               n, 20.0 / c, 20.0 / (c - s), r }'
done
rm -f "$inputs/out.wav"

# Instructions per frame inside processBlock: callgrind counts only while
# processBlock runs, over a 20-second render; the count divided by the frames
# rendered. It does not depend on the machine's load, so it is the figure to
# compare runs by.
if command -v valgrind > /dev/null; then
    count_instructions() { # render-tool input block [settings...]
        local tool=$1 input=$2 block=$3
        shift 3
        local out="$build/bench-inputs/callgrind.out"
        valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='OrvantaProcessor::processBlock*' \
            "$tool" "$input" "$build/bench-inputs/out.wav" --block "$block" "$@" > /dev/null 2>&1
        awk '/^summary:/ { print $2 / (20 * 48000) }' "$out"
        rm -f "$out" "$build/bench-inputs/out.wav"
    }
    tools=("$build/orvanta-render")
    [ -n "$before" ] && tools=("$before/orvanta-render" "$build/orvanta-render")
    for tool in "${tools[@]}"; do
        for block in 256 64; do
            rest=$(count_instructions "$tool" "$inputs/rest.wav" "$block")
            busy=$(count_instructions "$tool" "$inputs/busy.wav" "$block" "${worst[@]}")
            printf 'instructions per frame in processBlock, %s-sample blocks (%s): at rest %.0f, worst case %.0f\n' \
                "$block" "$tool" "$rest" "$busy"
        done
    done
else
    echo "valgrind not installed: no instruction counts"
fi
