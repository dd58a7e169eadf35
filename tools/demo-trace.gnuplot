# Plots an orvanta-render trace: the six voice levels over time, and the
# detected note against the notes the voices hold.
# Called by tools/demo.sh with: csv, png and rate (the render's sample rate).

set terminal pngcairo size 1200,760 enhanced font "DejaVu Sans,11"
set output png
set datafile separator ","
set key outside right top vertical
set grid ytics lc rgb "#d8d8d8"
set border lc rgb "#404040"

# One colour per voice, shared by both panels.
array voiceColour[6] = ["#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b"]

# Trace columns: block, start, detectedNote, n0..n5 (4-9), l0..l5 (10-15),
# inputActivity (16), windActivity (17), outputPeak (18).
seconds(start) = start / rate
noteOrGap(n) = n >= 0 ? n : NaN

set multiplot layout 2,1 title "Orvanta: what the landscape saw of the plucked demo phrase" font ",14"
# Fixed side margins keep the two panels' time axes aligned.
set lmargin at screen 0.08
set rmargin at screen 0.84
set xrange [0:*]
set autoscale xfix

set ylabel "voice level"
set yrange [0:1.05]
set xlabel ""
set format x ""
plot for [k=0:5] csv every ::1 using (seconds($2)):(column(10 + k)) with lines lw 2 \
         lc rgb voiceColour[k + 1] title sprintf("voice %d", k), \
     csv every ::1 using (seconds($2)):16 with lines lw 1 dt 2 lc rgb "#808080" title "input activity"

set ylabel "MIDI note"
set yrange [54:72]
set ytics ("A3" 57, "C4" 60, "D4" 62, "E4" 64, "G4" 67, "A4" 69, "C5" 72)
set xlabel "time (s)"
set format x "%g"
# Each voice's note, drawn thicker the louder the voice is.
plot for [k=0:5] csv every ::1 using (seconds($2)):(noteOrGap(column(4 + k))):(0.2 + 2.0 * column(10 + k)) \
         with points pt 7 ps variable lc rgb voiceColour[k + 1] notitle, \
     csv every ::1 using (seconds($2)):(noteOrGap($3)) with points pt 7 ps 0.5 lc rgb "black" \
         title "detected note"

unset multiplot
