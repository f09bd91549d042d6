"""Build of the Python package `uplimit` for pip and `python -m build` (see pyproject.toml).

setuptools' build_ext configures the project's CMake build with the test suite and the
benchmarks off, builds the one target `uplimit_python`, and takes the package directory that
target assembles (the extension module and the pure-Python files beside it) as the package:
which files make up the package is said once, in python/CMakeLists.txt.
"""

import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    """The version in CMakeLists.txt's project() call, so that it is written down once."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(\s*uplimit\s+VERSION\s+([0-9][0-9.]*)\b", text, re.MULTILINE)
    if not match:
        raise RuntimeError("CMakeLists.txt has no project(uplimit VERSION ...)")
    return match.group(1)


def numpy_requirement():
    """numpy at least as new as the C API level of the headers the extension is built with.

    The ufuncs are made through numpy's C API, and the module's import_array refuses a numpy
    whose API level is below the one it was compiled for. numpyconfig.h names the level of
    each release; the first release at the headers' level is the least numpy that will do.
    """
    try:
        import numpy
    except ImportError:
        return "numpy"
    headers = Path(numpy.get_include()) / "numpy"
    try:
        config = (headers / "_numpyconfig.h").read_text(encoding="utf-8")
        releases = (headers / "numpyconfig.h").read_text(encoding="utf-8")
    except OSError:
        return "numpy"
    level = re.search(r"#define\s+NPY_API_VERSION\s+(0x[0-9a-fA-F]+)", config)
    if not level:
        return "numpy"
    same_level = [
        (int(major), int(minor))
        for major, minor, value in re.findall(
            r"#define\s+NPY_(\d+)_(\d+)_API_VERSION\s+(0x[0-9a-fA-F]+)", releases
        )
        if int(value, 16) == int(level.group(1), 16)
    ]
    if not same_level:
        return "numpy"
    major, minor = min(same_level)
    return f"numpy>={major}.{minor}"


class CMakeBuild(build_ext):
    """Builds the package with the project's CMake build and copies what it assembles."""

    def build_extension(self, ext):
        if self.inplace:
            raise RuntimeError(
                "an in-place (editable) build is not supported: build with CMake and put "
                "BUILD/python on PYTHONPATH"
            )
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DUPLIMIT_BUILD_TESTS=OFF",
            "-DUPLIMIT_BUILD_BENCH=OFF",
            # Linked without its symbol table, as the Debian package strips it (only the
            # extension is a MODULE library).
            "-DCMAKE_MODULE_LINKER_FLAGS_RELEASE=-s",
            # The interpreter running this build (a virtual environment's, say) is the one
            # the module is built for and whose numpy headers it compiles against.
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if not os.environ.get("CMAKE_GENERATOR"):
            configure += ["-G", "Ninja"]
        try:
            import pybind11
        except ImportError:
            pass  # CMake looks for pybind11 where the system keeps its CMake packages
        else:
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        subprocess.run(configure, check=True)
        build = ["cmake", "--build", str(build_dir), "--target", "uplimit_python"]
        if self.parallel:
            build += ["--parallel", str(self.parallel)]
        subprocess.run(build, check=True)

        assembled = build_dir / "python" / "uplimit"
        module = Path(self.get_ext_filename(ext.name)).name
        if not (assembled / module).is_file():
            raise RuntimeError(f"the CMake build made no {module} in {assembled}")
        package = Path(self.get_ext_fullpath(ext.name)).parent
        # A build directory given by the caller may hold an older package: start afresh.
        shutil.rmtree(package, ignore_errors=True)
        shutil.copytree(assembled, package, ignore=shutil.ignore_patterns("__pycache__"))


# pip and `python -m build` run this file in the checkout, where setuptools would put its
# build/ (which is the CMake build directory the README uses) and uplimit.egg-info. Both go to
# a temporary directory instead, removed when the command is done; a build-base or egg-base
# given on the command line still wins.
scratch = tempfile.mkdtemp(prefix="uplimit-setup-")
atexit.register(shutil.rmtree, scratch, ignore_errors=True)

setup(
    version=project_version(),
    install_requires=[numpy_requirement()],
    ext_modules=[Extension("uplimit._uplimit", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # The package is what CMake assembles: nothing for setuptools to find or copy itself.
    packages=[],
    py_modules=[],
    options={"build": {"build_base": scratch}, "egg_info": {"egg_base": scratch}},
)
