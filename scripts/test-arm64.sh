#!/usr/bin/env bash
# The arm64 stage: cross-builds Orvanta for arm64 (cmake --preset arm64) and
# shows under qemu-user, on this x86-64 machine, that the arm64 build makes
# the same sound and the same note decisions as the x86-64 one:
#   1. the unit tests, less those that start a second program or take
#      minutes under qemu (ctest --preset arm64 names them);
#   2. orvanta-render of the plucked phrase, a chord sequence and noise, at the
#      defaults, in the worst case and frozen, on both builds: every block of
#      the trace names the same detected note and voice notes, and the
#      samples agree within the tolerance below;
#   3. the arm64 LV2 loaded and run by the arm64 lilv host, against the arm64
#      orvanta-render;
#   4. the arm64 package, checked as the amd64 one is
#      (scripts/check-package.sh) and holding the same files.
# scripts/setup.sh arm64 installs what it needs. The x86-64 reference is the
# release preset's build (its render tool is built here if the release stage
# has not run), or the build folder ORVANTA_X86_BUILD names.
#
# Tolerance: bit-identical samples and traces. Contraction into fused
# multiply-adds is off on both architectures (cmake/FloatingPoint.cmake), the
# inlined maths is plain C++ evaluated the same way on both, and what the
# processor takes from the C library and FFTW rounds alike on both, as this
# stage shows on every run. Should a library update break that, the stage
# says by how much; ORVANTA_ARM64_TOLERANCE then allows a stated bound while
# the note decisions must stay identical.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
tolerance=${ORVANTA_ARM64_TOLERANCE:-0}
jobs=$(nproc)

die() { echo "test-arm64: $*" >&2; exit 1; }
say() { echo "test-arm64: $*"; }
# Runs a step and says how long it took.
timed() {
    local name=$1 start
    shift
    start=$(date +%s)
    "$@"
    say "$name took $(( $(date +%s) - start )) s"
}

qemu=$(command -v qemu-aarch64-static) || die "qemu-aarch64-static is missing: run scripts/setup.sh arm64"
x86=${ORVANTA_X86_BUILD:-$here/build/release}
arm=$here/build/arm64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {
    if [ -z "${ORVANTA_X86_BUILD:-}" ]; then
        cmake --preset release >/dev/null
        cmake --build --preset release -j "$jobs" --target orvanta-render orvanta-pluck
    fi
    cmake --preset arm64
    cmake --build --preset arm64 -j "$jobs"
}

# Stimuli: the demo's plucked phrase (the arm64 orvanta-pluck must write the
# same file as the x86-64 one), a sequence of four chords and stereo noise.
make_stimuli() {
    "$x86/orvanta-pluck" "$work/phrase.wav" >/dev/null
    "$qemu" "$arm/orvanta-pluck" "$work/phrase-arm64.wav" >/dev/null
    cmp "$work/phrase.wav" "$work/phrase-arm64.wav" || die "orvanta-pluck writes a different phrase on arm64"
    python3 - "$work" <<'EOF'
import math, random, struct, sys
folder = sys.argv[1]
rate = 48000

def wav(name, frames):
    data = b''.join(struct.pack('<2f', *frame) for frame in frames)
    header = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(data), b'WAVE', b'fmt ', 16, 3, 2,
                         rate, rate * 8, 8, 32, b'data', len(data))
    open(f'{folder}/{name}', 'wb').write(header + data)

random.seed(11)
wav('noise.wav', [(0.5 * (random.random() * 2 - 1), 0.5 * (random.random() * 2 - 1)) for _ in range(2 * rate)])
# E minor, C, G and D major, a second each, each string a decaying partial pair.
chords = [[82.41, 123.47, 164.81, 196.00, 246.94], [130.81, 164.81, 196.00, 261.63, 329.63],
          [98.00, 123.47, 146.83, 196.00, 293.66], [146.83, 220.00, 293.66, 369.99]]
frames = []
for chord in chords:
    for i in range(rate):
        envelope = 0.12 * math.exp(-2.0 * i / rate)
        x = envelope * sum(math.sin(2 * math.pi * f * i / rate) + 0.3 * math.sin(4 * math.pi * f * i / rate)
                           for f in chord)
        frames.append((x, x))
wav('chords.wav', frames)
EOF
}

