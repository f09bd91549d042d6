#!/usr/bin/env bash
# Python wheel check: builds the wheel of the checkout offline (`python3 -m build --wheel
# --no-isolation`), checks its name, tags, RECORD and metadata, installs it into a fresh virtual
# environment and runs python/tests against that installed copy from outside the source tree.
# Also installs the checkout itself with `pip install --no-build-isolation .` into another one.
# After each, `pip uninstall` must leave the environment as it was, and the checkout must be left
# as it was found: nothing of setuptools' (build/, *.egg-info) is written into it.
#
# Usage: scripts/check_python_wheel.sh [BUILD_DIR]   (default: build)
#   BUILD_DIR: a built tree (the README's build): the tests compare with its console program and
#   uplimit-table, and the wheel must hold the files its python/uplimit/ package directory holds.
# Environment: UPLIMIT_PYTHON names the interpreter (default /usr/bin/python3), which needs
#   setuptools, wheel, build, pip, venv, numpy, pybind11, pytest and scipy (Debian's packages).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

build_dir=$(cd "${1:-build}" && pwd)
python=${UPLIMIT_PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$SECONDS

fail() {
  echo "python wheel: FAIL: $*" >&2
  exit 1
}

console=$build_dir/uplimit
table=$build_dir/table/uplimit-table
assembled=$build_dir/python/uplimit
for file in "$console" "$table"; do
  [ -x "$file" ] || fail "$file is not built"
done
[ -d "$assembled" ] || fail "$build_dir has no python/uplimit: configured without the Python package?"

# Everything in the checkout but .git, ignored build directories included, so that a build/ or
# *.egg-info left behind shows however .gitignore treats it.
tree_listing() {
  (cd "$source_dir" && find . -path ./.git -prune -o -print | LC_ALL=C sort)
}
tree_listing >"$work/tree-before"

# No index: nothing is fetched, everything comes from the system's packages. No cache: pip
# would keep the wheel it built under ~/.cache.
pip_options=(--no-index --no-cache-dir --disable-pip-version-check)

echo "python wheel: building the wheel"
(cd "$source_dir" && "$python" -m build --wheel --no-isolation --outdir "$work/dist") \
  >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "the wheel did not build"; }
