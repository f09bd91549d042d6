"""Calls that the types refuse: each line marked `# expect: CODE` must draw exactly that error
from mypy, and no other line any error."""

import numpy as np
import numpy.typing as npt

import uplimit

uplimit.compute(0.9, 0.0, 1.0, errors="ignore")  # expect: call-overload
uplimit.compute(0.9, 0.0, 1.0, "nan", True)  # expect: call-overload
uplimit.read_real(1.5)  # expect: arg-type
uplimit.format_field("1.5")  # expect: arg-type
uplimit.format_field([1.5])  # expect: arg-type
scalar: np.float32 = uplimit.compute(0.9, [0.0, 1.0], 1.0).simple  # expect: assignment
array: npt.NDArray[np.float32] = uplimit.compute(0.9, 0.0, 1.0).simple  # expect: assignment
upper: float = uplimit.unified_interval(0.9, np.zeros(3), 1.0).upper  # expect: assignment
uplimit.unified_interval(0.9, 0.0)  # expect: call-overload
uplimit.MathError("6103")  # expect: arg-type
uplimit.ReadError(6103).index  # expect: attr-defined
uplimit.simple.no_such_attribute  # expect: attr-defined
uplimit.Limits(1.0, 2.0).p_neg  # expect: call-arg