# Two renders, the x86-64 one first: prints the largest sample and level
# differences and fails when a block's notes differ, or the samples differ by
# more than the tolerance.
compare() {
    python3 - "$@" "$tolerance" <<'EOF'
import csv, struct, sys
name, wav_a, wav_b, trace_a, trace_b, tolerance = sys.argv[1:7]

def samples(path):
    data = open(path, 'rb').read()
    at, fmt, body = 12, None, None
    while at + 8 <= len(data):
        tag, size = struct.unpack_from('<4sI', data, at)
        if tag == b'fmt ':
            fmt = struct.unpack_from('<HHIIHH', data, at + 8)
        elif tag == b'data':
            body = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    if fmt is None or body is None or fmt[0] not in (3, 0xFFFE) or fmt[5] != 32:
        sys.exit(f'{name}: {path} is not a 32-bit float WAV file')
    return struct.unpack(f'<{len(body) // 4}f', body)

def rows(path):
    with open(path, newline='') as f:
        return list(csv.DictReader(f))

a, b = samples(wav_a), samples(wav_b)
if len(a) != len(b):
    sys.exit(f'{name}: {len(a)} samples on x86-64, {len(b)} on arm64')
largest = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
ta, tb = rows(trace_a), rows(trace_b)
if len(ta) != len(tb):
    sys.exit(f'{name}: {len(ta)} trace rows on x86-64, {len(tb)} on arm64')
notes = ['detectedNote'] + [f'n{i}' for i in range(6)]
levels = [f'l{i}' for i in range(6)] + ['inputActivity', 'windActivity', 'outputPeak']
for ra, rb in zip(ta, tb):
    if any(ra[k] != rb[k] for k in notes):
        sys.exit(f'{name}: block {ra["block"]} decides differently: '
                 f'{[ra[k] for k in notes]} on x86-64, {[rb[k] for k in notes]} on arm64')
level_difference = max((abs(float(ra[k]) - float(rb[k])) for ra, rb in zip(ta, tb) for k in levels), default=0.0)
identical = a == b and ta == tb
print(f'test-arm64: {name}: {len(ta)} blocks, notes identical, largest sample difference {largest:.3g}, '
      f'largest level difference {level_difference:.3g}' + (' (bit-identical)' if identical else ''))
if largest > float(tolerance):
    sys.exit(f'{name}: the samples differ by {largest:.3g}, more than {tolerance}')
EOF
}

settings_names=(defaults worst freeze)
settings=(
    ""
    "sparkle=1 echoHeads=4 echoSustain=0.8 revShimmer=1 wind=1"
    "revFreeze=1 revShimmer=0.7"
)

renders() {
    local input k args
    for input in phrase chords noise; do
        for k in "${!settings[@]}"; do
            args=(--tail 2)
            for setting in ${settings[$k]}; do args+=(--set "$setting"); done
            "$x86/orvanta-render" "$work/$input.wav" "$work/x86.wav" "${args[@]}" --trace "$work/x86.csv" 2>/dev/null
            "$qemu" "$arm/orvanta-render" "$work/$input.wav" "$work/arm.wav" "${args[@]}" --trace "$work/arm.csv" 2>/dev/null
            compare "$input, ${settings_names[$k]}" "$work/x86.wav" "$work/arm.wav" "$work/x86.csv" "$work/arm.csv"
        done
    done
}

# The arm64 LV2 in the arm64 lilv host, with a private HOME and LV2_PATH
# naming only this build's bundle, against the arm64 orvanta-render at the
# same block size: the chords (the plug-in takes stereo) in the worst case,
# set through the plug-in's control ports and as a restored state. The two
# run the same processor, so they must agree to the bit.
lv2_host() {
    local lv2 args=() via
    lv2=$arm/lv2
    [ -d "$lv2/Orvanta.lv2" ] || die "the arm64 build holds no Orvanta.lv2"
    for setting in ${settings[1]}; do args+=(--set "$setting"); done
    "$qemu" "$arm/orvanta-render" "$work/chords.wav" "$work/render.wav" --block 512 --tail 0 "${args[@]}" 2>/dev/null
    mkdir -p "$work/home"
    for via in "" --via-state; do
        HOME=$work/home LV2_PATH=$lv2 "$qemu" "$arm/tests/hosting/orvanta_lv2_offline_host" \
            --render urn:orvanta:orvanta "$work/chords.wav" "$work/lv2.wav" --block 512 "${args[@]}" $via
        python3 - "$work/render.wav" "$work/lv2.wav" "${via:-ports}" <<'EOF'
import struct, sys
def samples(path):
    data = open(path, 'rb').read()
    at = data.index(b'data')
    size = struct.unpack_from('<I', data, at + 4)[0]
    return struct.unpack(f'<{size // 4}f', data[at + 8:at + 8 + size])
render, lv2 = samples(sys.argv[1]), samples(sys.argv[2])
if len(render) != len(lv2) or not lv2:
    sys.exit(f'the LV2 host wrote {len(lv2)} samples, orvanta-render {len(render)}')
largest = max(abs(x - y) for x, y in zip(render, lv2))
print(f'test-arm64: arm64 LV2 in the arm64 lilv host ({sys.argv[3]}): largest difference from '
      f'orvanta-render {largest:.3g} over {len(lv2)} samples')
if largest != 0.0:
    sys.exit('the arm64 LV2 renders differently from the arm64 orvanta-render')
EOF
    done
}

# The package from the arm64 build, checked as the amd64 one is; when the
# package stage has left the amd64 package, both must hold the same files.
package() {
    cmake --build --preset arm64 -j "$jobs" --target package
    bash scripts/check-package.sh "$arm"
    local amd64=("$x86"/orvanta_*_amd64.deb) arm64=("$arm"/orvanta_*_arm64.deb)
    [ -f "${arm64[0]}" ] || die "no orvanta_*_arm64.deb in $arm"
    if [ -f "${amd64[0]}" ]; then
        diff <(dpkg-deb -c "${amd64[0]}" | awk '{print $1, $6}' | sed 's#/x86_64-linux/#/ARCH/#') \
             <(dpkg-deb -c "${arm64[0]}" | awk '{print $1, $6}' | sed 's#/aarch64-linux/#/ARCH/#') \
            || die "the arm64 package holds other files than the amd64 one"
        say "the arm64 package holds the same files as the amd64 one"
    fi
}

timed "the builds" build
timed "the unit tests under qemu" bash scripts/run-ctest.sh arm64
timed "the stimuli" make_stimuli
timed "the render comparisons" renders
timed "the LV2 in the lilv host" lv2_host
timed "the package" package
