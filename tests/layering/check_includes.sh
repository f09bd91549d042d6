#!/usr/bin/env bash
# The folders are the architecture: each may include only itself and what lies below it.
#   src/core/common/   itself only (and the standard library)
#   src/core/exact/    itself and core/common/ (the console's single-precision pass)
#   src/core/methods/  itself and core/common/ (the double-precision methods); exact/ and
#                      methods/ never include each other
#   src/console/  itself and src/core/
#   src/lib/      itself, src/core/ and the public headers (uplimit/)
#   table/, python/, web/wasm/  the public headers only (the library's C interface); table/
#                 and python/ also their own tables generated from the list of methods
#                 (*.inc), web/wasm/ its own compatibility header
# Prints every include that runs the wrong way and fails if there is one.
#
# Usage: tests/layering/check_includes.sh SOURCE_DIR
set -euo pipefail
cd "$1"

bad=0
# check FOLDER ALLOWED_PREFIX_REGEX: every quoted include of the folder's files must match.
check() {
  local folder=$1 allowed=$2 file line target
  while IFS= read -r file; do
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%\"*}
      if ! [[ $target =~ $allowed ]]; then
        echo "layering: $file includes \"$target\", outside what $folder may include" >&2
        bad=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) | sort)
}
# Every file of the core lies in one of its rooms.
while IFS= read -r file; do
  echo "layering: $file lies outside src/core/{common,exact,methods}/" >&2
  bad=1
done < <(find src/core -type f \( -name '*.cpp' -o -name '*.hpp' \) \
           ! -path 'src/core/common/*' ! -path 'src/core/exact/*' ! -path 'src/core/methods/*' | sort)
check src/core/common '^core/common/[a-z_0-9]+\.hpp$'
check src/core/exact '^core/(exact|common)/[a-z_0-9]+\.hpp$'
check src/core/methods '^core/(methods|common)/[a-z_0-9]+\.hpp$'
check src/console '^(core/(exact|methods|common)|console)/[a-z_0-9]+\.hpp$'
check src/lib '^((core/(exact|methods|common)|lib)/[a-z_0-9]+\.hpp|uplimit/uplimit\.h)$'
check table/src '^(uplimit/uplimit\.h(pp)?|[a-z_0-9]+\.(hpp|inc))$'
check python/src '^(uplimit/uplimit\.h(pp)?|[a-z_0-9]+\.inc)$'
check web/wasm '^(uplimit/uplimit\.h|libcxx_compat\.hpp)$'
check include/uplimit '^uplimit/uplimit\.h$'
[ "$bad" = 0 ] || exit 1
echo "layering: every include runs downward (core <- console, lib <- front ends)"
