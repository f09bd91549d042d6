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
lib=$prefix/lib
[ -f "$lib/libuplimit.so.1" ] && [ -f "$lib/libuplimit.a" ] || fail "libraries not installed"
soname=$(readelf -d "$lib/libuplimit.so.1" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = libuplimit.so.1 ] || fail "soname is '$soname'"
# Only the C interface leaves the shared library.
extra=$(nm -D --defined-only "$lib/libuplimit.so.1" | awk '$3 !~ /^uplimit_/ { print $3 }')
[ -z "$extra" ] || fail "the shared library exports more than its interface: $extra"
echo "install check: libuplimit.so.1 exports $(nm -D --defined-only "$lib/libuplimit.so.1" | wc -l) symbols, all uplimit_*"

# C through pkg-config.
block c 1 >"$work/example.c"
expected_after c >"$work/example_c.txt"
[ -s "$work/example.c" ] && [ -s "$work/example_c.txt" ] || fail "no C example in README.md"
export PKG_CONFIG_PATH=$lib/pkgconfig
read -r -a pc_flags <<<"$(pkg-config --cflags --libs uplimit)"
cc -std=c99 -Wall -Wextra -Werror -pedantic "$work/example.c" "${pc_flags[@]}" \
  -Wl,-rpath,"$lib" -o "$work/example_c_shared"
check_output "C example (shared)" "$work/example_c.txt" "$work/example_c_shared"
read -r -a pc_static <<<"$(pkg-config --static --cflags --libs-only-other --libs-only-l uplimit | sed 's/-luplimit//')"
cc -std=c99 "$work/example.c" -I"$prefix/include" "$lib/libuplimit.a" "${pc_static[@]}" \
  -o "$work/example_c_static"
check_output "C example (static)" "$work/example_c.txt" "$work/example_c_static"

# C++ through the CMake package.
block cpp 1 >"$work/example.cpp"
expected_after cpp >"$work/example_cpp.txt"
[ -s "$work/example.cpp" ] || fail "no C++ example in README.md"
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLE_SOURCE="$work/example.cpp" >"$work/cfg.log" 2>&1 ||
  fail "the consumer does not configure: $(cat "$work/cfg.log")"
cmake --build "$work/consumer" >"$work/build.log" 2>&1 ||
  fail "the consumer does not build: $(cat "$work/build.log")"
check_output "C++ example (uplimit::uplimit)" "$work/example_cpp.txt" "$work/consumer/example_shared"
check_output "C++ example (uplimit::uplimit_static)" "$work/example_cpp.txt" "$work/consumer/example_static"

# Python through the installed module.
if [ -d "$prefix/lib/python3/dist-packages/uplimit" ]; then
  block python 1 >"$work/example.py"
  expected_after python >"$work/example_py.txt"
  [ -s "$work/example.py" ] || fail "no Python example in README.md"
  check_output "Python example" "$work/example_py.txt" \
    env PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 "$work/example.py"
fi
echo "install check: passed"
