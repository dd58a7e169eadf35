#!/usr/bin/env bash
# Renders a fixed set of stimuli and settings with two builds of orvanta-render
# and compares them: for each render that is not bit-identical, the largest
# difference between the two (in dB below full scale) and where it lies
# (sample and channel), and the largest over all renders at the end. Use it
# to show that a refactoring or a hardening left ordinary renders
# bit-identical, or how far a change of rounding moved them.
# Usage: scripts/compare-renders.sh [--within DBFS] OLD_RENDER NEW_RENDER [PLUCK]
#        scripts/compare-renders.sh --expect SUMS NEW_RENDER [PLUCK]
#        scripts/compare-renders.sh --record SUMS OLD_RENDER [PLUCK]
#   PLUCK: an orvanta-pluck binary for the plucked phrase (default: next to the render tool)
#   Without --within every render must be bit-identical (audio and trace);
#   with it, the audio may differ by up to DBFS (e.g. -90) and the traces
#   (the published display state) may differ.
#   --record writes the SHA-256 of every render (audio and trace) to SUMS;
#   --expect compares a build's renders with such a file (the CI check:
#   tests/renders/expected.sha256 holds the sums of the build the sound was
#   accepted from).
set -euo pipefail
mode=compare
within=""
if [ "$1" = --within ]; then
    within=$2
    shift 2
fi
if [ "$1" = --expect ] || [ "$1" = --record ]; then
    mode=${1#--}
    sums=$2
    shift 2
    old=""
    new=$1
else
    old=$1
    new=$2
    shift
fi
pluck=${2:-$(dirname "$new")/orvanta-pluck}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Stimuli: the plucked demo phrase, stereo noise at -6 dBFS, a mono sine sweep
# peaking at full scale, and a 16-bit and a 24-bit file of chords.
"$pluck" "$work/phrase.wav" >/dev/null
python3 - "$work" <<'EOF'
import math, random, struct, sys
folder = sys.argv[1]

def wav(name, channels, rate, bits, frames):
    fmt = 3 if bits == 32 else 1
    width = bits // 8
    data = bytearray()
    for frame in frames:
        for x in frame:
            if bits == 32:
                data += struct.pack('<f', x)
            else:
                top = (1 << (bits - 1)) - 1
                data += int(max(-1.0, min(1.0, x)) * top).to_bytes(width, 'little', signed=True)
    header = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(data), b'WAVE', b'fmt ', 16, fmt, channels,
                         rate, rate * channels * width, channels * width, bits, b'data', len(data))
    open(f'{folder}/{name}', 'wb').write(header + data)

random.seed(7)
rate = 48000
wav('noise.wav', 2, rate, 32, [(0.5 * (random.random() * 2 - 1), 0.5 * (random.random() * 2 - 1)) for _ in range(3 * rate)])
phase, sweep = 0.0, []
for i in range(4 * 44100):
    f = 40.0 * (200.0 ** (i / (4 * 44100)))
    phase += 2 * math.pi * f / 44100
    sweep.append((math.sin(phase),))
wav('sweep.wav', 1, 44100, 32, sweep)
chord = [110.0, 164.8, 220.0, 277.2, 329.6]
frames = [tuple(0.15 * math.exp(-1.5 * (i % rate) / rate) * sum(math.sin(2 * math.pi * f * k * i / rate) for f in chord)
                for k in (1.0, 1.002)) for i in range(3 * rate)]
wav('chords16.wav', 2, rate, 16, frames)
wav('chords24.wav', 2, 96000, 24, frames)
EOF

