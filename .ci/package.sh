#!/usr/bin/env bash
# Packaging check: builds a release binary, installs it into a temporary prefix, makes the
# Debian package, unpacks that into a temporary root, and runs each installed binary through
# one pass of the dialogue (uplimit-table through two rows); checks that the manual pages
# render without a warning.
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

# uplimit-table: one good row and one bad one, the record of each, the message, status 1.
check_table() {
  local binary=$1 where=$2 status=0
  printf 'cl x0 sigma\n0.9 0 1\n0.9 1 0\n' | "$binary" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "$where: uplimit-table exit status $status, expected 1"
  printf 'line,cl,x0,sigma,simple,recommended,p_neg,status\n2,0.9,0,1,1.2817285,1.6452113,0.49999994,\n3,0.9,1,0,,,,M6103\n' |
    cmp -s - "$work/out" || fail "$where: uplimit-table wrote: $(cat "$work/out")"
  [ "$(cat "$work/err")" = "-:3: M6103: division by zero (sigma = 0)" ] ||
    fail "$where: uplimit-table reported: $(cat "$work/err")"
  echo "package: $where: uplimit-table gives the row's limits, the fault's code and status 1"
}

# The page must render through man without a single groff warning.
check_man() {
  local page=$1 where=$2
  [ -f "$page" ] || fail "$where: no manual page at $page"
  MANWIDTH=80 MANROFFOPT=-ww man -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
    fail "$where: man -l $page failed: $(cat "$work/man.err")"
  [ ! -s "$work/man.err" ] || fail "$where: man -l $page warns: $(cat "$work/man.err")"
  grep -q '^DIAGNOSTICS' "$work/man.txt" || fail "$where: rendered page lacks DIAGNOSTICS"
  grep -q "${3:-F6501}" "$work/man.txt" || fail "$where: rendered page lacks ${3:-F6501}"
  echo "package: $where: man -l renders $(wc -l <"$work/man.txt") lines, no warning"
}

# --- the pages themselves -----------------------------------------------------------------
for page in docs/uplimit.1 docs/uplimit-table.1; do
  groff -man -ww -z "$page" 2>"$work/groff.err" || true
  [ ! -s "$work/groff.err" ] || fail "groff warns on $page: $(cat "$work/groff.err")"
  if command -v mandoc >/dev/null 2>&1; then
    mandoc -Tlint -Wstyle "$page" || fail "mandoc -Tlint finds faults in $page"
    echo "package: $page: groff and mandoc lint clean"
  else
    echo "package: $page: groff clean (mandoc not installed, its lint skipped)"
  fi
done

# --- build --------------------------------------------------------------------------------
# As the `package` preset configures it: for /usr, so that the libraries go to the multiarch
# directory.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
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
check_table "$prefix/bin/uplimit-table" "cmake --install"
check_man "$prefix/share/man/man1/uplimit-table.1" "cmake --install" T6001

