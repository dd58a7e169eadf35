#!/usr/bin/env bash
# Writes the factory presets in presets/ from the settings below, with
# orvanta-render: each file is the state block the processor saves after the
# settings are applied to a fresh instance, so a preset is exactly what the
# app's "Save current state..." would write. Every parameter is in every file
# (the block always holds all of them), so loading a preset sets the whole
# sound whatever was loaded before.
#
#   tools/make_presets.sh [BUILD_DIR]      (default build/release)
#
# After changing a preset here, run this, check the README's table and the
# preset tests, and commit the files.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/release}
render=$build/orvanta-render
[ -x "$render" ] || { echo "make_presets: no $render; build orvanta-render first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One silent sample: the state does not depend on the audio.
python3 -c 'import wave,sys; w=wave.open(sys.argv[1],"wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000); w.writeframes(b"\0\0"); w.close()' "$work/in.wav"

preset() {
    local name=$1
    shift
    local args=()
    for setting in "$@"; do args+=(--set "$setting"); done
    "$render" "$work/in.wav" "$work/out.wav" "${args[@]}" --save-state "$here/presets/$name.orvanta"
    echo "make_presets: presets/$name.orvanta"
}

# The landscape, the wind and the effects that a preset does not name keep
# their defaults; sounds that should be only guitar switch the voices
# (bloom, sparkle) and the wind off.
plain=(bloom=0 sparkle=0 wind=0)

rm -f "$here"/presets/*.orvanta

preset clean-room "${plain[@]}" rotaryMix=0 echoMix=0 \
    revMix=0.2 revSize=0.35 revDecay=0.45 revShimmer=0 guitarLvl=1

preset clean-slapback "${plain[@]}" rotaryMix=0 \
    echoMix=0.5 echoTime=115 echoSustain=0.1 echoHeads=1 echoTone=0.65 \
    revMix=0.15 revSize=0.25 revDecay=0.3 revShimmer=0 guitarLvl=1

preset gallop-echo "${plain[@]}" rotaryMix=0 \
    echoSync=on echoDiv=1/8. echoHeads=3 echoSustain=0.4 echoMix=0.55 echoTone=0.45 \
    revMix=0.2 revSize=0.5 revShimmer=0

preset long-drum-trails bloom=0.3 sparkle=0 wind=0 rotaryMix=0.1 \
    echoMix=0.6 echoTime=1000 echoHeads=4 echoSustain=0.85 echoTone=0.25 \
    revMix=0.35 outGain=-3

preset slow-rotary-chorale rotaryMix=0.9 rotarySpeed=0.7 \
    echoMix=0.1 echoTime=420 echoSustain=0.25 \
    revMix=0.4 revSize=0.7 revDecay=0.7 revShimmer=0.05 \
    bloom=0.45 rise=3.5 linger=16 warmth=2800 evolve=0.3 spread=0.5 sparkle=0.1 wind=0.05

preset fast-rotor "${plain[@]}" rotaryMix=1 rotarySpeed=6.2 \
    echoMix=0.15 echoTime=180 echoHeads=2 echoSustain=0.2 \
    revMix=0.2 revSize=0.4 revShimmer=0

preset ghost-choir guitarLvl=0.25 bloom=1 rise=1 linger=7 warmth=3800 evolve=0.9 spread=1 sparkle=0.2 \
    wind=0.2 rotaryMix=0.35 rotarySpeed=0.9 echoMix=0.15 \
    revMix=0.55 revSize=0.85 revDecay=0.8 revShimmer=0.25

preset starfield bloom=0.65 rise=1.2 linger=10 warmth=10000 evolve=0.85 spread=0.8 sparkle=0.95 wind=0.1 \
    rotaryMix=0 echoSync=on echoDiv=1/8 echoHeads=2 echoSustain=0.35 echoTone=0.8 echoMix=0.3 \
    revMix=0.5 revDecay=0.85 revShimmer=0.45

preset frozen-shimmer-pad bloom=0.8 rise=4 linger=24 warmth=6500 evolve=0.7 spread=0.9 sparkle=0.5 \
    wind=0.15 rotaryMix=0.2 echoMix=0.25 echoTime=600 echoSustain=0.45 \
    revMix=0.85 revSize=1 revDecay=0.95 revShimmer=0.8 guitarLvl=0.7 outGain=-3

preset dark-windswept-landscape bloom=0.75 rise=5.5 linger=26 warmth=1100 evolve=0.6 spread=1 sparkle=0.05 \
    wind=0.85 turbulence=0.85 rotaryMix=0.15 rotarySpeed=0.3 \
    echoMix=0.3 echoTime=780 echoSustain=0.6 echoTone=0.15 \
    revMix=0.6 revSize=0.9 revDecay=0.9 revShimmer=0 guitarLvl=0.75
