"""Every public name of uplimit used as its types say; mypy must accept it all (and the
asserted types must be the stubs' own). It also runs: the types are those of the results."""

from typing import Any, assert_type

import numpy as np
import numpy.typing as npt

import uplimit

# Scalars give scalars: float32 limits, float ends.
limits = uplimit.compute(0.9, 0, 1.0)
assert_type(limits, uplimit.Limits[np.float32])
assert_type(limits.recommended, np.float32)
simple, recommended, p_neg = uplimit.compute(np.float32(0.9), np.float64(1.5), 2, errors="nan")
assert_type(p_neg, np.float32)
interval = uplimit.unified_interval(0.9, 3.1, 1.0)
assert_type(interval, uplimit.Interval[float])
assert_type(interval.upper, float)

# Any other array-like in any place gives arrays.
arrays = uplimit.compute(0.9, [0.0, 1.5], 0.5, parallel=False)
assert_type(arrays.simple, npt.NDArray[np.float32])
assert_type(uplimit.compute(np.array([0.9, 0.95]), 0.0, 1.0).p_neg, npt.NDArray[np.float32])
assert_type(uplimit.compute(np.zeros(2, np.float32), 0, 1).recommended, npt.NDArray[np.float32])
assert_type(uplimit.compute(0.9, 0.0, [1.0, 2.0]), uplimit.Limits[npt.NDArray[np.float32]])
lower, upper = uplimit.unified_interval(0.9, np.linspace(-3.0, 3.0, 4), 1.0)
assert_type(lower, npt.NDArray[np.float64])


# Arguments typed as array-likes: arrays, as numpy types its own functions.
def limits_of(values: npt.ArrayLike) -> npt.NDArray[np.float32]:
    return uplimit.compute(0.9, values, 1.0).simple


assert_type(limits_of([0.0, 1.0]), npt.NDArray[np.float32])


# The ufuncs are numpy ufuncs, with numpy's own attributes and methods.
ufuncs: list[np.ufunc] = [
    uplimit.simple,
    uplimit.recommended,
    uplimit.p_neg,
    uplimit.unified_lower,
    uplimit.unified_upper,
    uplimit.gauss_classical,
    uplimit.gauss_bayes,
    uplimit.poisson_classical,
    uplimit.poisson_bayes,
    uplimit.poisson_unified_lower,
    uplimit.poisson_unified_upper,
]
assert all(ufunc.nin == 3 and ufunc.nout == 1 for ufunc in ufuncs)
ends: Any = uplimit.unified_upper(0.9, [0.0, 1.0], 1.0)

field: str = uplimit.format_field(limits.simple)
value: float = uplimit.read_real("1.5+3")
version: str = uplimit.__version__
assert_type(uplimit.pass_path(), str)

try:
    uplimit.compute(0.9, [1.0, 2.0], [1.0, 0.0])
except uplimit.MathError as fault:
    number: int = fault.number
    index: tuple[int, ...] | None = fault.index
try:
    uplimit.read_real("3x")
except uplimit.ReadError as refused:
    assert_type(refused.number, int)

# The double-precision methods: scalars give floats, array-likes arrays.
assert_type(uplimit.poisson_unified(0.9, 3, 1.0), uplimit.Interval[float])
assert_type(uplimit.poisson_unified(0.9, [0, 3], 1.0, raw=True).upper, npt.NDArray[np.float64])
assert_type(uplimit.poisson_expected(0.9, 3.0), uplimit.Expected[float])
assert_type(uplimit.poisson_expected(0.9, [1.0, 3.0], "bayes").mean, npt.NDArray[np.float64])
assert_type(uplimit.gauss_expected(0.9, 1.0, method="classical").plus2, float)
