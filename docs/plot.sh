#!/bin/sh
# Draws docs/example.png: the example spectrum, plotted from the CSV that specrow
# writes for it. Run it from anywhere after building; redraw the picture whenever
# examples/ changes.
#   usage: docs/plot.sh [SPECROW]   (default: build/specrow)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
specrow=${1:-"$root/build/specrow"}

"$specrow" "$root/examples/sample.DSC"
gnuplot <<GNUPLOT
set terminal pngcairo size 800,450 font "DejaVu Sans,11"
set output "$root/docs/example.png"
set datafile separator ","
set xlabel "field (G), column 1"
set ylabel "intensity, column 3"
set x2label "g-value, column 2"
stats "$root/examples/sample.csv" using 1 nooutput
set xrange [STATS_min:STATS_max]
set x2range [STATS_min:STATS_max]
set xtics nomirror
# field times g-value is the same on every line of the CSV, so the upper axis can
# mark the fields where column 2 takes round g-values.
stats "$root/examples/sample.csv" using (\$1*\$2) nooutput
field_times_g = STATS_mean
set x2tics nomirror ()
do for [i = 0:6] {
    g = 2.03 - 0.01 * i
    set x2tics add (sprintf("%.3f", g) field_times_g / g)
}
set grid xtics ytics
set key off
plot "$root/examples/sample.csv" using 1:3 with lines linewidth 1.5 linecolor rgb "#1f4e99"
GNUPLOT