# Settings: the defaults, each section pushed hard, the synchronised echo at a
# host tempo, the frozen shimmer, and odd block sizes.
settings=(
    ""
    "--set rotaryMix=1 --set rotarySpeed=7 --set echoMix=0"
    "--set echoMix=1 --set echoSustain=0.95 --set echoHeads=4 --set echoTone=0 --set echoTime=60"
    "--set echoSync=on --set echoDiv=1/4. --tempo 92 --set echoHeads=3"
    "--set revMix=1 --set revSize=1 --set revDecay=1 --set revShimmer=1"
    "--set revFreeze=on --set revShimmer=0.7 --tail 2"
    "--set bloom=1 --set sparkle=1 --set wind=1 --set turbulence=1 --set evolve=1 --set spread=1 --tail 3"
    "--set warmth=800 --set rise=0.3 --set linger=2 --set guitarLvl=0 --set mix=0.5 --set outGain=12"
    "--block 1"
    "--block 97 --set wind=1"
    "--block 4096 --set outGain=-24"
)
# The largest difference between two renders of the same length and layout:
# "DBFS SAMPLE CHANNEL", or "-inf" when they are the same, or "length" when
# they cannot be compared sample for sample.
largest_difference() {
    python3 - "$1" "$2" <<'EOF'
import math, struct, sys

def samples(path):
    data = open(path, 'rb').read()
    at, channels, body = 12, 1, b''
    while at + 8 <= len(data):
        tag, size = struct.unpack_from('<4sI', data, at)
        if tag == b'fmt ':
            channels = struct.unpack_from('<H', data, at + 10)[0]
        elif tag == b'data':
            body = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return channels, struct.unpack('<%df' % (len(body) // 4), body[:len(body) // 4 * 4])

(ca, a), (cb, b) = samples(sys.argv[1]), samples(sys.argv[2])
if ca != cb or len(a) != len(b):
    print('length')
    sys.exit()
worst, where = 0.0, 0
for i, (x, y) in enumerate(zip(a, b)):
    d = abs(x - y) if x == x and y == y else math.inf
    if d > worst:
        worst, where = d, i
print('-inf' if worst == 0 else '%.1f %d %d' % (20 * math.log10(worst), where // ca, where % ca))
EOF
}

count=0
failed=0
overall="-inf"
: > "$work/sums"
for input in phrase noise sweep chords16 chords24; do
    for k in "${!settings[@]}"; do
        count=$((count + 1))
        # shellcheck disable=SC2086 # the settings are words on purpose
        "$new" "$work/$input.wav" "$work/new.wav" ${settings[$k]} --trace "$work/new.csv" 2>/dev/null
        if [ "$mode" = compare ]; then
            # shellcheck disable=SC2086
            "$old" "$work/$input.wav" "$work/old.wav" ${settings[$k]} --trace "$work/old.csv" 2>/dev/null
            if cmp -s "$work/old.wav" "$work/new.wav" && cmp -s "$work/old.csv" "$work/new.csv"; then
                continue
            fi
            read -r level sample channel < <(largest_difference "$work/old.wav" "$work/new.wav")
            case $level in
                -inf) echo "differs: $input with '${settings[$k]}': the audio is identical, the trace is not" ;;
                length) echo "differs: $input with '${settings[$k]}': the lengths or channel counts differ" ;;
                *) echo "differs: $input with '${settings[$k]}': largest difference $level dBFS at sample $sample, channel $channel"
                   if [ "$overall" = -inf ] || awk "BEGIN { exit !($level > $overall) }"; then
                       overall=$level
                       overall_where="$input with '${settings[$k]}', sample $sample, channel $channel"
                   fi ;;
            esac
            # With an allowance, only audio within it passes (a trace may differ).
            if [ -z "$within" ] || [ "$level" = length ] \
               || { [ "$level" != -inf ] && awk "BEGIN { exit !($level > $within) }"; }; then
                failed=$((failed + 1))
            fi
        else
            read -r audio _ < <(sha256sum "$work/new.wav")
            read -r trace _ < <(sha256sum "$work/new.csv")
            echo "$audio $trace $input ${settings[$k]}" >> "$work/sums"
        fi
    done
done
case $mode in
    record)
        cp "$work/sums" "$sums"
        echo "compare-renders: sums of $count renders written to $sums"
        exit 0
        ;;
    expect)
        while IFS= read -r line; do
            if ! grep -Fxq -- "$line" "$sums"; then
                echo "differs: ${line#* * }"
                failed=$((failed + 1))
            fi
        done < "$work/sums"
        ;;
esac
if [ "$mode" = compare ]; then
    if [ "$overall" = -inf ]; then
        echo "compare-renders: largest audio difference: none"
    else
        echo "compare-renders: largest audio difference $overall dBFS, in $overall_where"
    fi
fi
if [ -n "$within" ]; then
    echo "compare-renders: $((count - failed)) of $count renders within $within dBFS"
else
    echo "compare-renders: $((count - failed)) of $count renders (audio and trace) bit-identical"
fi
[ "$failed" -eq 0 ]
