"""Print where the uplimit package goes under an installation prefix, relative to it.

The rule: the directory under PREFIX that this interpreter already searches for packages (its
site directories, the per-user one included), so that an install to /usr/local or ~/.local
imports without PYTHONPATH: on Debian /usr/local/lib/python3.X/dist-packages (the
interpreter's posix_local scheme), ~/.local/lib/python3.X/site-packages (posix_user) and, for
the Debian package, /usr/lib/python3/dist-packages. Under any other prefix, the interpreter's
own layout for a prefix (the posix_prefix scheme, lib/python3.X/site-packages), which
PYTHONPATH then names.

Usage: python3 install_dir.py PREFIX
"""

import os
import site
import sys
import sysconfig


def install_dir(prefix: str) -> str:
    prefix = os.path.realpath(prefix)
    searched = [*site.getsitepackages(), site.getusersitepackages()]
    for path in searched:
        relative = os.path.relpath(os.path.realpath(path), prefix)
        # Only the prefix's own lib/ tree: /usr/local/lib/... lies under /usr too, but it is
        # another prefix's directory.
        if relative.split(os.sep)[0] == "lib":
            return relative
    scheme_vars = {"base": prefix, "platbase": prefix}
    path = sysconfig.get_path("platlib", "posix_prefix", vars=scheme_vars)
    return os.path.relpath(path, prefix)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: install_dir.py PREFIX")
    print(install_dir(sys.argv[1]))
