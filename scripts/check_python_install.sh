#!/usr/bin/env bash
# Installed Python package check: installs the python component of a built tree into a
# temporary prefix with `cmake --install`, then imports the package from there alone (no build
# tree, no source tree on the path) with Debian's interpreter and runs one pass through it.
# Also installs it as for /usr/local and ~/.local (staged with DESTDIR, nothing of the system
# touched) and checks that it lands in a directory the interpreter searches by itself.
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

grep -q '^UPLIMIT_PYTHON_INSTALL_DIR' "$build_dir/CMakeCache.txt" ||
  fail "$build_dir was configured without the Python package"
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build_dir/CMakeCache.txt")

# Installs to /usr/local and to the per-user base need no PYTHONPATH: the directory chosen is one
# the interpreter searches without being told (once it exists).
searched=$(env -u PYTHONPATH -u PYTHONHOME "$python" -c 'import site; print("\n".join(site.getsitepackages()))')
user_base=$(env -u PYTHONPATH "$python" -c 'import site; print(site.getuserbase())')
for system_prefix in /usr/local "$user_base"; do
  stage=$work/stage
  DESTDIR=$stage cmake --install "$build_dir" --prefix "$system_prefix" --component python >/dev/null
  found=$(cd "$stage" && find . -name __init__.py -path '*/uplimit/*' | sed 's|^\.||; s|/uplimit/__init__.py$||')
  [ -n "$found" ] || fail "nothing installed for $system_prefix"
  if [ "$system_prefix" = /usr/local ]; then
    grep -qxF "$found" <<<"$searched" || fail "installed for /usr/local into $found, which $python does not search"
  else
    # The per-user directory is searched once it exists (site adds it then).
    [ "$found" = "$(env -u PYTHONPATH "$python" -c 'import site; print(site.getusersitepackages())')" ] ||
      fail "installed for $system_prefix into $found, not the interpreter's per-user directory"
  fi
  echo "python install: for $system_prefix into $found, on the interpreter's own path"
  rm -rf "$stage"
done

prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" --component python >/dev/null
subdir=$("$python" "$source_dir/python/install_dir.py" "$prefix")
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
import importlib.metadata
meta = importlib.metadata.metadata("uplimit")
assert meta["Version"] == uplimit.__version__ and meta["License"] == "BSD-3-Clause", dict(meta)
print(f"python install: uplimit {uplimit.__version__} imported from {uplimit.__file__}")
PY
echo "python install: one pass gives 1.281729 and 1.645211"
