#!/usr/bin/env bash
# Builds the web page into OUTDIR: index.html, its style sheet and modules, and the library
# compiled to WebAssembly (uplimit.js, the loader emscripten writes, and uplimit.wasm).
#
# Usage: scripts/build_web.sh OUTDIR [JOBS]
#   JOBS: how many compilations at once (default: as many as ninja chooses); 1 on a small machine,
#   whose memory the optimiser's passes otherwise fill.
# Needs Debian's emscripten and node-acorn (its optimiser's parser); installs nothing.
# Environment: UPLIMIT_WEB_BUILD names the build tree of the WebAssembly library (default
#   build-wasm in the repository).
#
# The library is the project's own target uplimit_static, configured by CMake for emscripten,
# so the page runs the same sources with the same compiler options as the console. Emscripten
# is the toolchain because it carries C++ exceptions to WebAssembly, which the arithmetic uses to
# leave at a fault; web/wasm/libcxx_compat.hpp supplies the two C++20 library pieces its libc++
# lacks. The page has no C++ of its own: it calls the C interface alone.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || { [ $# -eq 2 ] && ! [[ $2 =~ ^[1-9][0-9]*$ ]]; }; then
  echo "usage: $0 OUTDIR [JOBS]   (JOBS a positive whole number)" >&2
  exit 2
fi
jobs=(${2:+-j "$2"})
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
build=${UPLIMIT_WEB_BUILD:-$repo/build-wasm}

for tool in emcmake em++; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "$0: $tool not found (Debian: apt-get install emscripten node-acorn)" >&2
    exit 2
  }
done
# The node on PATH may not be Debian's and then does not search Debian's module directory,
# where node-acorn puts the parser that emscripten's optimiser loads.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
[ -f /usr/share/nodejs/acorn/package.json ] || {
  echo "$0: the acorn parser is missing (Debian: apt-get install node-acorn)" >&2
  exit 2
}

compat=$repo/web/wasm/libcxx_compat.hpp
# The compiler options of the library's CMake build apply to every source; these add what the
# page needs on top: exceptions (the arithmetic's faults) and the library pieces above.
cxxflags="-fexceptions -include $compat"
emcmake cmake -S "$repo" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DUPLIMIT_BUILD_TESTS=OFF -DUPLIMIT_BUILD_BENCH=OFF -DUPLIMIT_BUILD_PYTHON=OFF \
  -DUPLIMIT_STATIC=OFF "-DCMAKE_CXX_FLAGS=$cxxflags" \
  "-DCMAKE_PROJECT_INCLUDE=$repo/web/wasm/toolchain.cmake" >"$build.configure.log" 2>&1 || {
  cat "$build.configure.log" >&2
  exit 1
}
rm -f "$build.configure.log"
cmake --build "$build" --target uplimit_static "${jobs[@]}"

# The page calls the C interface (include/uplimit/uplimit.h), nothing else: the functions of
# web/wasm/exports.txt (generated from the list of methods, src/lib/methods.toml), and the
# allocator.
exports=$(tr '\n' ',' < "$repo/web/wasm/exports.txt")_malloc,_free
# An ES module (MODULARIZE with EXPORT_ES6): web/bridge.js imports it and starts the module
# itself (createUplimit, its default export) and waits for it; no file system, no main; the heap
# grows should a pasted value be long. The page and its worker (the counts' slow computations, a
# module worker) both import it through bridge.js. WASM_BIGINT: the counts are int64_t, passed
# as BigInt rather than split into two 32-bit halves.
em++ -O2 -fexceptions "$build/src/lib/libuplimit.a" \
  -sMODULARIZE -sEXPORT_ES6=1 -sEXPORT_NAME=createUplimit -sENVIRONMENT=web,worker -sFILESYSTEM=0 \
  -sALLOW_MEMORY_GROWTH=1 -sWASM_BIGINT -sEXPORTED_FUNCTIONS="$exports" \
  -o "$out/uplimit.js"

# The page's modules (app.js imports the rest; worker.js is the counts' worker).
cp "$repo/web/index.html" "$repo/web/style.css" "$repo"/web/*.js "$out/"
echo "web page in $out: open it through a static server, e.g. (cd $out && python3 -m http.server)"
