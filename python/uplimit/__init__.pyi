# Types of the package's public names. A call on scalars gives scalars (numpy float32 for the
# limits, Python floats for the unified interval), any other array-like arrays of the broadcast
# shape: numpy's own convention, which also types a 0-d array's result as an array although it
# is a scalar at run time.

from typing import Any, Generic, Literal, NamedTuple, Protocol, TypeVar, overload

import numpy as np
import numpy.typing as npt

__all__ = [
    "Expected",
    "Interval",
    "Limits",
    "MathError",
    "ReadError",
    "compute",
    "format_double",
    "format_field",
    "gauss_bayes",
    "gauss_classical",
    "gauss_expected",
    "p_neg",
    "pass_path",
    "poisson_bayes",
    "poisson_classical",
    "poisson_expected",
    "poisson_unified",
    "poisson_unified_lower",
    "poisson_unified_upper",
    "read_double",
    "read_real",
    "recommended",
    "simple",
    "unified_interval",
    "unified_lower",
    "unified_upper",
]

__version__: str

def pass_path() -> str: ...

_Scalar = float | np.floating[Any] | np.integer[Any] | np.bool_
_Errors = Literal["raise", "nan"]
_Parallel = bool | np.bool_

_T_co = TypeVar("_T_co", covariant=True)

simple: np.ufunc
recommended: np.ufunc
p_neg: np.ufunc
unified_lower: np.ufunc
unified_upper: np.ufunc
gauss_classical: np.ufunc
gauss_bayes: np.ufunc
poisson_classical: np.ufunc
poisson_bayes: np.ufunc
poisson_unified_lower: np.ufunc
poisson_unified_upper: np.ufunc

_Count = int | np.integer[Any] | float | np.floating[Any]

# The containers whose type the named-tuple functions keep, as numpy's ufuncs keep it: known by
# what only they have, so that the stubs need none of their packages. Each field is then of the
# caller's container (a pandas Series, an xarray DataArray, a dask array), typed as Any.
class _Series(Protocol):
    @property
    def index(self) -> Any: ...
    def __array_ufunc__(self, ufunc: Any, method: str, *inputs: Any, **kwargs: Any) -> Any: ...

class _DataArray(Protocol):
    @property
    def dims(self) -> Any: ...
    def __array_ufunc__(self, ufunc: Any, method: str, *inputs: Any, **kwargs: Any) -> Any: ...

class _DaskArray(Protocol):
    def __dask_graph__(self) -> Any: ...

_Container = _Series | _DataArray | _DaskArray
_Any = npt.ArrayLike | _Container
_Method = Literal["classical", "bayes", "unified", "unified_raw"]

class Limits(NamedTuple, Generic[_T_co]):
    simple: _T_co
    recommended: _T_co
    p_neg: _T_co

class Interval(NamedTuple, Generic[_T_co]):
    lower: _T_co
    upper: _T_co

class Expected(NamedTuple, Generic[_T_co]):
    mean: _T_co
    median: _T_co
    minus2: _T_co
    minus1: _T_co
    plus1: _T_co
    plus2: _T_co

class MathError(ArithmeticError):
    number: int
    index: tuple[int, ...] | None
    def __init__(self, number: int, index: tuple[int, ...] | None = None) -> None: ...

class ReadError(ValueError):
    number: int
    def __init__(self, number: int) -> None: ...

