"""Shared helpers: the built console program, run on typed input."""

import os
import re
import subprocess
from typing import NamedTuple, Optional

import pytest


class ConsoleRun(NamedTuple):
    """What the console program printed for one line of typed input."""

    simple: Optional[str]  # the 15-character field, None when no result was printed
    recommended: Optional[str]  # the field, "notice", or None
    report: str  # the report number on standard error, such as "M6103" or "F6501"
    banner: str


_SIMPLE = re.compile(r"simple  procedure  X\(CL\)=(.{15})\r\n")
_RECOMMENDED = re.compile(r"PDG recommendation X\(CL\)=(.{15})\r\n")
_NOTICE = "PDG recommendation isn't calculated - for x>0 gaussian=0\r\n"
_REPORT = re.compile(r"run-time error ([MF]\d+)")


@pytest.fixture(scope="session")
def console():
    """Runs the console program (path in UPLIMIT_CONSOLE) on one line of typed input."""
    program = os.environ.get("UPLIMIT_CONSOLE")
    if not program:
        pytest.skip("UPLIMIT_CONSOLE does not name the console program")

    def run(line):
        done = subprocess.run(
            [program], input=(line + "\n").encode(), capture_output=True, timeout=60
        )
        out = done.stdout.decode("ascii")
        simple = _SIMPLE.search(out)
        recommended = _RECOMMENDED.search(out)
        report = _REPORT.search(done.stderr.decode("ascii"))
        assert report, f"no report on standard error for {line!r}: {done.stderr!r}"
        if recommended:
            recommended = recommended.group(1)
        elif _NOTICE in out:
            recommended = "notice"
        return ConsoleRun(
            simple.group(1) if simple else None, recommended, report.group(1), out
        )

    return run
