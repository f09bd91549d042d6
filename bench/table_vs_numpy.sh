#!/usr/bin/env bash
# uplimit-table against the two ways a user would otherwise get the limits of a file of rows:
# the numpy/scipy script (numpy.loadtxt, the formulas over scipy.special's ndtr and ndtri,
# numpy.savetxt) and the console program fed the same rows. The three run interleaved, round
# after round, on the same generated file, and the medians of their wall times are compared:
# the machine is shared, so only ratios measured side by side mean anything.
# Peak resident memory of uplimit-table is measured at 10^5 and 10^6 rows.
#
# Usage: bench/table_vs_numpy.sh [BUILD_DIR] [ROWS] [ROUNDS]
#   (default: build 1000000 5; needs /usr/bin/python3 with python3-numpy and python3-scipy,
#   and GNU time at /usr/bin/time)
set -euo pipefail
build=${1:-build}
rows=${2:-1000000}
rounds=${3:-5}
table=$build/table/uplimit-table
console=$build/uplimit
python=/usr/bin/python3
for f in "$table" "$console"; do [ -x "$f" ] || { echo "no $f: build it first" >&2; exit 1; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rows as a physicist's file holds them: a few confidence levels, values around zero.
make_rows() {
  "$python" - "$1" "$2" <<'PY'
import random, sys
random.seed(13)
with open(sys.argv[2], "w") as f:
    for _ in range(int(sys.argv[1])):
        cl = random.choice(("0.6827", "0.9", "0.95", "0.99"))
        f.write(f"{cl} {random.uniform(-3, 5):.4f} {random.uniform(0.1, 3):.3f}\n")
PY
}

# The script a user would write instead.
cat >"$work/limits.py" <<'PY'
import sys
import numpy as np
from scipy.special import ndtr, ndtri

cl, x0, sigma = np.loadtxt(sys.argv[1], unpack=True)
simple = x0 + sigma * ndtri(cl)
p_neg = ndtr(-x0 / sigma)
recommended = x0 + sigma * ndtri(p_neg + cl * (1 - p_neg))
np.savetxt(sys.argv[2], np.column_stack([cl, x0, sigma, simple, recommended, p_neg]),
           fmt="%.9g", delimiter=",", header="cl,x0,sigma,simple,recommended,p_neg", comments="")
PY

make_rows "$rows" "$work/rows.txt"
echo "rows: $rows ($(stat -c %s "$work/rows.txt") bytes), rounds: $rounds"

# Wall seconds of one run (its output into a file of the work directory).
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
declare -a t_table t_numpy t_console
for ((r = 0; r < rounds; r++)); do
  t_table+=("$(wall sh -c '"$1" "$2" >"$3"' _ "$table" "$work/rows.txt" "$work/table.csv")")
  t_numpy+=("$(wall "$python" "$work/limits.py" "$work/rows.txt" "$work/numpy.csv")")
  t_console+=("$(wall sh -c '"$1" <"$2" >"$3"' _ "$console" "$work/rows.txt" "$work/console.txt")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
mt=$(median "${t_table[@]}")
mn=$(median "${t_numpy[@]}")
mc=$(median "${t_console[@]}")
# The three agree on the number of rows (the console writes two result lines a row).
[ "$(($(wc -l <"$work/table.csv") - 1))" = "$rows" ] || echo "warning: uplimit-table wrote $(wc -l <"$work/table.csv") lines" >&2
[ "$(grep -c 'simple  procedure' "$work/console.txt")" = "$rows" ] || echo "warning: the console computed another number of rows" >&2

printf '%-28s %10s %14s\n' "median wall time" "seconds" "rows/s"
for name in table numpy console; do
  case $name in table) m=$mt label="uplimit-table" ;; numpy) m=$mn label="numpy/scipy script" ;; console) m=$mc label="console uplimit" ;; esac
  printf '%-28s %10.3f %14.0f\n' "$label" "$m" "$(echo "$rows / $m" | bc -l)"
done
printf 'uplimit-table / numpy script: %.3f   uplimit-table / console: %.3f\n' \
  "$(echo "$mt / $mn" | bc -l)" "$(echo "$mt / $mc" | bc -l)"

# Peak resident memory: the same for 10^5 and 10^6 rows when the command streams.
for n in 100000 1000000; do
  make_rows "$n" "$work/rss.txt"
  /usr/bin/time -f %M -o "$work/rss" "$table" "$work/rss.txt" >"$work/rss.csv"
  echo "uplimit-table peak RSS, $n rows: $(cat "$work/rss") KB"
done
