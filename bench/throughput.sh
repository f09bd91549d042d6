#!/usr/bin/env bash
# Throughput, instruction count, system calls, start-up and peak memory of an uplimit build.
#
#   bench/throughput.sh BINARY [N]        (N passes, default 200000)
#
# The program and the floor (bench/floor.c: the same system calls, no computation) run on the
# same N lines of generated input, interleaved over several rounds; the machine is shared, so
# each round gives one ratio and the median of the rounds is reported with its spread.
#
# Environment (all optional):
#   ROUNDS=7                timing rounds
#   CALLGRIND_N=20000       passes for the instruction count (callgrind) and the syscall count
#   STARTUP_RUNS=400        runs on empty input per start-up round
#   CALLGRIND_OUT=FILE      keep the callgrind profile of the CALLGRIND_N run there
#   CC=cc                   compiler for the floor and the helpers
#
# Needs: a C compiler, valgrind, strace, awk. Installs nothing.
# The last line of output is machine-readable:
#   ratio_vs_floor=... instr_per_pass=... syscalls_per_pass=... startup_ratio=... rss_kb=... rss_kb_10x=...
set -euo pipefail

usage() { echo "usage: $0 BINARY [N]" >&2; exit 2; }
[[ $# -ge 1 && $# -le 2 ]] || usage
bin=$(realpath -- "$1")
n=${2:-200000}
[[ -x $bin ]] || { echo "$0: $1 is not an executable" >&2; exit 2; }
[[ $n =~ ^[1-9][0-9]*$ ]] || { echo "$0: N must be a positive integer" >&2; exit 2; }
rounds=${ROUNDS:-7}
cg_n=${CALLGRIND_N:-20000}
startup_runs=${STARTUP_RUNS:-400}
cc=${CC:-cc}
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)

for tool in "$cc" valgrind strace awk; do
  command -v "$tool" > /dev/null || { echo "$0: $tool not found" >&2; exit 2; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/uplimit-bench.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT

# ---------------------------------------------------------------------------------------------
# Helpers: the floor, the start-up yardstick, and a runner that times child processes and reads
# their peak resident size (wait4), so that neither the shell's fork nor a time utility is
# part of what is measured.
"$cc" -O2 -o "$tmp/floor" "$here/floor.c"
"$cc" -O2 -o "$tmp/minimal" "$here/minimal.c"
cat > "$tmp/runner.c" << 'EOF'
/* runner RUNS STDIN EXPECTED_STATUS PROGRAM: runs PROGRAM RUNS times one after another with
 * standard input from the file STDIN and standard output and error on /dev/null. Prints the
 * total wall time in nanoseconds, the largest peak resident size in kB, the total CPU time
 * (user and system) in nanoseconds, and the runner's own peak resident size in kB. Exits 1 if
 * any run ends other than with EXPECTED_STATUS.
 *
 * A child's peak resident size as the kernel reports it is at least that of its parent when it
 * was started (the address space it ran in before exec counts toward it), so the runner is
 * linked statically to stay small, and reports its own peak: a figure close to that may be
 * the runner's rather than the child's. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv) {
  if (argc != 5) return 2;
  long runs = atol(argv[1]);
  int expected = atoi(argv[3]);
  char *child_argv[] = {argv[4], NULL};
  long long total_ns = 0;
  long long cpu_ns = 0;
  long max_rss = 0;
  for (long i = 0; i < runs; ++i) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, argv[2], O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid;
    if (posix_spawn(&pid, argv[4], &fa, NULL, child_argv, environ) != 0) {
      perror("posix_spawn");
      return 1;
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid) {
      perror("wait4");
      return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) {
      fprintf(stderr, "runner: %s ended with status 0x%x, expected exit %d\n", argv[4], status,
              expected);
      return 1;
    }
    total_ns += (t1.tv_sec - t0.tv_sec) * 1000000000LL + (t1.tv_nsec - t0.tv_nsec);
    cpu_ns += (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000000LL +
              (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1000LL;
    if (ru.ru_maxrss > max_rss) max_rss = ru.ru_maxrss;
  }
  /* The runner's own peak is its address space's (VmHWM): getrusage would also count what the
   * runner inherited from its parent in the same way. */
  long self_hwm = -1;
  FILE *status_file = fopen("/proc/self/status", "r");
  if (status_file != NULL) {
    char line[256];
    while (fgets(line, sizeof line, status_file) != NULL) {
      if (sscanf(line, "VmHWM: %ld", &self_hwm) == 1) break;
    }
    fclose(status_file);
  }
  printf("%lld %ld %lld %ld\n", total_ns, max_rss, cpu_ns, self_hwm);
  return 0;
}
EOF
if ! "$cc" -O2 -static -o "$tmp/runner" "$tmp/runner.c" 2> /dev/null; then
  echo "warning: no static C library: peak RSS figures include the runner's own size" >&2
  "$cc" -O2 -o "$tmp/runner" "$tmp/runner.c"
fi

# ---------------------------------------------------------------------------------------------
# Input: one value list per line, "CL X0 sigma", the way a user types them. Deterministic: a
# Park-Miller generator (exact in awk's doubles), not awk's rand(), which differs between awks.
#   CL from {0.9, 0.95, 0.68}; X0 in [-5, 20] with 2 to 6 significant digits; sigma in
#   (0.1, 3] with 2 to 4. X0 is mirrored where the Gaussian would lie wholly below zero, so
#   every pass writes the 40-byte PDG line (the notice line is longer).
generate() {
  awk -v n="$1" '
    function rnd() { seed = (seed * 16807) % 2147483647; return seed / 2147483647 }
    BEGIN {
      seed = 20261211
      cl[0] = "0.9"; cl[1] = "0.95"; cl[2] = "0.68"
      for (i = 0; i < n; i++) {
        c = cl[int(rnd() * 3)]
        x = -5 + 25 * rnd()
        if (x > -0.01 && x < 0.01) x += 0.5   # no exponent form from %g
        xs = sprintf("%." (2 + int(rnd() * 5)) "g", x)
        ss = sprintf("%." (2 + int(rnd() * 3)) "g", 0.1 + 2.9 * rnd())
        if (ss + 0 <= 0.1) ss = "0.11"
        if (-(xs + 0) / (ss + 0) > 5) xs = substr(xs, 2)
        printf "%s %s %s\n", c, xs, ss
      }
    }'
}

generate "$n" > "$tmp/in_n"
generate "$cg_n" > "$tmp/in_cg"
: > "$tmp/in_empty"

# The program must take every line as a valid pass and end at the end of input; a run that
# stopped early would time as fast as it is wrong.
check_run() {
  local input=$1 passes=$2 status=0
  "$bin" < "$input" > "$tmp/check_out" 2> "$tmp/check_err" || status=$?
  local got
  got=$(grep -c 'PDG recommendation X(CL)=' "$tmp/check_out" || true)
  if [[ $status -ne 1 || $got -ne $passes ]] || ! grep -q 'F6501' "$tmp/check_err"; then
    echo "$0: $bin did not run $passes passes to the end of input (exit $status, $got result pairs):" >&2
    head -c 600 "$tmp/check_err" >&2
    exit 1
  fi
}
check_run "$tmp/in_n" "$n"
printf 'input: %d passes, %d bytes (%s)\n' "$n" "$(wc -c < "$tmp/in_n")" "$(head -n1 "$tmp/in_n")"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minmax() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s..%s", lo, hi }'; }
run_ns() { "$tmp/runner" "$1" "$2" "$3" "$4" | awk '{ print $1 }'; }

# ---------------------------------------------------------------------------------------------
# 1. Wall time against the floor, interleaved; the order alternates between rounds. The CPU
# time (user + system) of the same runs is shown beside it: it leaves out the time a run waits
# for a core, which on a loaded machine is most of the noise.
: > "$tmp/ratios"
: > "$tmp/cpu_ratios"
: > "$tmp/prog_ns"
: > "$tmp/floor_ns"
: > "$tmp/prog_cpu"
: > "$tmp/floor_cpu"
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then
    read -r tp _ cp < <("$tmp/runner" 1 "$tmp/in_n" 1 "$bin")
    read -r tf _ cf < <("$tmp/runner" 1 "$tmp/in_n" 1 "$tmp/floor")
  else
    read -r tf _ cf < <("$tmp/runner" 1 "$tmp/in_n" 1 "$tmp/floor")
    read -r tp _ cp < <("$tmp/runner" 1 "$tmp/in_n" 1 "$bin")
  fi
  [[ -n ${tp:-} && -n ${tf:-} ]] || { echo "$0: a timed run failed" >&2; exit 1; }
  echo "$tp" >> "$tmp/prog_ns"
  echo "$tf" >> "$tmp/floor_ns"
  echo "$cp" >> "$tmp/prog_cpu"
  echo "$cf" >> "$tmp/floor_cpu"
  awk -v p="$tp" -v f="$tf" 'BEGIN { printf "%.4f\n", p / f }' >> "$tmp/ratios"
  awk -v p="$cp" -v f="$cf" 'BEGIN { printf "%.4f\n", (f > 0) ? p / f : 0 }' >> "$tmp/cpu_ratios"
  tp='' tf=''
done
ratio=$(median < "$tmp/ratios")
ratio_spread=$(minmax < "$tmp/ratios")
prog_pass_ns=$(median < "$tmp/prog_ns" | awk -v n="$n" '{ printf "%.1f", $1 / n }')
floor_pass_ns=$(median < "$tmp/floor_ns" | awk -v n="$n" '{ printf "%.1f", $1 / n }')
prog_cpu_ns=$(median < "$tmp/prog_cpu" | awk -v n="$n" '{ printf "%.1f", $1 / n }')
floor_cpu_ns=$(median < "$tmp/floor_cpu" | awk -v n="$n" '{ printf "%.1f", $1 / n }')
echo "wall: program ${prog_pass_ns} ns/pass, floor ${floor_pass_ns} ns/pass;" \
  "ratio median $(printf '%.3f' "$ratio") over $rounds rounds (spread $ratio_spread)"
echo "CPU (user + system): program ${prog_cpu_ns} ns/pass, floor ${floor_cpu_ns} ns/pass;" \
  "ratio median $(printf '%.3f' "$(median < "$tmp/cpu_ratios")") (spread $(minmax < "$tmp/cpu_ratios"))"

# ---------------------------------------------------------------------------------------------
# 2. User-space instructions per pass: callgrind at CALLGRIND_N passes less the run on empty
# input (start-up, banner, end-of-input report), divided by the passes.
callgrind_ir() {
  local input=$1 out=$2
  valgrind --tool=callgrind --callgrind-out-file="$out" "$bin" < "$input" > /dev/null 2> "$tmp/vg_err" || true
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}
ir_n=$(callgrind_ir "$tmp/in_cg" "$tmp/cg_n.out")
ir_0=$(callgrind_ir "$tmp/in_empty" "$tmp/cg_0.out")
[[ -n $ir_n && -n $ir_0 ]] || { echo "$0: callgrind gave no totals" >&2; cat "$tmp/vg_err" >&2; exit 1; }
instr=$(awk -v a="$ir_n" -v b="$ir_0" -v n="$cg_n" 'BEGIN { printf "%.0f", (a - b) / n }')
echo "instructions: $instr per pass (Ir $ir_n at $cg_n passes, $ir_0 on empty input)"
if [[ -n ${CALLGRIND_OUT:-} ]]; then
  cp -- "$tmp/cg_n.out" "$CALLGRIND_OUT"
  cp -- "$tmp/cg_0.out" "${CALLGRIND_OUT}.empty"
fi

# ---------------------------------------------------------------------------------------------
# 3. System calls per pass, every kind counted, start-up and end left out the same way.
count_syscalls() {
  local prog=$1 input=$2
  strace -o "$tmp/strace.txt" "$prog" < "$input" > /dev/null 2>&1 || true
  grep -cE '^[a-z_0-9]+\(' "$tmp/strace.txt"
}
per_pass() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.3f", (a - b) / n }'; }
sc_n=$(count_syscalls "$bin" "$tmp/in_cg")
sc_0=$(count_syscalls "$bin" "$tmp/in_empty")
syscalls=$(per_pass "$sc_n" "$sc_0" "$cg_n")
strace -o "$tmp/strace.txt" "$bin" < "$tmp/in_cg" > /dev/null 2>&1 || true
reads=$(grep -c '^read(0,' "$tmp/strace.txt" || true)
writes=$(grep -c '^write(1,' "$tmp/strace.txt" || true)
fsc_n=$(count_syscalls "$tmp/floor" "$tmp/in_cg")
fsc_0=$(count_syscalls "$tmp/floor" "$tmp/in_empty")
floor_syscalls=$(per_pass "$fsc_n" "$fsc_0" "$cg_n")
echo "system calls: $syscalls per pass (reads of fd 0: $reads, writes to fd 1: $writes" \
  "at $cg_n passes; floor: $floor_syscalls per pass); start-up and end: $sc_0 (floor $fsc_0)"
if [[ $syscalls != "$floor_syscalls" ]]; then
  echo "warning: the program and the floor differ in system calls per pass" >&2
fi

# ---------------------------------------------------------------------------------------------
# 4. Start-up: runs on empty input against the minimal C program, interleaved in rounds.
: > "$tmp/su_ratios"
: > "$tmp/su_prog"
: > "$tmp/su_min"
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then
    tp=$(run_ns "$startup_runs" "$tmp/in_empty" 1 "$bin")
    tm=$(run_ns "$startup_runs" "$tmp/in_empty" 0 "$tmp/minimal")
  else
    tm=$(run_ns "$startup_runs" "$tmp/in_empty" 0 "$tmp/minimal")
    tp=$(run_ns "$startup_runs" "$tmp/in_empty" 1 "$bin")
  fi
  echo "$tp" >> "$tmp/su_prog"
  echo "$tm" >> "$tmp/su_min"
  awk -v p="$tp" -v m="$tm" 'BEGIN { printf "%.4f\n", p / m }' >> "$tmp/su_ratios"
done
startup_ratio=$(median < "$tmp/su_ratios")
su_prog_us=$(median < "$tmp/su_prog" | awk -v k="$startup_runs" '{ printf "%.1f", $1 / k / 1000 }')
su_min_us=$(median < "$tmp/su_min" | awk -v k="$startup_runs" '{ printf "%.1f", $1 / k / 1000 }')
echo "start-up: program ${su_prog_us} us/run, minimal C ${su_min_us} us/run;" \
  "ratio median $(printf '%.3f' "$startup_ratio") (spread $(minmax < "$tmp/su_ratios"))"

# ---------------------------------------------------------------------------------------------
# 5. Peak resident size at N and at 10 N passes: a program that holds nothing per pass has the
# same peak at both.
rss_kb=$("$tmp/runner" 1 "$tmp/in_n" 1 "$bin" | awk '{ print $2 }')
generate $((10 * n)) > "$tmp/in_10n"
rss_kb_10x=$("$tmp/runner" 1 "$tmp/in_10n" 1 "$bin" | awk '{ print $2 }')
rm -f -- "$tmp/in_10n"
floor_rss=$("$tmp/runner" 1 "$tmp/in_n" 1 "$tmp/floor" | awk '{ print $2 }')
read -r _ min_rss _ runner_rss < <("$tmp/runner" 1 "$tmp/in_empty" 0 "$tmp/minimal")
echo "peak RSS: ${rss_kb} kB at $n passes, ${rss_kb_10x} kB at $((10 * n)) (floor ${floor_rss} kB," \
  "minimal C ${min_rss} kB; the runner itself peaks at ${runner_rss} kB and may count toward them)"

printf 'ratio_vs_floor=%.3f instr_per_pass=%s syscalls_per_pass=%.2f startup_ratio=%.2f rss_kb=%s rss_kb_10x=%s\n' \
  "$ratio" "$instr" "$syscalls" "$startup_ratio" "$rss_kb" "$rss_kb_10x"
