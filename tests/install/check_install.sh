#!/usr/bin/env bash
# Installs a built tree into a fresh prefix and builds what a user would against it, nothing
# from the build tree: the README's C example through pkg-config (shared, then the static
# archive), its C++ example through the CMake package (both libraries), its Python example
# through the installed module when the module was built. Each must print the output shown
# under it in the README.
#
# Usage: tests/install/check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "install check: FAIL: $*" >&2
  exit 1
}

# The n-th fenced block (1-based) of a language in the README's library section.
block() {
  awk -v lang="$1" -v want="$2" '
    /^## / { inside = ($0 == "## Using uplimit from a program") }
    inside && /^```/ {
      if (open) { open = 0; next }
      if ($0 == "```" lang) { count++; if (count == want) { open = 1; next } }
    }
    open { print }' "$source/README.md"
}
# The README's text block that follows the example of a language.
expected_after() {
  awk -v lang="$1" '
    /^## / { inside = ($0 == "## Using uplimit from a program") }
    inside && $0 == "```" lang { seen = 1; next }
    seen && $0 == "```text" { open = 1; next }
    open && /^```/ { exit }
    open { print }' "$source/README.md"
}

check_output() {
  local what=$1 expected=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err" || fail "$what exited with status $? ($(cat "$work/err"))"
  diff -u "$expected" "$work/out" >"$work/diff" || fail "$what printed other than the README: $(cat "$work/diff")"
  echo "install check: $what prints the README's output"
}

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
lib=$prefix/${libdir:-lib}
[ -f "$lib/libuplimit.so.1" ] && [ -f "$lib/libuplimit.a" ] || fail "libraries not installed"
soname=$(readelf -d "$lib/libuplimit.so.1" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = libuplimit.so.1 ] || fail "soname is '$soname'"
# Only the C interface leaves the shared library.
extra=$(nm -D --defined-only "$lib/libuplimit.so.1" | awk '$3 !~ /^uplimit_/ { print $3 }')
[ -z "$extra" ] || fail "the shared library exports more than its interface: $extra"
echo "install check: libuplimit.so.1 exports $(nm -D --defined-only "$lib/libuplimit.so.1" | wc -l) symbols, all uplimit_*"

# What README tells a user of a prefix outside the system's paths to set; nothing else (no
# rpath) is used below.
export PKG_CONFIG_PATH=$lib/pkgconfig CMAKE_PREFIX_PATH=$prefix LD_LIBRARY_PATH=$lib

# Is the program linked to the shared library, or does it hold the archive's code?
links_shared() { readelf -d "$1" | grep -q 'NEEDED.*libuplimit\.so\.1'; }

# C through pkg-config: `uplimit` the shared library, `uplimit-static` the archive.
block c 1 >"$work/example.c"
expected_after c >"$work/example_c.txt"
[ -s "$work/example.c" ] && [ -s "$work/example_c.txt" ] || fail "no C example in README.md"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs uplimit)"
cc -std=c99 -Wall -Wextra -Werror -pedantic "$work/example.c" "${pc_flags[@]}" -o "$work/example_c_shared"
links_shared "$work/example_c_shared" || fail "pkg-config uplimit did not link the shared library"
check_output "C example (pkg-config uplimit)" "$work/example_c.txt" "$work/example_c_shared"
read -r -a pc_static <<<"$(pkg-config --static --cflags --libs uplimit-static)"
cc -std=c99 -Wall -Wextra -Werror -pedantic "$work/example.c" "${pc_static[@]}" -o "$work/example_c_static"
! links_shared "$work/example_c_static" || fail "pkg-config uplimit-static linked the shared library"
check_output "C example (pkg-config uplimit-static)" "$work/example_c.txt" env -u LD_LIBRARY_PATH "$work/example_c_static"

# C++: the README's example, built at the compiler's own default standard and at an explicit
# C++17, which the library's requirement must raise to C++20: through pkg-config's uplimit-cxx,
# and through the CMake package with both of its libraries.
block cpp 1 >"$work/example.cpp"
expected_after cpp >"$work/example_cpp.txt"
[ -s "$work/example.cpp" ] || fail "no C++ example in README.md"
read -r -a pc_cxx <<<"$(pkg-config --cflags --libs uplimit-cxx)"
c++ -Wall -Wextra -Werror "$work/example.cpp" "${pc_cxx[@]}" -o "$work/example_cxx_pc"
check_output "C++ example (pkg-config uplimit-cxx, default standard)" "$work/example_cpp.txt" "$work/example_cxx_pc"
for standard in default 17 20; do
  consumer=$work/consumer-$standard
  cmake -S "$source/tests/install/consumer" -B "$consumer" -G Ninja \
    -DEXAMPLE_SOURCE="$work/example.cpp" -DCONSUMER_CXX_STANDARD="$standard" >"$work/cfg.log" 2>&1 ||
    fail "the consumer (C++ $standard) does not configure: $(cat "$work/cfg.log")"
  cmake --build "$consumer" >"$work/build.log" 2>&1 ||
    fail "the consumer (C++ $standard) does not build: $(cat "$work/build.log")"
  links_shared "$consumer/example_shared" || fail "uplimit::uplimit did not link the shared library"
  ! links_shared "$consumer/example_static" || fail "uplimit::uplimit_static linked the shared library"
  check_output "C++ example (uplimit::uplimit, C++ $standard)" "$work/example_cpp.txt" "$consumer/example_shared"
  check_output "C++ example (uplimit::uplimit_static, C++ $standard)" "$work/example_cpp.txt" \
    env -u LD_LIBRARY_PATH "$consumer/example_static"
done

# Python: the installed module, where the interpreter's rule put it under this prefix.
if [ -f "$source/python/install_dir.py" ] && grep -q '^UPLIMIT_PYTHON_INSTALL_DIR' "$build/CMakeCache.txt"; then
  site=$prefix/$(/usr/bin/python3 "$source/python/install_dir.py" "$prefix")
  [ -d "$site/uplimit" ] || fail "no Python package in $site"
  block python 1 >"$work/example.py"
  expected_after python >"$work/example_py.txt"
  [ -s "$work/example.py" ] || fail "no Python example in README.md"
  check_output "Python example" "$work/example_py.txt" \
    env PYTHONPATH="$site" /usr/bin/python3 "$work/example.py"
fi
echo "install check: passed"
