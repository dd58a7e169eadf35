#!/usr/bin/env bash
# Shows that the release render tool runs on a baseline x86-64 CPU, one
# without AVX, AVX2, FMA or AVX-512 (qemu-user with the Westmere model), and
# that its renders there are the same bits as on this machine: the C library
# and FFTW pick other code for an older CPU, and the sound must not follow.
# A few short renders (a plucked phrase and stereo noise, at the defaults and
# with every section pushed hard, in odd blocks), so the check takes seconds.
# Usage: scripts/check-baseline-cpu.sh BUILD_FOLDER   (e.g. build/release)
set -euo pipefail
build=${1:?usage: scripts/check-baseline-cpu.sh BUILD_FOLDER}
cpu=Westmere

die() { echo "check-baseline-cpu: $*" >&2; exit 1; }

qemu=$(command -v qemu-x86_64-static) || die "qemu-x86_64-static is missing: run scripts/setup.sh"
render=$build/orvanta-render
[ -x "$render" ] || die "no render tool at $render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The emulated CPU must really lack the newer instructions, or the check
# proves nothing: a tiny program asks the CPU, as the C library does.
cat > "$work/features.c" <<'C'
#include <stdio.h>
int main(void)
{
    __builtin_cpu_init();
    printf("%d%d%d\n", __builtin_cpu_supports("avx") != 0, __builtin_cpu_supports("avx2") != 0,
           __builtin_cpu_supports("fma") != 0);
    return 0;
}
C
cc -O1 -o "$work/features" "$work/features.c" || die "cannot build the CPU feature probe"
[ "$("$qemu" -cpu "$cpu" "$work/features")" = 000 ] || die "the emulated $cpu reports AVX, AVX2 or FMA"

"$build/orvanta-pluck" "$work/phrase.wav" >/dev/null
python3 - "$work/noise.wav" <<'PY'
import random, struct, sys
rate, frames = 48000, 48000
random.seed(5)
data = b''.join(struct.pack('<2f', random.uniform(-0.5, 0.5), random.uniform(-0.5, 0.5)) for _ in range(frames))
header = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(data), b'WAVE', b'fmt ', 16, 3, 2,
                     rate, rate * 8, 8, 32, b'data', len(data))
open(sys.argv[1], 'wb').write(header + data)
PY

settings=(
    ""
    "--block 97 --set rotaryMix=1 --set echoMix=1 --set echoSustain=0.95 --set revMix=1 --set revShimmer=1 --set bloom=1 --set sparkle=1 --set wind=1 --set turbulence=1"
)
count=0
for input in phrase noise; do
    for k in "${!settings[@]}"; do
        count=$((count + 1))
        # shellcheck disable=SC2086 # the settings are words on purpose
        "$render" "$work/$input.wav" "$work/native.wav" ${settings[$k]} --trace "$work/native.csv" 2>/dev/null
        # shellcheck disable=SC2086
        "$qemu" -cpu "$cpu" "$render" "$work/$input.wav" "$work/baseline.wav" ${settings[$k]} \
            --trace "$work/baseline.csv" 2>/dev/null
        cmp -s "$work/native.wav" "$work/baseline.wav" \
            || die "$input with '${settings[$k]}': the audio on $cpu differs from this machine's"
        cmp -s "$work/native.csv" "$work/baseline.csv" \
            || die "$input with '${settings[$k]}': the trace on $cpu differs from this machine's"
    done
done
echo "check-baseline-cpu: $count renders on $cpu (no AVX, AVX2 or FMA) bit-identical to this machine's"
