"""The module against the console program on the same typed input."""

import numpy as np
import pytest
from scipy.special import ndtr

import uplimit

# Typed input lines: ordinary measurements, the boundary at zero and far below it, levels
# outside (0, 1), extreme magnitudes, subnormals, and each fault of the arithmetic.
LINES = [
    "0.9 0 1",
    "0.95 1.5 0.5",
    "0.9 -6 1",
    "0.68 2.5 1.2",
    "0.999 -3 2",
    "0.5 0 1",
    "0.99 100 3",
    "0.9 -1.5 0.7",
    "0.9 -5.3 1",
    "0.8 -1e-45 1",
    "0.9 1e-20 1e-20",
    "0.9 16777219 1e-30",
    "0.9 1e30 1e25",
    "0.95 3.4e38 1",
    "0.9 1 1e-40",
    "0.9 0 -1",
    "0.9 2 -0.5",
    "1.5 1 1",
    "0 1 1",
    "-0.1 0 1",
    "1 0 1",
    "1e-30 3 2",
    "0.9 0 0",
    "0.9 1 0",
    "0.9 -2 -0",
    "1 0 1.0E29",
    "0.9 3e38 3e38",
    "0.9 -3e38 1e38",
]


@pytest.mark.parametrize("line", LINES)
def test_fields_and_reports_match_the_console(console, line):
    run = console(line)
    cl, x0, sigma = (float(t) for t in line.split())
    if run.report.startswith("M"):
        with pytest.raises(uplimit.MathError) as fault:
            uplimit.compute(cl, x0, sigma)
        assert f"M{fault.value.number}" == run.report
        assert fault.value.index is None
        assert str(fault.value).startswith(run.report + ": ")
        return
    assert run.report == "F6501"  # the normal end of input
    limits = uplimit.compute(cl, x0, sigma)
    assert uplimit.format_field(limits.simple) == run.simple
    if run.recommended == "notice":
        assert np.isnan(limits.recommended)
        assert limits.p_neg == 1
    else:
        assert uplimit.format_field(limits.recommended) == run.recommended
        assert limits.p_neg < 1
    # The console does not show p_neg: it must be the Gaussian's probability below zero.
    expected = ndtr(-np.float64(np.float32(x0)) / np.float64(np.float32(sigma)))
    assert abs(float(limits.p_neg) - expected) < 1e-6


def test_array_pass_equals_scalar_passes():
    rows = np.array([[float(t) for t in line.split()] for line in LINES])
    limits = uplimit.compute(rows[:, 0], rows[:, 1], rows[:, 2], errors="nan")
    for i, (cl, x0, sigma) in enumerate(rows):
        try:
            one = uplimit.compute(cl, x0, sigma)
        except uplimit.MathError:
            one = uplimit.Limits(*[np.float32(np.nan)] * 3)
        for got, want in zip(limits, one):
            assert got[i].tobytes() == want.tobytes() or (np.isnan(got[i]) and np.isnan(want))


def test_version_is_the_console_banner(console):
    assert f"\r\nuplimit {uplimit.__version__}\r\n" in console("0.9 0 1").banner
