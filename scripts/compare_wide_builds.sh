#!/bin/sh
# Builds the pass digest tool (tests/core/exact/pass_digest.cpp) in two configurations, the x87
# wide type and UPLIMIT_WIDE_DOUBLE=ON, and where an aarch64 cross compiler and emulator are
# installed also for aarch64 (whose long double is IEEE quad), runs each over the same inputs
# and compares their output: the Reals of the pass must not depend on the wide type.
#
#   scripts/compare_wide_builds.sh             every 997th input (about 4 million calls)
#   scripts/compare_wide_builds.sh --stride N  every N-th input
#   scripts/compare_wide_builds.sh --all       every input (about 2^31 calls per build; the
#                                              aarch64 run under the emulator takes hours, so
#                                              it is left out unless UPLIMIT_COMPARE_ARM64_ALL=1)
#
# Build directories: build-compare-x87 and build-compare-wide-double in the source tree, the
# aarch64 binary in build-compare-arm64; each keeps its digests in digests.txt.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
args="$*"
status=0

build() {  # build <dir> <extra cmake options...>
  dir=$1
  shift
  cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=Release -DUPLIMIT_BUILD_BENCH=OFF "$@" \
    >/dev/null
  cmake --build "$root/$dir" --target pass_digest -j2 >/dev/null
}

run() {  # run <name> <command...>
  name=$1
  shift
  start=$(date +%s)
  # shellcheck disable=SC2086 # the arguments split as given
  "$@" $args >"$root/build-compare-$name/digests.txt"
  echo "$name: $(wc -l <"$root/build-compare-$name/digests.txt") blocks in $(($(date +%s) - start)) s"
}

build build-compare-x87 -DUPLIMIT_WIDE_DOUBLE=OFF
build build-compare-wide-double -DUPLIMIT_WIDE_DOUBLE=ON
run x87 "$root/build-compare-x87/tests/pass_digest"
run wide-double "$root/build-compare-wide-double/tests/pass_digest"
if diff "$root/build-compare-x87/digests.txt" "$root/build-compare-wide-double/digests.txt"; then
  echo "x87 and wide-double builds: same digests"
else
  echo "x87 and wide-double builds: digests differ"
  status=1
fi

emulator=$(command -v qemu-aarch64-static || command -v qemu-aarch64 || true)
if command -v aarch64-linux-gnu-g++ >/dev/null && [ -n "$emulator" ]; then
  if [ "$mode" = "--all" ] && [ "${UPLIMIT_COMPARE_ARM64_ALL:-0}" != 1 ]; then
    echo "aarch64: left out of --all (set UPLIMIT_COMPARE_ARM64_ALL=1)"
  else
    mkdir -p "$root/build-compare-arm64"
    aarch64-linux-gnu-g++ -std=c++20 -O2 -ffp-contract=off -fno-fast-math -fno-math-errno \
      -static -pthread -I"$root/src" -o "$root/build-compare-arm64/pass_digest" \
      "$root/src/core/exact/fault.cpp" "$root/src/core/exact/real.cpp" \
      "$root/src/core/exact/gauss.cpp" "$root/src/core/exact/rounded_elementary.cpp" \
      "$root/tests/core/exact/pass_digest.cpp"
    run arm64 "$emulator" "$root/build-compare-arm64/pass_digest"
    if diff "$root/build-compare-x87/digests.txt" "$root/build-compare-arm64/digests.txt"; then
      echo "x87 and aarch64 builds: same digests"
    else
      echo "x87 and aarch64 builds: digests differ"
      status=1
    fi
  fi
else
  echo "aarch64: no cross compiler or emulator, left out"
fi
exit $status
