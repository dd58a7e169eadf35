#!/usr/bin/env bash
# Hears Orvanta without a guitar: writes a plucked-string phrase, renders it
# through the processor with orvanta-render and plots the trace of its
# display state (voice levels and notes) with gnuplot.
#
#   tools/demo.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR holds the built orvanta-render and orvanta-pluck (default
# build/release); OUT_DIR receives demo-phrase.wav (dry), demo-render.wav,
# demo-trace.csv and demo-trace.png (default BUILD_DIR/demo). Builds nothing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/release}
out=${2:-$build/demo}

die() { echo "demo: $*" >&2; exit 1; }

for tool in orvanta-render orvanta-pluck; do
    [ -x "$build/$tool" ] || die "$build/$tool not found; build it first: cmake --build $build --target orvanta-render orvanta-pluck"
done
command -v gnuplot >/dev/null || die "gnuplot is missing (Debian: apt-get install gnuplot-nox)"
mkdir -p "$out"

"$build/orvanta-pluck" "$out/demo-phrase.wav"
# A shorter linger than the default lets the plot show the voices fading
# within the six seconds of tail.
"$build/orvanta-render" "$out/demo-phrase.wav" "$out/demo-render.wav" \
    --set linger=4 --set bloom=0.8 --tail 6 --trace "$out/demo-trace.csv"
gnuplot -e "csv='$out/demo-trace.csv'; png='$out/demo-trace.png'; rate=48000" "$here/tools/demo-trace.gnuplot"

echo "demo: wrote $out/demo-render.wav and $out/demo-trace.png"
