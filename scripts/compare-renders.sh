#!/usr/bin/env bash
# Renders a fixed set of stimuli and settings with two builds of orvanta-render
# and compares the files byte for byte. Use it to show that a refactoring or
# a hardening left ordinary renders bit-identical.
# Usage: scripts/compare-renders.sh OLD_RENDER NEW_RENDER [PLUCK]
#        scripts/compare-renders.sh --expect SUMS NEW_RENDER [PLUCK]
#        scripts/compare-renders.sh --record SUMS OLD_RENDER [PLUCK]
#   PLUCK: an orvanta-pluck binary for the plucked phrase (default: next to the render tool)
#   --record writes the SHA-256 of every render (audio and trace) to SUMS;
#   --expect compares a build's renders with such a file (the CI check:
#   tests/renders/expected.sha256 holds the sums of the build the sound was
#   accepted from).
set -euo pipefail
mode=compare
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
count=0
failed=0
: > "$work/sums"
for input in phrase noise sweep chords16 chords24; do
    for k in "${!settings[@]}"; do
        count=$((count + 1))
        # shellcheck disable=SC2086 # the settings are words on purpose
        "$new" "$work/$input.wav" "$work/new.wav" ${settings[$k]} --trace "$work/new.csv" 2>/dev/null
        if [ "$mode" = compare ]; then
            # shellcheck disable=SC2086
            "$old" "$work/$input.wav" "$work/old.wav" ${settings[$k]} --trace "$work/old.csv" 2>/dev/null
            if ! cmp -s "$work/old.wav" "$work/new.wav" || ! cmp -s "$work/old.csv" "$work/new.csv"; then
                echo "differs: $input with '${settings[$k]}'"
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
echo "compare-renders: $((count - failed)) of $count renders (audio and trace) bit-identical"
[ "$failed" -eq 0 ]