# --- the Debian package -------------------------------------------------------------------
# A staging tree left by an earlier run would end up in the new packages' md5sums.
rm -rf "$build_dir"/*.deb "$build_dir"/_CPack_Packages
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
grep -q ' \./usr/bin/uplimit-table$' "$work/contents" || fail "$deb: no /usr/bin/uplimit-table"
grep -q ' \./usr/share/man/man1/uplimit-table\.1\.gz$' "$work/contents" ||
  fail "$deb: no /usr/share/man/man1/uplimit-table.1.gz"

root=$work/root
dpkg-deb -x "$deb" "$root"
check_pass "$root/usr/bin/uplimit" "dpkg-deb -x"
check_man "$root/usr/share/man/man1/uplimit.1.gz" "dpkg-deb -x"
check_table "$root/usr/bin/uplimit-table" "dpkg-deb -x"
check_man "$root/usr/share/man/man1/uplimit-table.1.gz" "dpkg-deb -x" T6001

# --- what every package holds: its own long description, copyright and changelog -----------
for each in "$build_dir"/*.deb; do
  name=$(dpkg-deb --field "$each" Package)
  description_lines=$(dpkg-deb --field "$each" Description | wc -l)
  [ "$description_lines" -ge 4 ] || fail "$each: the Description has no long text"
  dpkg-deb --contents "$each" >"$work/each"
  for f in copyright changelog.Debian.gz; do
    grep -q " \./usr/share/doc/$name/$f\$" "$work/each" || fail "$each: no /usr/share/doc/$name/$f"
  done
  dpkg-deb --fsys-tarfile "$each" | tar -xO "./usr/share/doc/$name/copyright" >"$work/copyright"
  grep -q '^License: BSD-3-Clause$' "$work/copyright" || fail "$each: copyright names no BSD-3-Clause"
  grep -q '^ 3\. Neither the name of the copyright holder' "$work/copyright" ||
    fail "$each: copyright lacks the licence's text"
  dpkg-deb --fsys-tarfile "$each" | tar -xO "./usr/share/doc/$name/changelog.Debian.gz" |
    gzip -dc | head -n 1 | grep -q "^uplimit ($(dpkg-deb --field "$each" Version)) " ||
    fail "$each: the changelog does not begin with this version"
done
echo "package: every package has a long description, its copyright (BSD-3-Clause) and changelog"
if command -v lintian >/dev/null 2>&1; then
  # Errors only: the warnings are about things a local build cannot have (a signed upload, a
  # real maintainer address).
  lintian --fail-on error "$build_dir"/*.deb >"$work/lintian" 2>&1 ||
    { cat "$work/lintian"; fail "lintian finds errors"; }
  echo "package: lintian finds no error ($(grep -c '^W:' "$work/lintian" || true) warnings)"
fi

# --- the library, split as Debian splits one: run-time library and development files --------
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
runtime_deb=$(ls "$build_dir"/libuplimit1_*.deb 2>/dev/null) || fail "no libuplimit1_*.deb"
dev_deb=$(ls "$build_dir"/libuplimit-dev_*.deb 2>/dev/null) || fail "no libuplimit-dev_*.deb"
dpkg-deb --contents "$runtime_deb" >"$work/runtime"
grep -q " \./usr/lib/$multiarch/libuplimit\.so\.1 -> " "$work/runtime" ||
  fail "$runtime_deb: no libuplimit.so.1 in /usr/lib/$multiarch"
# (grep reads whole files here: grep -q ending a pipe early would fail it under pipefail.)
dpkg-deb --info "$runtime_deb" >"$work/runtime.info"
grep -q '^ Depends: .*libc6' "$work/runtime.info" || fail "$runtime_deb: no Depends on libc6"
dpkg-deb -I "$runtime_deb" shlibs >"$work/runtime.shlibs" || fail "$runtime_deb: no shlibs file"
grep -q '^libuplimit 1 libuplimit1' "$work/runtime.shlibs" || fail "$runtime_deb: shlibs names no libuplimit1"
dpkg-deb --contents "$dev_deb" >"$work/dev"
for f in include/uplimit/uplimit.h include/uplimit/uplimit.hpp lib/$multiarch/libuplimit.a \
  lib/$multiarch/libuplimit.so lib/$multiarch/pkgconfig/uplimit.pc \
  lib/$multiarch/pkgconfig/uplimit-static.pc lib/$multiarch/pkgconfig/uplimit-cxx.pc \
  lib/$multiarch/cmake/uplimit/uplimitConfig.cmake; do
  grep -q " \./usr/$f" "$work/dev" || fail "$dev_deb: no /usr/$f"
done
dpkg-deb --info "$dev_deb" >"$work/dev.info"
grep -q '^ Depends: libuplimit1 (= ' "$work/dev.info" || fail "$dev_deb: no Depends on libuplimit1"
# A C program built and run against the two packages unpacked together.
dpkg-deb -x "$runtime_deb" "$work/libroot"
dpkg-deb -x "$dev_deb" "$work/libroot"
printf '#include <uplimit/uplimit.h>\n#include <stdio.h>\nint main(void) { char f[16]; uplimit_format_field(1.5f, f); puts(f); return 0; }\n' >"$work/use.c"
cc "$work/use.c" -I"$work/libroot/usr/include" -L"$work/libroot/usr/lib/$multiarch" -luplimit \
  -Wl,-rpath,"$work/libroot/usr/lib/$multiarch" -o "$work/use"
[ "$("$work/use")" = "       1.500000" ] || fail "a program built on the library packages prints $("$work/use")"
echo "package: $(basename "$runtime_deb") and $(basename "$dev_deb"): contents, dependencies, a C program runs"

# --- the Python module, where it was built ---------------------------------------------------
if python_deb=$(ls "$build_dir"/python3-uplimit_*.deb 2>/dev/null); then
  dpkg-deb --info "$python_deb" >"$work/python.info"
  grep -q '^ Depends: .*python3-numpy' "$work/python.info" ||
    fail "$python_deb: no Depends on python3-numpy"
  # The extension is built for one Python version: the package must hold python3 to it.
  version=$(/usr/bin/python3 -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')
  grep -q "^ Depends: .*python3 (>= $version~), python3 (<< " "$work/python.info" ||
    fail "$python_deb: does not depend on python3 $version: $(grep Depends "$work/python.info")"
  dpkg-deb -x "$python_deb" "$work/pyroot"
  got=$(PYTHONPATH="$work/pyroot/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
    'import uplimit; print(uplimit.format_field(uplimit.compute(0.9, 0, 1).recommended))')
  [ "$got" = "       1.645211" ] || fail "$python_deb: the unpacked module gives '$got'"
  echo "package: $(basename "$python_deb"): the unpacked module computes 1.645211"
fi

echo "package: all checks passed"
