#!/usr/bin/env bash
# Measures Orvanta's real-time budget at 48 kHz stereo (docs/performance.md):
#   - the whole processBlock at rest and in the worst case, 256- and
#     64-sample blocks, as real-time factors (audio seconds per CPU second);
#   - the spread of per-block cost over 64-sample blocks (max / median);
#   - the memory that prepareToPlay takes at 48 and 192 kHz;
#   - sin, tanh and tan calls per second, from the C library and inlined
#     (the library's show how busy the machine was);
#   - orvanta-render on 20 s stereo files, the same two cases.
#
#   scripts/bench.sh [BUILD_DIR] [REPETITIONS]
#
# BUILD_DIR defaults to build/release (configured with the release preset if
# it does not exist yet); REPETITIONS (default 7) is how often each factor is
# measured, the median being the figure to quote. On a shared machine, run it
# when the machine is otherwise idle: other work inflates CPU time too.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/release}
reps=${2:-7}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset release -B "$build" -S "$here"
fi
cmake --build "$build" --target orvanta_bench orvanta-render -j "$(nproc)"

bench="$build/orvanta_bench"
"$bench" --benchmark_filter='^WholeChain' --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.5
"$bench" --benchmark_filter='^(BlockSpread|PrepareMemory|MathCallCost)'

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
render_factor() {
    local name=$1; shift
    local factors=()
    for _ in $(seq "$reps"); do
        local TIMEFORMAT='%3U %3S'
        local cpu
        cpu=$({ time "$build/orvanta-render" "$@" "$build/bench-inputs/out.wav" --block 256 > /dev/null; } 2>&1)
        factors+=("$(awk -v c="$cpu" 'BEGIN { split(c, t, " "); printf "%.1f", 20.0 / (t[1] + t[2]) }')")
    done
    printf '%s\n' "${factors[@]}" | sort -n | awk -v name="$name" '
        { f[NR] = $1 } END { printf "orvanta-render 20 s stereo, %s: median %.1fx real time (of %d runs)\n", name, f[int((NR + 1) / 2)], NR }'
}
render_factor "at rest" "$inputs/rest.wav"
render_factor "worst case" "$inputs/busy.wav" "${worst[@]}"
rm -f "$inputs/out.wav"
