"""The package's types as a user's type checker sees them: mypy (strict) accepts example.py,
reports exactly the marked errors of misuse.py, and stubtest finds the stubs true to the
package at run time. The package is the one on PYTHONPATH, found as an installed package, so
that without its py.typed marker mypy would take it as untyped and the check would fail.

Usage: check_types.py CACHE_DIR
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ERROR = re.compile(r"^[^:]+:(\d+): error: .*\[([a-z-]+)\]$")
EXPECT = re.compile(r"# expect: ([a-z-]+)$")


def run(*args):
    done = subprocess.run(
        [sys.executable, "-B", *args], cwd=HERE, capture_output=True, text=True, timeout=300
    )
    return done.returncode, done.stdout + done.stderr


def mypy(config, file):
    return run("-m", "mypy", "--config-file", config, "--strict", "--no-color-output", file)


def expected_errors(file):
    with open(os.path.join(HERE, file), encoding="utf-8") as f:
        return {(n, m.group(1)) for n, line in enumerate(f, 1) if (m := EXPECT.search(line))}


def main(cache_dir):
    # mypy and stubtest alike keep their cache there, not in this folder (stubtest takes its
    # cache directory only from a configuration file).
    os.makedirs(cache_dir, exist_ok=True)
    config = os.path.join(cache_dir, "mypy.ini")
    with open(config, "w", encoding="utf-8") as f:
        f.write(f"[mypy]\ncache_dir = {os.path.abspath(cache_dir)}\n")
    failures = []

    status, out = mypy(config, "example.py")
    if status != 0:
        failures.append(f"mypy refuses example.py:\n{out}")

    status, out = mypy(config, "misuse.py")
    found = {(int(m.group(1)), m.group(2)) for line in out.splitlines() if (m := ERROR.match(line))}
    expected = expected_errors("misuse.py")
    if status != 1 or found != expected:
        failures.append(
            "mypy on misuse.py: "
            f"missed {sorted(expected - found)}, unexpected {sorted(found - expected)}:\n{out}"
        )

    status, out = run("-m", "mypy.stubtest", "--mypy-config-file", config, "--concise", "uplimit")
    if status != 0:
        failures.append(f"stubtest: the stubs differ from the package:\n{out}")

    # The example also runs: what it asserts of the types is no mistake about the values.
    status, out = run("example.py")
    if status != 0:
        failures.append(f"example.py fails at run time:\n{out}")

    for failure in failures:
        print(failure, file=sys.stderr)
    checks = 4
    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
