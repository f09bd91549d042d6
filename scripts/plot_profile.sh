#!/usr/bin/env bash
# Draws docs/profile_coverage.svg: how often the 90% profile-likelihood interval covers the true
# signal s over a background b = 3 measured by a sideband of the same size (tau = 1), by exact
# sums (scripts/profile_coverage.py), beside the unified interval of the same background known
# and the Bayesian upper limit with the sideband.
# Every value comes from the built Python module.
#
# Usage: scripts/plot_profile.sh BUILD_DIR [OUTPUT.svg]
# Needs gnuplot (Debian: gnuplot-nox) and /usr/bin/python3 with numpy; installs nothing.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [OUTPUT.svg]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
output=${2:-$repo/docs/profile_coverage.svg}
[ -d "$1/python/uplimit" ] || { echo "$0: no Python module under $1/python" >&2; exit 2; }
command -v gnuplot >/dev/null 2>&1 || {
  echo "$0: gnuplot is needed (Debian package gnuplot-nox)" >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Columns: s, the profile interval's coverage (sideband), the unified interval's (b known), the
# Bayesian upper limit's (sideband).
PYTHONPATH=$1/python:$repo/scripts /usr/bin/python3 - "$work/coverage" <<'EOF_PY'
import sys

import numpy as np

import uplimit
from profile_coverage import last_count, pmf, sideband_coverage

cl, b, tau = 0.90, 3.0, 1.0
signals = np.linspace(0.0, 10.0, 401)
profile = sideband_coverage(cl, b, tau, signals)
bayes = sideband_coverage(cl, b, tau, signals, bayes=True)
n = np.arange(last_count(signals[-1] + b) + 1)
unified = uplimit.poisson_unified(cl, n, b)
with open(sys.argv[1], "w") as out:
    for s, p, q in zip(signals, profile, bayes):
        covered = (unified.lower <= s) & (s <= unified.upper)
        known = float(np.sum(pmf(n.astype(float), s + b)[covered]))
        print("%.4f %.9f %.9f %.9f" % (s, p, known, q), file=out)
EOF_PY

mkdir -p "$(dirname "$output")"
gnuplot <<EOF
set terminal svg size 800,480 dynamic font "sans,13" background rgb "white"
set output "$output"
set title "CL = 0.90, b = 3: how often the interval holds the true signal s"
set xlabel "true signal s"
set ylabel "coverage"
set xrange [0:10]
set yrange [0.85:1.005]
set ytics 0.02
set grid lc rgb "#dddddd"
set key bottom right box opaque Left reverse spacing 1.2 width 1
plot 0.9 with lines dt 2 lw 1.5 lc rgb "#555555" title "CL", \\
     "$work/coverage" using 1:2 with lines lw 2 lc rgb "#c0392b" \\
       title "profile likelihood, b from a sideband (tau = 1)", \\
     "$work/coverage" using 1:3 with lines lw 2 lc rgb "#2e7d32" title "unified, b known", \\
     "$work/coverage" using 1:4 with lines lw 2 lc rgb "#7b3294" \\
       title "Bayesian upper limit, b from the sideband"
EOF
echo "wrote $output"
