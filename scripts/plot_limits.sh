#!/usr/bin/env bash
# Draws docs/limits.svg: the simple and the recommended upper limit as functions of X0/sigma,
# for CL = 0.90 and 0.95, as the built program computes them; and docs/unified.svg: the 90%
# belt of the unified interval, as the built Python module computes it, with the two limits of
# the program on the same axes.
#
# Usage: scripts/plot_limits.sh BUILD_DIR [OUTPUT.svg [UNIFIED.svg]]
#   BUILD_DIR holds the built uplimit and python/uplimit; the outputs default to
#   docs/limits.svg and docs/unified.svg.
# Needs gnuplot (Debian: gnuplot-nox) and, for the second figure, /usr/bin/python3 with numpy;
# installs nothing.
#
# All passes go through one run of the program: one input line per pass, the output read back
# from the pipe. With sigma = 1, X0 is X0/sigma and a limit is the limit in units of sigma.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD_DIR [OUTPUT.svg [UNIFIED.svg]]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
binary=$1/uplimit
output=${2:-$repo/docs/limits.svg}
unified_output=${3:-$repo/docs/unified.svg}
[ -x "$binary" ] || { echo "$0: no program at $binary" >&2; exit 2; }
command -v gnuplot >/dev/null 2>&1 || {
  echo "$0: gnuplot is needed (Debian package gnuplot-nox)" >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The grid: X0 from -4 to 4 in steps of 0.05, sigma 1, first for CL 0.90, then for 0.95.
awk 'BEGIN {
  split("0.90 0.95", cls, " ")
  for (c = 1; c <= 2; c++)
    for (i = -80; i <= 80; i++) printf "%s %.2f 1\n", cls[c], i / 20
}' >"$work/input"
passes=$(wc -l <"$work/input")

# The run ends at the end of the input with report F6501 and status 1: that is its normal end.
status=0
"$binary" <"$work/input" >"$work/output" 2>"$work/errors" || status=$?
if [ "$status" != 1 ] || ! grep -q 'F6501' "$work/errors"; then
  echo "$0: the run did not end at the end of the input (status $status):" >&2
  tr -d '\r' <"$work/errors" >&2
  exit 1
fi

# Each pass writes the simple limit on one line and the recommended one (or the notice that
# it is not calculated) on the next; the 15-character value field follows the label. The
# notice becomes NaN, a gap in the plot.
tr -d '\r' <"$work/output" | awk '
  /simple  procedure  X\(CL\)=/ { sub(/.*X\(CL\)=/, ""); simple = $1 + 0; next }
  /PDG recommendation X\(CL\)=/ { sub(/.*X\(CL\)=/, ""); print simple, $1 + 0; next }
  /PDG recommendation isn.t calculated/ { print simple, "NaN" }
' >"$work/limits"
got=$(wc -l <"$work/limits")
if [ "$got" != "$passes" ]; then
  echo "$0: $passes passes fed, $got result pairs read back" >&2
  exit 1
fi

# Columns: X0, CL, simple limit, recommended limit; a blank line between the two CLs.
paste -d ' ' "$work/input" "$work/limits" |
  awk '$1 != cl && NR > 1 { print ""; print "" } { cl = $1; print $2, $1, $4, $5 }' \
    >"$work/table"

# The frame both figures share, so that they read side by side: output, title, y label.
frame() {
  cat <<EOF_FRAME
set terminal svg size 800,520 dynamic font "sans,13" background rgb "white"
set output "$1"
set title "$2"
set xlabel "X0 / sigma (measured value in units of its error)"
set ylabel "$3"
set xrange [-4:4]
set yrange [-3:6.5]
set xtics 1
set ytics 1
set grid lc rgb "#dddddd"
set key top left box opaque Left reverse spacing 1.2 width 1
set xzeroaxis lt 1 lc rgb "#888888" lw 1
EOF_FRAME
}

mkdir -p "$(dirname "$output")"
gnuplot <<EOF
$(frame "$output" "Upper limits of a non-negative quantity, one Gaussian measurement X0 with error sigma" \
  "upper limit / sigma")
plot "$work/table" index 0 using 1:4 with lines lw 2.5 lc rgb "#1f5fa8" dt 1 \
       title "recommended, CL = 0.90", \
     "$work/table" index 0 using 1:3 with lines lw 2 lc rgb "#1f5fa8" dt 2 \
       title "simple, CL = 0.90", \
     "$work/table" index 1 using 1:4 with lines lw 2.5 lc rgb "#c0392b" dt 1 \
       title "recommended, CL = 0.95", \
     "$work/table" index 1 using 1:3 with lines lw 2 lc rgb "#c0392b" dt 2 \
       title "simple, CL = 0.95"
EOF
echo "$0: wrote $output from $passes passes"

# The unified belt at CL 0.90 from the library, on a finer grid: X0, lower end, upper end.
PYTHONPATH=$1/python /usr/bin/python3 - >"$work/unified" <<'EOF_PY'
import numpy as np
import uplimit

x0 = np.linspace(-4.0, 4.0, 801)
lower, upper = uplimit.unified_interval(0.90, x0, 1.0)
for row in zip(x0, lower, upper):
    print("%.3f %.9f %.9f" % row)
EOF_PY

gnuplot <<EOF
$(frame "$unified_output" "CL = 0.90: the unified interval beside the two upper limits" \
  "mu / sigma (true value in units of the error)")
plot "$work/unified" using 1:2:3 with filledcurves fc rgb "#d5e8d4" fs solid 0.8 \\
       title "unified interval (Feldman-Cousins)", \\
     "$work/unified" using 1:3 with lines lw 2 lc rgb "#2e7d32" notitle, \\
     "$work/unified" using 1:2 with lines lw 2 lc rgb "#2e7d32" notitle, \\
     "$work/table" index 0 using 1:4 with lines lw 2.5 lc rgb "#1f5fa8" dt 1 \\
       title "recommended upper limit", \\
     "$work/table" index 0 using 1:3 with lines lw 2 lc rgb "#1f5fa8" dt 2 \\
       title "simple upper limit"
EOF
echo "$0: wrote $unified_output from $(wc -l <"$work/unified") unified intervals"
