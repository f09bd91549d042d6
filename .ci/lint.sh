#!/usr/bin/env bash
# Code-quality gate: formatting (.clang-format) of every C++ file of the project, and
# clang-tidy (.clang-tidy) on the programs' sources (src/ and table/). Fails on any difference
# or warning and prints a count per check, so a run says at a glance what is left.
#
# Usage: .ci/lint.sh [BUILD_DIR]
#   BUILD_DIR holds compile_commands.json (default: build-lint, configured here if missing).
# Environment: CLANG_FORMAT, CLANG_TIDY name the tools (default: clang-format, clang-tidy,
#   or their -14 names); LINT_JOBS sets the clang-tidy parallelism (default 2).
set -uo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-lint}
jobs=${LINT_JOBS:-2}

pick() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then
      echo "$name"
      return 0
    fi
  done
  return 1
}
clang_format=${CLANG_FORMAT:-$(pick clang-format clang-format-14)} || {
  echo "lint: clang-format not found" >&2
  exit 2
}
clang_tidy=${CLANG_TIDY:-$(pick clang-tidy clang-tidy-14)} || {
  echo "lint: clang-tidy not found" >&2
  exit 2
}

# Tracked files plus new ones that are not ignored, so a local run sees work in progress too.
list_files() {
  git ls-files --cached --others --exclude-standard -- "$@" | sort -u | while read -r f; do
    [ -f "$f" ] && echo "$f"
  done
}

status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- format -------------------------------------------------------------------------------
mapfile -t format_files < <(list_files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
  'bench/*.cpp' 'bench/*.hpp' 'fuzz/*.cpp' 'fuzz/*.hpp' 'table/*.cpp' 'table/*.hpp')
echo "== clang-format ($("$clang_format" --version | head -n 1)): ${#format_files[@]} files"
format_bad=0
for f in "${format_files[@]}"; do
  n=$("$clang_format" --dry-run "$f" 2>&1 | grep -c 'warning:' || true)
  if [ "$n" -gt 0 ]; then
    printf '%6d  %s\n' "$n" "$f"
    format_bad=$((format_bad + 1))
  fi
done
if [ "$format_bad" -gt 0 ]; then
  echo "clang-format: $format_bad file(s) differ from .clang-format (counts are changed places);"
  echo "  see one with: $clang_format --dry-run FILE, fix with: $clang_format -i FILE"
  status=1
else
  echo "clang-format: clean"
fi

# --- tidy ---------------------------------------------------------------------------------
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "== configuring $build_dir for compile_commands.json"
  cmake -S . -B "$build_dir" -G Ninja -DUPLIMIT_BUILD_TESTS=OFF -DUPLIMIT_BUILD_BENCH=OFF \
    >"$tmp/configure.log" 2>&1 || {
    cat "$tmp/configure.log" >&2
    exit 2
  }
fi
mapfile -t tidy_files < <(list_files 'src/*.cpp' 'table/*.cpp')
echo "== clang-tidy ($("$clang_tidy" --version | grep -m1 -o 'version [0-9.]*')): ${#tidy_files[@]} files"
printf '%s\n' "${tidy_files[@]}" |
  xargs -P "$jobs" -I{} sh -c '"$1" -p "$2" --quiet "$3" >"$4/$(echo "$3" | tr / _).log" 2>&1; \
    echo $? >"$4/$(echo "$3" | tr / _).rc"' _ "$clang_tidy" "$build_dir" {} "$tmp"
# A header warning shows once per translation unit that includes it: count each place once.
cat "$tmp"/*.log 2>/dev/null | grep -E '^[^ ].*: (warning|error): ' | sort -u >"$tmp/findings"
tool_failed=0
for rc in "$tmp"/*.rc; do
  [ "$(cat "$rc")" = 0 ] || tool_failed=1
done
if [ -s "$tmp/findings" ]; then
  cat "$tmp/findings"
  echo "clang-tidy: $(wc -l <"$tmp/findings") finding(s), per check:"
  sed -E 's/.*\[([^]]+)\]$/\1/' "$tmp/findings" | sort | uniq -c | sort -rn
  status=1
elif [ "$tool_failed" -ne 0 ]; then
  echo "clang-tidy: failed without a finding; its output:"
  cat "$tmp"/*.log
  status=1
else
  echo "clang-tidy: clean"
fi

exit "$status"
