#!/bin/sh
# Runs the array digest tool (tests/lib/array_digest.cpp: whole passes through uplimit_compute_n)
# once for every path of the library that this processor runs, each forced with UPLIMIT_PASS, and
# where an aarch64 cross compiler and emulator are installed also for aarch64 (its NEON path and
# its scalar one), and compares their output with the scalar path's: every path, on every
# processor, must give the same Reals and statuses.
#
#   scripts/compare_pass_paths.sh             every 997th input (about 5 million passes a path)
#   scripts/compare_pass_paths.sh --stride N  every N-th input
#   scripts/compare_pass_paths.sh --all       every input (about 3.2 10^9 passes a path; the
#                                             aarch64 runs under the emulator take hours, so they
#                                             are left out unless UPLIMIT_COMPARE_ARM64_ALL=1)
#
# Build directories: build-compare-paths in the source tree (and build-compare-arm64 for the
# aarch64 tool); each run's digests are kept in build-compare-paths/digests-<path>.txt.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
args="$*"
status=0
out="$root/build-compare-paths"

cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DUPLIMIT_BUILD_BENCH=OFF \
  -DUPLIMIT_BUILD_PYTHON=OFF >/dev/null
cmake --build "$out" --target array_digest -j2 >/dev/null

run() {  # run <label> <path> <command...>: the digests of one path, checked to be that path's
  label=$1
  path=$2
  shift 2
  start=$(date +%s)
  # shellcheck disable=SC2086 # the arguments split as given
  UPLIMIT_PASS=$path "$@" $args >"$out/digests-$label.txt" 2>"$out/path-$label.txt"
  ran=$(sed -n 's/^path: //p' "$out/path-$label.txt")
  echo "$label: path $ran, $(wc -l <"$out/digests-$label.txt") blocks in $(($(date +%s) - start)) s"
  if [ "$ran" != "$path" ]; then
    echo "$label: asked for $path, ran $ran"
    status=1
  fi
}

compare() {  # compare <label>: against the scalar path's digests
  if diff "$out/digests-scalar.txt" "$out/digests-$1.txt" >/dev/null; then
    echo "$1 and scalar: same digests"
  else
    echo "$1 and scalar: digests differ"
    diff "$out/digests-scalar.txt" "$out/digests-$1.txt" | head -n 10
    status=1
  fi
}

run scalar scalar "$out/tests/array_digest"
# The widest path first tells which the processor runs; each narrower vector path after it.
widest=$(env -u UPLIMIT_PASS "$out/tests/array_digest" --path)
case $widest in
  avx512) paths="avx512 avx2" ;;
  avx2) paths="avx2" ;;
  *) paths="" ;;
esac
for p in $paths; do
  run "$p" "$p" "$out/tests/array_digest"
  compare "$p"
done
[ -n "$paths" ] || echo "no vector path runs here ($widest): the scalar one alone"

emulator=$(command -v qemu-aarch64-static || command -v qemu-aarch64 || true)
if command -v aarch64-linux-gnu-g++ >/dev/null && [ -n "$emulator" ]; then
  if [ "$mode" = "--all" ] && [ "${UPLIMIT_COMPARE_ARM64_ALL:-0}" != 1 ]; then
    echo "aarch64: left out of --all (set UPLIMIT_COMPARE_ARM64_ALL=1)"
  else
    mkdir -p "$root/build-compare-arm64"
    # shellcheck disable=SC2046 # the source lists split into files
    aarch64-linux-gnu-g++ -std=c++20 -O2 -ffp-contract=off -fno-fast-math -fno-math-errno \
      -static -pthread -DUPLIMIT_VERSION='"0"' -I"$root/src" -I"$root/include" \
      -o "$root/build-compare-arm64/array_digest" \
      $(ls "$root"/src/core/*/*.cpp "$root"/src/lib/*.cpp) "$root/tests/lib/array_digest.cpp"
    run arm64-scalar scalar "$emulator" "$root/build-compare-arm64/array_digest"
    compare arm64-scalar
    run arm64-neon neon "$emulator" "$root/build-compare-arm64/array_digest"
    compare arm64-neon
  fi
else
  echo "aarch64: no cross compiler or emulator, left out"
fi
exit $status
