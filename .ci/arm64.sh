#!/usr/bin/env bash
# The arm64 build: cross compiles the program, the library and the tests, then runs the whole
# test suite under user-mode emulation (the machine needs no binfmt_misc). Prints the count
# of tests and how long the build and the run took.
#
# Usage: .ci/arm64.sh [BUILD_DIR]   (default: build-arm64)
# Needs: cmake, ninja, g++-aarch64-linux-gnu, libc6-dev-arm64-cross, qemu-user-static and
#        googletest (the sources, built here with the cross compiler).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-arm64}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

start=$(date +%s)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DUPLIMIT_BUILD_BENCH=OFF
# The default target is the program, the shared and static library and the tests.
nice cmake --build "$build_dir" -j2
built=$(date +%s)

status=0
nice ctest --test-dir "$build_dir" --output-on-failure -j2 --no-tests=error 2>&1 | tee "$log" ||
  status=$?
done_at=$(date +%s)

summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no test summary")
skipped=$(grep -c '(Skipped)$' "$log" || true)
echo "== arm64: $summary; $skipped skipped;" \
  "build $((built - start)) s, tests $((done_at - built)) s"
exit "$status"
