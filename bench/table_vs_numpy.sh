#!/usr/bin/env bash
# uplimit-table against the two ways a user would otherwise get the limits of a file of rows:
# the numpy/scipy script (numpy.loadtxt, the formulas over scipy.special's ndtr and ndtri,
# numpy.savetxt) and the console program fed the same rows. All run interleaved, round after
# round, on the same generated file, and the medians of their wall and CPU times are compared:
# the machine is shared, so only ratios measured side by side mean anything.
# Peak resident memory of uplimit-table is measured at 10^5 and 10^6 rows.
#
# Usage: bench/table_vs_numpy.sh [BUILD_DIR] [ROWS] [ROUNDS]
#   (default: build 1000000 5; needs /usr/bin/python3 with python3-numpy and python3-scipy,
#   GNU time at /usr/bin/time, and bc)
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
  "$python" - "$1" "$2" <<'EOF'
import random, sys
random.seed(13)
with open(sys.argv[2], "w") as f:
    for _ in range(int(sys.argv[1])):
        cl = random.choice(("0.6827", "0.9", "0.95", "0.99"))
        f.write(f"{cl} {random.uniform(-3, 5):.4f} {random.uniform(0.1, 3):.3f}\n")
EOF
}

# The script a user would write instead: numpy.savetxt as it comes (fmt "%.18e"), and with
# fmt "%.9g" (nine digits, as many as a single needs), which is quicker to write.
cat >"$work/limits.py" <<'EOF'
import sys
import numpy as np
from scipy.special import ndtr, ndtri

cl, x0, sigma = np.loadtxt(sys.argv[1], unpack=True)
simple = x0 + sigma * ndtri(cl)
p_neg = ndtr(-x0 / sigma)
recommended = x0 + sigma * ndtri(p_neg + cl * (1 - p_neg))
table = np.column_stack([cl, x0, sigma, simple, recommended, p_neg])
header = "cl,x0,sigma,simple,recommended,p_neg"
if len(sys.argv) > 3:
    np.savetxt(sys.argv[2], table, fmt=sys.argv[3], delimiter=",", header=header, comments="")
else:
    np.savetxt(sys.argv[2], table, delimiter=",", header=header, comments="")
EOF

make_rows "$rows" "$work/rows.txt"
echo "rows: $rows ($(stat -c %s "$work/rows.txt") bytes), rounds: $rounds, $(nproc) cores," \
  "load average $(cut -d' ' -f1 /proc/loadavg)"

# One run: "wall cpu" in seconds (cpu: user + system), its output into a file.
measure() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1 || true
  # The last line: GNU time puts a note of a non-zero exit status (the console's) before it.
  tail -n 1 "$work/time" | awk '{ printf "%s %.2f\n", $1, $2 + $3 }'
}
# CONTENDERS="table table_scalar" times uplimit-table alone (its vector path and, forced, its
# scalar one), without the slower contenders.
names=(${CONTENDERS:-table table_scalar numpy numpy9 console})
declare -A label_of=([table]="uplimit-table" [table_scalar]="uplimit-table, scalar path"
  [numpy]="numpy/scipy, savetxt as is" [numpy9]="numpy/scipy, savetxt %.9g"
  [console]="console uplimit")
declare -A walls cpus
for ((r = 0; r < rounds; r++)); do
  for name in "${names[@]}"; do
    case $name in
      table) m=$(measure sh -c '"$1" "$2" >"$3"' _ "$table" "$work/rows.txt" "$work/table.csv") ;;
      table_scalar) m=$(measure sh -c 'UPLIMIT_PASS=scalar "$1" "$2" >"$3"' _ "$table" \
        "$work/rows.txt" "$work/table_scalar.csv") ;;
      numpy) m=$(measure "$python" "$work/limits.py" "$work/rows.txt" "$work/numpy.csv") ;;
      numpy9) m=$(measure "$python" "$work/limits.py" "$work/rows.txt" "$work/numpy9.csv" "%.9g") ;;
      console) m=$(measure sh -c '"$1" <"$2" >"$3"' _ "$console" "$work/rows.txt" "$work/console.txt") ;;
    esac
    walls[$name]+="${m% *} "
    cpus[$name]+="${m#* } "
  done
done
median() {
  printf '%s\n' $1 | sort -g |
    awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
# The programs agree on the number of rows (the console writes two result lines a row).
[ "$(($(wc -l <"$work/table.csv") - 1))" = "$rows" ] ||
  echo "warning: uplimit-table wrote $(wc -l <"$work/table.csv") lines" >&2
if [ -f "$work/console.txt" ] && [ "$(grep -c 'simple  procedure' "$work/console.txt")" != "$rows" ]; then
  echo "warning: the console computed another number of rows" >&2
fi
# Both paths of uplimit-table write the same bytes.
if [ -f "$work/table_scalar.csv" ] && ! cmp -s "$work/table.csv" "$work/table_scalar.csv"; then
  echo "warning: uplimit-table's vector and scalar paths wrote different output" >&2
fi

printf '%-28s %8s %8s %12s %11s %11s\n' "median of $rounds rounds" "wall s" "cpu s" "rows/s" \
  "table/this" "(cpu)"
tw=$(median "${walls[table]}")
tc=$(median "${cpus[table]}")
for i in "${!names[@]}"; do
  name=${names[$i]}
  w=$(median "${walls[$name]}")
  c=$(median "${cpus[$name]}")
  printf '%-28s %8.2f %8.2f %12.0f %11.3f %11.3f\n' "${label_of[$name]}" "$w" "$c" \
    "$(echo "$rows / $w" | bc -l)" "$(echo "$tw / $w" | bc -l)" "$(echo "$tc / $c" | bc -l)"
done

# Peak resident memory: the same for 10^5 and 10^6 rows when the command streams.
for n in 100000 1000000; do
  make_rows "$n" "$work/rss.txt"
  /usr/bin/time -f %M -o "$work/rss" "$table" "$work/rss.txt" >"$work/rss.csv"
  echo "uplimit-table peak RSS, $n rows: $(cat "$work/rss") KB"
done
