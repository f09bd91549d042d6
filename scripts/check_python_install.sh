#!/usr/bin/env bash
# Installed Python package check: installs the python component of a built tree into a
# temporary prefix with `cmake --install`, then imports the package from there alone (no build
# tree, no source tree on the path) with Debian's interpreter and runs one pass through it.
#
# Usage: scripts/check_python_install.sh [BUILD_DIR]   (default: build; already built)
# Environment: UPLIMIT_PYTHON names the interpreter (default /usr/bin/python3).
set -euo pipefail

build_dir=$(cd "${1:-build}" && pwd)
python=${UPLIMIT_PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "python install: FAIL: $*" >&2
  exit 1
}

subdir=$(sed -n 's/^UPLIMIT_PYTHON_INSTALL_DIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
[ -n "$subdir" ] || fail "$build_dir was configured without the Python package"

prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" --component python >/dev/null
package=$prefix/$subdir/uplimit
[ -f "$package/__init__.py" ] || fail "no $subdir/uplimit/__init__.py under the prefix"
modules=("$package"/_uplimit*.so)
[ -f "${modules[0]}" ] || fail "no extension module in $package"
# The library is linked in: the module must not need a libuplimit at import time.
if readelf -d "${modules[0]}" | grep NEEDED | grep -q libuplimit; then
  fail "${modules[0]} needs a shared libuplimit"
fi

mkdir "$work/cwd"
(cd "$work/cwd" && env -u PYTHONHOME PYTHONPATH="$prefix/$subdir" PYTHONDONTWRITEBYTECODE=1 \
  "$python" - "$prefix/$subdir") <<'PY' || fail "the installed package does not work"
import sys

import numpy as np

import uplimit

assert uplimit.__file__.startswith(sys.argv[1]), uplimit.__file__
limits = uplimit.compute(0.9, 0, 1)
fields = uplimit.format_field(limits.simple), uplimit.format_field(limits.recommended)
assert fields == ("       1.281729", "       1.645211"), fields
array = uplimit.compute(np.full(100_000, 0.9, np.float32), 0.0, 1.0)
assert (array.simple == limits.simple).all()
assert uplimit.read_real("0.9") == float(np.float32(0.9))
print(f"python install: uplimit {uplimit.__version__} imported from {uplimit.__file__}")
PY
echo "python install: one pass gives 1.281729 and 1.645211"
