#!/usr/bin/env bash
# Draws docs/counts_belt.svg: the 90% unified intervals of the signal for the counts n = 0..15
# over a background b = 3, with the tables' convention and raw, beside the classical and the
# Bayesian upper limits; and docs/counts_expected.svg: what the unified upper limit is expected
# to be with no signal, against b from 0 to 15: the median, the bands holding 68% and 95% of
# the outcomes, and the mean. Every value comes from the built Python module.
#
# Usage: scripts/plot_counts.sh BUILD_DIR [BELT.svg [EXPECTED.svg]]
#   BUILD_DIR holds python/uplimit; the outputs default to docs/counts_belt.svg and
#   docs/counts_expected.svg.
# Needs gnuplot (Debian: gnuplot-nox) and /usr/bin/python3 with numpy; installs nothing.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD_DIR [BELT.svg [EXPECTED.svg]]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
belt_output=${2:-$repo/docs/counts_belt.svg}
expected_output=${3:-$repo/docs/counts_expected.svg}
[ -d "$1/python/uplimit" ] || { echo "$0: no Python module under $1/python" >&2; exit 2; }
command -v gnuplot >/dev/null 2>&1 || {
  echo "$0: gnuplot is needed (Debian package gnuplot-nox)" >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Columns of the belt: n, lower and upper end (tables), raw upper end, classical, Bayesian.
# Columns of the band: b, mean, median, -2, -1, +1, +2 (quantiles Phi(-2) .. Phi(2)).
PYTHONPATH=$1/python /usr/bin/python3 - "$work/belt" "$work/expected" <<'EOF_PY'
import sys

import numpy as np

import uplimit

cl, b = 0.90, 3.0
n = np.arange(16)
tables = uplimit.poisson_unified(cl, n, b)
raw = uplimit.poisson_unified(cl, n, b, raw=True)
classical = uplimit.poisson_classical(cl, n, b)
bayes = uplimit.poisson_bayes(cl, n, b)
with open(sys.argv[1], "w") as out:
    for row in zip(n, tables.lower, tables.upper, raw.upper, classical, bayes):
        print("%d %.9f %.9f %.9f %.9f %.9f" % row, file=out)

backgrounds = np.linspace(0.0, 15.0, 301)
e = uplimit.poisson_expected(cl, backgrounds)
with open(sys.argv[2], "w") as out:
    for row in zip(backgrounds, e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2):
        print("%.3f %.9f %.9f %.9f %.9f %.9f %.9f" % row, file=out)
EOF_PY

mkdir -p "$(dirname "$belt_output")" "$(dirname "$expected_output")"

# Each interval is a bar at its count; the raw upper end is marked where the tables' convention
# lifts it (n = 0 at b = 3), and the two upper limits are points beside the bar.
gnuplot <<EOF
set terminal svg size 800,520 dynamic font "sans,13" background rgb "white"
set output "$belt_output"
set title "CL = 0.90, background b = 3: the interval of the signal s for each observed count n"
set xlabel "observed count n"
set ylabel "signal s"
set xrange [-0.7:15.7]
set yrange [0:26]
set xtics 1
set ytics 2
set grid lc rgb "#dddddd"
set key top left box opaque Left reverse spacing 1.2 width 1
plot "$work/belt" using 1:((\$2 + \$3) / 2):(0.28):((\$3 - \$2) / 2) with boxxyerrorbars \\
       fc rgb "#d5e8d4" fs solid 0.9 border lc rgb "#2e7d32" title "unified interval (tables' convention)", \\
     "$work/belt" using 1:(\$4 < \$3 - 1e-9 ? \$4 : NaN):(0.28):(0) with xerrorbars \\
       pt -1 lw 2.5 lc rgb "#c0392b" title "raw upper end, where lower", \\
     "$work/belt" using (\$1 + 0.36):(\$5 >= 0 ? \$5 : NaN) with points pt 9 ps 1.1 \\
       lc rgb "#1f5fa8" title "classical upper limit (where positive)", \\
     "$work/belt" using (\$1 + 0.36):6 with points pt 7 ps 0.8 lc rgb "#7b3294" \\
       title "Bayesian upper limit"
EOF
echo "$0: wrote $belt_output"

gnuplot <<EOF
set terminal svg size 800,520 dynamic font "sans,13" background rgb "white"
set output "$expected_output"
set title "CL = 0.90, no signal: the unified upper limit to expect against the background"
set xlabel "expected background b"
set ylabel "upper limit on the signal s"
set xrange [0:15]
set yrange [0:*]
set xtics 1
set grid lc rgb "#dddddd"
set key top left box opaque Left reverse spacing 1.2 width 1
plot "$work/expected" using 1:4:7 with filledcurves fc rgb "#fde68a" fs solid 1 \\
       title "95% of outcomes (Phi(-2) to Phi(2))", \\
     "$work/expected" using 1:5:6 with filledcurves fc rgb "#86c98c" fs solid 1 \\
       title "68% of outcomes (Phi(-1) to Phi(1))", \\
     "$work/expected" using 1:3 with lines lw 2 lc rgb "#222222" dt 2 title "median", \\
     "$work/expected" using 1:2 with lines lw 2.5 lc rgb "#1f5fa8" title "mean"
EOF
echo "$0: wrote $expected_output from $(wc -l <"$work/expected") backgrounds"