# Scalars are array-likes too, and so are the containers: the first overload that fits is
# taken, so the overlap of each pair below is meant. A container in any place gives its fields
# as the container.
@overload
def compute(  # type: ignore[misc]
    cl: _Scalar, x0: _Scalar, sigma: _Scalar, errors: _Errors = ..., *, parallel: _Parallel = ...
) -> Limits[np.float32]: ...
@overload
def compute(
    cl: _Container, x0: _Any, sigma: _Any, errors: _Errors = ..., *, parallel: _Parallel = ...
) -> Limits[Any]: ...
@overload
def compute(
    cl: npt.ArrayLike, x0: _Container, sigma: _Any, errors: _Errors = ..., *, parallel: _Parallel = ...
) -> Limits[Any]: ...
@overload
def compute(
    cl: npt.ArrayLike, x0: npt.ArrayLike, sigma: _Container, errors: _Errors = ..., *, parallel: _Parallel = ...
) -> Limits[Any]: ...
@overload
def compute(
    cl: npt.ArrayLike, x0: npt.ArrayLike, sigma: npt.ArrayLike, errors: _Errors = ..., *, parallel: _Parallel = ...
) -> Limits[npt.NDArray[np.float32]]: ...
@overload
def unified_interval(  # type: ignore[misc]
    cl: _Scalar, x0: _Scalar, sigma: _Scalar,
    *,
    parallel: _Parallel = ...
) -> Interval[float]: ...
@overload
def unified_interval(
    cl: _Container, x0: _Any, sigma: _Any,
    *,
    parallel: _Parallel = ...
) -> Interval[Any]: ...
@overload
def unified_interval(
    cl: npt.ArrayLike, x0: _Container, sigma: _Any,
    *,
    parallel: _Parallel = ...
) -> Interval[Any]: ...
@overload
def unified_interval(
    cl: npt.ArrayLike, x0: npt.ArrayLike, sigma: _Container,
    *,
    parallel: _Parallel = ...
) -> Interval[Any]: ...
@overload
def unified_interval(
    cl: npt.ArrayLike, x0: npt.ArrayLike, sigma: npt.ArrayLike,
    *,
    parallel: _Parallel = ...
) -> Interval[npt.NDArray[np.float64]]: ...
def format_double(x: _Scalar, digits: int = ...) -> str: ...
def format_field(x: _Scalar) -> str: ...
def read_real(text: str | bytes) -> float: ...
def read_double(text: str | bytes) -> float: ...
@overload
def poisson_unified(  # type: ignore[misc]
    cl: _Scalar, n: _Count, b: _Scalar, raw: bool | np.bool_ = ...,
    *,
    parallel: _Parallel = ...
) -> Interval[float]: ...
@overload
def poisson_unified(
    cl: _Container, n: _Any, b: _Any, raw: bool | np.bool_ = ...,
    *,
    parallel: _Parallel = ...
) -> Interval[Any]: ...
@overload
def poisson_unified(
    cl: npt.ArrayLike, n: _Container, b: _Any, raw: bool | np.bool_ = ...,
    *,
    parallel: _Parallel = ...
) -> Interval[Any]: ...
@overload
def poisson_unified(
    cl: npt.ArrayLike, n: npt.ArrayLike, b: _Container, raw: bool | np.bool_ = ...,
    *,
    parallel: _Parallel = ...
) -> Interval[Any]: ...
@overload
def poisson_unified(
    cl: npt.ArrayLike, n: npt.ArrayLike, b: npt.ArrayLike, raw: bool | np.bool_ = ...,
    *,
    parallel: _Parallel = ...
) -> Interval[npt.NDArray[np.float64]]: ...
@overload
def poisson_expected(  # type: ignore[misc]
    cl: _Scalar, b: _Scalar, method: _Method = ...,
    *,
    parallel: _Parallel = ...
) -> Expected[float]: ...
@overload
def poisson_expected(
    cl: _Container, b: _Any, method: _Method = ...,
    *,
    parallel: _Parallel = ...
) -> Expected[Any]: ...
@overload
def poisson_expected(
    cl: npt.ArrayLike, b: _Container, method: _Method = ...,
    *,
    parallel: _Parallel = ...
) -> Expected[Any]: ...
@overload
def poisson_expected(
    cl: npt.ArrayLike, b: npt.ArrayLike, method: _Method = ...,
    *,
    parallel: _Parallel = ...
) -> Expected[npt.NDArray[np.float64]]: ...
@overload
def gauss_expected(  # type: ignore[misc]
    cl: _Scalar, sigma: _Scalar, method: _Method = ...,
    *,
    parallel: _Parallel = ...
) -> Expected[float]: ...
@overload
def gauss_expected(
    cl: _Container, sigma: _Any, method: _Method = ...,
    *,
    parallel: _Parallel = ...
) -> Expected[Any]: ...
@overload
def gauss_expected(
    cl: npt.ArrayLike, sigma: _Container, method: _Method = ...,
    *,
    parallel: _Parallel = ...
) -> Expected[Any]: ...
@overload
def gauss_expected(
    cl: npt.ArrayLike, sigma: npt.ArrayLike, method: _Method = ...,
    *,
    parallel: _Parallel = ...
) -> Expected[npt.NDArray[np.float64]]: ...