wheels=("$work"/dist/*.whl)
[ "${#wheels[@]}" = 1 ] && [ -f "${wheels[0]}" ] || fail "expected one wheel, found: ${wheels[*]}"
wheel=${wheels[0]}
echo "python wheel: $(basename "$wheel"), $(stat -c %s "$wheel") bytes"

"$python" - "$wheel" "$assembled" "$build_dir/python/METADATA" "$source_dir/LICENSE" <<'PY' ||
"""The wheel is a platform wheel for this interpreter, its RECORD is complete and true, its
metadata agrees with the one CMake writes for `cmake --install`, and its package holds the files
the CMake build assembled."""
import base64
import email.parser
import hashlib
import pathlib
import sys
import sysconfig
import zipfile

from packaging import tags, utils

wheel, assembled, cmake_metadata, license_file = map(pathlib.Path, sys.argv[1:])
name, version, _, wheel_tags = utils.parse_wheel_filename(wheel.name)
assert name == "uplimit", name
tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
expected = tags.Tag(tag, tag, platform)
assert wheel_tags == frozenset({expected}), f"tags {sorted(map(str, wheel_tags))}, not {expected}"
assert expected in set(tags.sys_tags()), f"{expected} does not install on this interpreter"

dist_info = f"uplimit-{version}.dist-info"
with zipfile.ZipFile(wheel) as archive:
    names = archive.namelist()
    files = {n: archive.read(n) for n in names}
assert len(names) == len(set(names)), f"names repeated in the archive: {names}"

parse = email.parser.BytesParser().parsebytes
wheel_info = parse(files[f"{dist_info}/WHEEL"])
assert wheel_info["Root-Is-Purelib"] == "false", wheel_info["Root-Is-Purelib"]
assert wheel_info.get_all("Tag") == [str(expected)], wheel_info.get_all("Tag")

record = {}
for line in files[f"{dist_info}/RECORD"].decode().splitlines():
    path, digest, size = line.rsplit(",", 2)
    assert path not in record, f"{path} twice in RECORD"
    record[path] = (digest, size)
assert set(record) == set(names), f"RECORD and the archive differ: {set(record) ^ set(names)}"
assert record.pop(f"{dist_info}/RECORD") == ("", "")
for path, (digest, size) in record.items():
    data = files[path]
    algorithm, _, value = digest.partition("=")
    actual = base64.urlsafe_b64encode(hashlib.new(algorithm, data).digest()).rstrip(b"=")
    assert algorithm == "sha256" and value == actual.decode(), f"{path}: hash {digest}"
    assert int(size) == len(data), f"{path}: size {size}, not {len(data)}"

# Outside the dist-info, exactly the package CMake assembled: same names, same Python files.
package = {n for n in names if not n.startswith(dist_info + "/")}
built = {
    "uplimit/" + p.relative_to(assembled).as_posix()
    for p in assembled.rglob("*")
    if p.is_file() and "__pycache__" not in p.parts
}
assert package == built, f"wheel {sorted(package)}, CMake's package directory {sorted(built)}"
for path in package:
    if not path.endswith(".so"):
        source = assembled / path.removeprefix("uplimit/")
        assert files[path] == source.read_bytes(), f"{path} differs from {source}"

metadata = parse(files[f"{dist_info}/METADATA"])
cmake = parse(cmake_metadata.read_bytes())
for field in ("Name", "Version", "Summary", "License"):
    assert metadata[field] == cmake[field], f"{field}: {metadata[field]!r}, CMake's {cmake[field]!r}"
assert metadata.get_all("Classifier") == cmake.get_all("Classifier"), metadata.get_all("Classifier")
assert metadata["Version"] == str(version), (metadata["Version"], version)
# The extension needs numpy's C API of the headers it was built with: a lower bound.
requires = metadata.get_all("Requires-Dist")
assert len(requires) == 1 and requires[0].startswith("numpy (>="), requires
assert metadata.get_all("License-File") == ["LICENSE"], metadata.get_all("License-File")
assert files[f"{dist_info}/LICENSE"] == license_file.read_bytes()
print(f"python wheel: tag {expected}, {len(record)} files hashed in RECORD, requires {requires[0]}")
PY
  fail "the wheel's contents"

mkdir "$work/unpacked"
(cd "$work/unpacked" && "$python" -m zipfile -e "$wheel" .)
modules=("$work"/unpacked/uplimit/_uplimit*.so)
if readelf -d "${modules[0]}" | grep NEEDED | grep -q libuplimit; then
  fail "the wheel's module needs a shared libuplimit"
fi

# A fresh environment that sees the system's numpy, pytest and scipy, and its listing, which
# must be the same again after `pip uninstall`.
new_venv() {
  "$python" -m venv --system-site-packages "$1"
  (cd "$1" && find . | LC_ALL=C sort) >"$1.listing"
}
check_uninstall() {
  "$1/bin/python" -m pip uninstall -y --disable-pip-version-check uplimit >/dev/null
  (cd "$1" && find . | LC_ALL=C sort) | diff "$1.listing" - >&2 ||
    fail "pip uninstall left the environment changed (above: < removed, > left behind)"
  echo "python wheel: pip uninstall leaves $1 as it was"
}

# Runs Python in the environment from a directory outside the checkout, with nothing on
# PYTHONPATH, and checks that uplimit is imported from the environment's own copy.
mkdir "$work/cwd"
in_venv() {
  local venv=$1
  shift
  (cd "$work/cwd" && env -u PYTHONPATH -u PYTHONHOME "$venv/bin/python" "$@")
}
check_import() {
  in_venv "$1" - "$1" <<'PY' || fail "uplimit is not imported from $1"
import importlib.metadata
import os
import sys

import uplimit

venv = os.path.realpath(sys.argv[1])
where = os.path.realpath(uplimit.__file__)
assert where.startswith(venv + os.sep), f"uplimit imported from {where}, not from {venv}"
assert importlib.metadata.version("uplimit") == uplimit.__version__
assert uplimit.format_field(uplimit.compute(0.9, 0, 1).simple) == "       1.281729"
print(f"python wheel: uplimit {uplimit.__version__} imported from {where}")
PY
}

echo "python wheel: pip install of the checkout"
new_venv "$work/venv-source"
"$work/venv-source/bin/python" -m pip install "${pip_options[@]}" --no-build-isolation "$source_dir" \
  >"$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; fail "pip install of the checkout"; }
check_import "$work/venv-source"
check_uninstall "$work/venv-source"

echo "python wheel: the tests on the installed wheel"
venv=$work/venv-wheel
new_venv "$venv"
# numpy is not fetched: pip must find the Requires-Dist met by the system's numpy.
"$venv/bin/python" -m pip install "${pip_options[@]}" "$wheel" >"$work/pip.log" 2>&1 ||
  { cat "$work/pip.log" >&2; fail "pip install of the wheel"; }
check_import "$venv"
# The tests are copied out of the checkout, so that nothing there (python/uplimit above all) is
# on the path; they find the console programs through the environment.
cp -r "$source_dir/python/tests" "$work/tests"
UPLIMIT_CONSOLE=$console UPLIMIT_TABLE=$table \
  in_venv "$venv" -m pytest -q -p no:cacheprovider "$work/tests" ||
  fail "python/tests on the installed wheel"
check_uninstall "$venv"

tree_listing | diff "$work/tree-before" - >&2 ||
  fail "the checkout was changed (above: < removed, > added)"
# Also what an earlier, failed run may have left, which the listing above already held.
litter=$(cd "$source_dir" && find . -maxdepth 3 -path ./.git -prune -o \
  \( -name '*.egg-info' -o -path './build/lib.*' -o -path './build/temp.*' -o -path './build/bdist.*' \) -print)
[ -z "$litter" ] || fail "setuptools' files in the checkout: $litter"
echo "python wheel: the checkout is as it was; $((SECONDS - started)) s"
