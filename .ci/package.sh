#!/usr/bin/env bash
# Packaging check: builds a release binary, installs it into a temporary prefix, makes the
# Debian package, unpacks that into a temporary root, and runs each installed binary through
# one pass of the dialogue; checks that the manual page renders without a warning.
#
# Usage: .ci/package.sh [BUILD_DIR]   (default: build-package)
# Needs: cmake, ninja, a C++ compiler, dpkg-deb and dpkg-shlibdeps (dpkg-dev), groff and man;
#        mandoc is used when present.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-package}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package: FAIL: $*" >&2
  exit 1
}

# One pass, then end of input: the two result lines, the end-of-input report, status 1.
check_pass() {
  local binary=$1 where=$2 status=0
  printf '0.9 0 1\n' | "$binary" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "$where: exit status $status, expected 1"
  grep -q 'simple  procedure  X(CL)=       1\.281729' "$work/out" ||
    fail "$where: no simple limit 1.281729 in: $(tr '\r' '|' <"$work/out")"
  grep -q 'PDG recommendation X(CL)=       1\.645211' "$work/out" ||
    fail "$where: no recommended limit 1.645211 in: $(tr '\r' '|' <"$work/out")"
  grep -q 'run-time error F6501: READ(CON)' "$work/err" ||
    fail "$where: no end-of-input report in: $(tr '\r' '|' <"$work/err")"
  echo "package: $where: one pass gives 1.281729 and 1.645211, exit status 1"
}

# The page must render through man without a single groff warning.
check_man() {
  local page=$1 where=$2
  [ -f "$page" ] || fail "$where: no manual page at $page"
  MANWIDTH=80 MANROFFOPT=-ww man -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
    fail "$where: man -l $page failed: $(cat "$work/man.err")"
  [ ! -s "$work/man.err" ] || fail "$where: man -l $page warns: $(cat "$work/man.err")"
  grep -q '^DIAGNOSTICS' "$work/man.txt" || fail "$where: rendered page lacks DIAGNOSTICS"
  grep -q 'F6501' "$work/man.txt" || fail "$where: rendered page lacks F6501"
  echo "package: $where: man -l renders $(wc -l <"$work/man.txt") lines, no warning"
}

# --- the page itself ----------------------------------------------------------------------
groff -man -ww -z docs/uplimit.1 2>"$work/groff.err" || true
[ ! -s "$work/groff.err" ] || fail "groff warns on docs/uplimit.1: $(cat "$work/groff.err")"
if command -v mandoc >/dev/null 2>&1; then
  mandoc -Tlint -Wstyle docs/uplimit.1 || fail "mandoc -Tlint finds faults in docs/uplimit.1"
  echo "package: docs/uplimit.1: groff and mandoc lint clean"
else
  echo "package: docs/uplimit.1: groff clean (mandoc not installed, its lint skipped)"
fi

# --- build --------------------------------------------------------------------------------
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DUPLIMIT_BUILD_TESTS=OFF -DUPLIMIT_BUILD_BENCH=OFF >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configure"; }
[ -f "$build_dir/CPackConfig.cmake" ] ||
  fail "no CPackConfig.cmake: CMakeLists.txt must include(cmake/packaging.cmake)"
cmake --build "$build_dir" -j2

# --- cmake --install into a temporary prefix -----------------------------------------------
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/uplimit" ] || fail "install: no bin/uplimit under the prefix"
check_pass "$prefix/bin/uplimit" "cmake --install"
check_man "$prefix/share/man/man1/uplimit.1" "cmake --install"

# --- the Debian package -------------------------------------------------------------------
rm -f "$build_dir"/uplimit_*.deb
(cd "$build_dir" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$build_dir"/uplimit_*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single uplimit_*.deb"
deb=${debs[0]}
echo "package: built $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb --info "$deb" >"$work/info"
fields=(Package Version Architecture Maintainer Section Description)
# A dynamically linked binary must name the libraries it needs; the default static one has none.
if readelf -d "$build_dir/uplimit" 2>/dev/null | grep -q NEEDED; then fields+=(Depends); fi
for field in "${fields[@]}"; do
  grep -q "^ $field: ." "$work/info" || fail "$deb: control field $field missing"
done
dpkg-deb --contents "$deb" >"$work/contents"
grep -q ' \./usr/bin/uplimit$' "$work/contents" || fail "$deb: no /usr/bin/uplimit"
grep -q ' \./usr/share/man/man1/uplimit\.1\.gz$' "$work/contents" ||
  fail "$deb: no /usr/share/man/man1/uplimit.1.gz"

root=$work/root
dpkg-deb -x "$deb" "$root"
check_pass "$root/usr/bin/uplimit" "dpkg-deb -x"
check_man "$root/usr/share/man/man1/uplimit.1.gz" "dpkg-deb -x"

echo "package: all checks passed"
