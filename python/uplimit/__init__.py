"""Upper limits for a Gaussian measurement of a quantity that cannot be negative.

A measurement gave the value `x0` with a Gaussian standard deviation `sigma`; the quantity
itself cannot be negative. For a confidence level `cl` this package gives the two upper limits
of the uplimit console program, bit for bit:

- the *simple* limit, the `cl`-quantile of the Gaussian, ``x0 + sigma * z(cl)``;
- the *recommended* limit, which sets aside the probability ``p_neg`` of the Gaussian below
  zero: ``x0 + sigma * z(p_neg + cl * (1 - p_neg))``.

Every quantity is a single-precision (float32) real, computed exactly as the console program
computes it; its output fields are available through `format_field`. The results are also
numpy ufuncs of ``(cl, x0, sigma)``, one each: `simple`, `recommended`, `p_neg`, and the
ends `unified_lower` and `unified_upper` of `unified_interval`.

Examples
--------
>>> import uplimit
>>> limits = uplimit.compute(0.9, 0, 1)
>>> print(uplimit.format_field(limits.simple), uplimit.format_field(limits.recommended))
       1.281729        1.645211
>>> limits = uplimit.compute([0.9, 0.95], 1.5, 0.5)
>>> limits.simple.dtype, limits.simple.shape
(dtype('float32'), (2,))
"""

import math
import os
import sys
from typing import NamedTuple

import numpy as np

from . import _uplimit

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

__version__ = _uplimit.version


def pass_path():
    """The way the library runs the passes of an array.

    Returns
    -------
    str
        ``"avx512"`` or ``"avx2"`` (the vector units of x86-64 processors), ``"neon"`` (arm64)
        or ``"scalar"`` (one element at a time): the widest this processor runs, or a narrower
        one that the environment variable ``UPLIMIT_PASS`` named when the process first asked.
        Every path gives the same results, bit for bit; only the speed differs.

    Examples
    --------
    >>> import uplimit
    >>> uplimit.pass_path() in ("avx512", "avx2", "neon", "scalar")
    True
    """
    return _uplimit.pass_path()


# numpy ufuncs of (cl, x0, sigma), one result each: numpy broadcasts, casts, fills `out=`
# under `where=`, and dask, xarray and pandas dispatch on them. numpy pickles a ufunc by its
# name, and pickle looks for the module that holds it under that name: the extension hands
# them over in a dict, so that this module is the only one.
simple = _uplimit.ufuncs["simple"]
recommended = _uplimit.ufuncs["recommended"]
p_neg = _uplimit.ufuncs["p_neg"]
unified_lower = _uplimit.ufuncs["unified_lower"]
unified_upper = _uplimit.ufuncs["unified_upper"]
# doctest collects only functions and classes; the ufuncs' examples are run as well.
# The double-precision methods: ufuncs of (cl, x0, sigma) and of (cl, n, b).
gauss_classical = _uplimit.ufuncs["gauss_classical"]
gauss_bayes = _uplimit.ufuncs["gauss_bayes"]
poisson_classical = _uplimit.ufuncs["poisson_classical"]
poisson_bayes = _uplimit.ufuncs["poisson_bayes"]
poisson_unified_lower = _uplimit.ufuncs["poisson_unified_lower"]
poisson_unified_upper = _uplimit.ufuncs["poisson_unified_upper"]
_UFUNC_NAMES = (
    "simple",
    "recommended",
    "p_neg",
    "unified_lower",
    "unified_upper",
    "gauss_classical",
    "gauss_bayes",
    "poisson_classical",
    "poisson_bayes",
    "poisson_unified_lower",
    "poisson_unified_upper",
)
__test__ = {name: globals()[name].__doc__ for name in _UFUNC_NAMES}


class Limits(NamedTuple):
    """The results of `compute`, each a numpy float32 scalar or array.

    Attributes
    ----------
    simple : numpy.float32 or numpy.ndarray
        The upper limit of the simple procedure, the `cl`-quantile of the Gaussian.
    recommended : numpy.float32 or numpy.ndarray
        The recommended upper limit; NaN where the console program prints its notice
        instead (the whole Gaussian lies below zero to single precision, ``p_neg == 1``).
    p_neg : numpy.float32 or numpy.ndarray
        The probability of the Gaussian below zero.

    Examples
    --------
    >>> import uplimit
    >>> limits = uplimit.compute(0.9, [0.0, 1.5], 0.5)
    >>> print(limits.recommended)
    [0.82260567 2.1412492 ]
    >>> simple, recommended, p_neg = limits
    >>> print(p_neg)
    [0.49999994 0.00134997]
    """

    simple: np.floating
    recommended: np.floating
    p_neg: np.floating


class Interval(NamedTuple):
    """The unified interval of `unified_interval`, ``[lower, upper]``.

    Attributes
    ----------
    lower : float or numpy.ndarray
        The lower end, 0 while the interval is an upper limit.
    upper : float or numpy.ndarray
        The upper end.

    Examples
    --------
    >>> import uplimit
    >>> interval = uplimit.unified_interval(0.9, 3.1, 1.0)
    >>> print(f"[{interval.lower:.2f}, {interval.upper:.2f}]")
    [1.46, 4.74]
    >>> lower, upper = uplimit.unified_interval(0.9, 0.0, 1.0)
    >>> lower
    0.0
    """

    lower: float
    upper: float


class Expected(NamedTuple):
    """An upper limit expected when there is no signal: its mean and its band.

    Attributes
    ----------
    mean : float or numpy.ndarray
        The mean over the background-only outcomes (the "average upper limit", the
        sensitivity).
    median : float or numpy.ndarray
        The limit at the median outcome.
    minus2, minus1, plus1, plus2 : float or numpy.ndarray
        The limits at the outcomes of quantile Phi(-2), Phi(-1), Phi(1) and Phi(2): the edges
        of the 95% and 68% bands.

    Examples
    --------
    >>> import uplimit
    >>> e = uplimit.poisson_expected(0.9, 3.0)
    >>> print(f"{e.mean:.2f}")
    4.42
    """

    mean: float
    median: float
    minus2: float
    minus1: float
    plus1: float
    plus2: float


class MathError(ArithmeticError):
    """A fault of the arithmetic of a pass: the console program's M report.

    Parameters
    ----------
    number : int
        The report number: 6101 (invalid operation, ``sigma == 0`` with ``x0 == 0``),
        6103 (division by zero, ``sigma == 0``) or 6104 (a result beyond the largest
        float32).
    index : tuple of int, optional
        For array input, the index into the broadcast shape of the first faulting element
        (in C order); None for scalar input.

    Attributes
    ----------
    number : int
        As above.
    index : tuple of int or None
        As above.

    Examples
    --------
    >>> import uplimit
    >>> try:
    ...     uplimit.compute(0.9, [1.0, 2.0], [1.0, 0.0])
    ... except uplimit.MathError as e:
    ...     print(e.number, e.index)
    ...     print(e)
    6103 (1,)
    M6103: division by zero (sigma = 0) at index (1,)
    """

    def __init__(self, number, index=None):
        message = _uplimit.message(number, False)
        if index is not None:
            message += f" at index {index}"
        super().__init__(message)
        self.number = number
        self.index = index

    def __reduce__(self):
        return type(self), (self.number, self.index)


class ReadError(ValueError):
    """A text that is not a readable number: the console program's F report.

    Parameters
    ----------
    number : int
        The report number: 6102 (too large for double precision), 6103 (not, as a whole,
        a number) or 6104 (beyond the float32 range).

    Attributes
    ----------
    number : int
        As above.

    Examples
    --------
    >>> import uplimit
    >>> try:
    ...     uplimit.read_real("1.5.3")
    ... except uplimit.ReadError as e:
    ...     print(e.number, isinstance(e, ValueError))
    ...     print(e)
    6103 True
    F6103: value is not a number
    """

    def __init__(self, number):
        super().__init__(_uplimit.message(number, True))
        self.number = number

    def __reduce__(self):
        return type(self), (self.number,)


# ---- The caller's containers: pandas, xarray and dask around the named tuples ----
#
# numpy's ufuncs hand pandas, xarray and dask their own input back (labels kept, graphs left
# lazy) through __array_ufunc__; the functions that return named tuples do the same here, each
# field as the one-output ufuncs give it. The packages are looked up among those already
# imported: a caller's container means its package is loaded, and nothing is imported for
# plain numpy input.


def _loaded(module, name):
    """The class `module.name` when `module` is imported, else None."""
    package = sys.modules.get(module)
    return getattr(package, name, None) if package is not None else None


def _in_container(function, options, result_type, dtype, values):
    """`function(*values, **options)` (a named tuple of `result_type`, its fields of `dtype`)
    in the caller's container, or None when no argument is a pandas Series, an xarray
    DataArray or a dask array."""
    data_array = _loaded("xarray", "DataArray")
    if data_array is not None and any(isinstance(v, data_array) for v in values):
        return _in_data_array(function, options, result_type, dtype, values)
    dask_array = _loaded("dask.array", "Array")
    if dask_array is not None and any(isinstance(v, dask_array) for v in values):
        return _in_dask(function, options, result_type, dtype, values)
    series = _loaded("pandas", "Series")
    if series is not None and any(isinstance(v, series) for v in values):
        return _in_series(function, options, result_type, values, series)
    return None


def _in_series(function, options, result_type, values, series_type):
    # As pandas does for a ufunc: the Series are aligned on the union of their labels (NaN
    # where one has no value, which the function then refuses), and the result keeps their
    # name when they share one.
    series = [v for v in values if isinstance(v, series_type)]
    index = series[0].index
    for s in series[1:]:
        if not index.equals(s.index):
            index = index.union(s.index)
    names = {s.name for s in series}
    name = names.pop() if len(names) == 1 else None
    plain = [v.reindex(index).to_numpy() if isinstance(v, series_type) else v for v in values]
    result = function(*plain, **options)
    return result_type(*(series_type(np.asarray(f), index=index, name=name) for f in result))


def _in_data_array(function, options, result_type, dtype, values):
    # xarray's own way with a ufunc of several outputs: broadcast by dimension name, joined
    # and with attributes kept as xarray's options say; dask-backed data reaches `call` as dask
    # arrays, and stays lazy there.
    import xarray as xr

    try:
        from xarray.core.options import OPTIONS, _get_keep_attrs

        join, keep_attrs = OPTIONS["arithmetic_join"], _get_keep_attrs(default=True)
    except ImportError:  # an xarray that keeps them elsewhere: its defaults
        join, keep_attrs = "inner", True
    fields = len(result_type._fields)

    def plain(*arrays):
        dask_array = _loaded("dask.array", "Array")
        if dask_array is not None and any(isinstance(a, dask_array) for a in arrays):
            return tuple(_in_dask(function, options, result_type, dtype, arrays))
        return tuple(np.asarray(f) for f in function(*arrays, **options))

    result = xr.apply_ufunc(
        plain,
        *values,
        input_core_dims=((),) * len(values),
        output_core_dims=((),) * fields,
        join=join,
        dask="allowed",
        keep_attrs=keep_attrs,
    )
    return result_type(*result)


def _in_dask(function, options, result_type, dtype, values):
    # One task a block: `call` on the blocks, its fields packed into one record array, so
    # that the fields are views of one lazy array and computing them together runs each
    # block once. A refusal raises when its block is computed, not here.
    import dask.array as da

    record = np.dtype([(name, dtype) for name in result_type._fields])
    if "parallel" in options:
        # dask runs the blocks on its own workers: the library's threads inside each would
        # oversubscribe the CPUs.
        options = {**options, "parallel": False}
    arrays = [v if isinstance(v, da.Array) or np.ndim(v) == 0 else da.asarray(v) for v in values]

    def block(*blocks, options, block_info=None):
        try:
            fields = function(*blocks, **options)
        except ValueError as error:
            where = block_info[None]["array-location"] if block_info else None
            if not where:
                raise
            start = tuple(begin for begin, _ in where)
            raise ValueError(f"{error}; the index is within the block that starts at {start}") from None
        out = np.empty(np.shape(fields[0]), record)
        for name, f in zip(result_type._fields, fields):
            out[name] = f
        return out

    block.__name__ = function.__name__  # the prefix of the graph's keys, as a ufunc's name is
    ndim = max(np.ndim(a) for a in arrays)
    lazy = da.map_blocks(
        block,
        *arrays,
        dtype=record,
        meta=np.empty((0,) * ndim, record),
        options=options,  # a keyword of `block`, and so also part of the graph's key
    )
    return result_type(*(lazy[name] for name in result_type._fields))


_CONTAINER_NOTES = """    Notes
    -----
    The caller's container is kept, as numpy's ufuncs keep it: pandas Series are aligned on
    the union of their labels and give Series on it (named as they are when they share a
    name); xarray DataArrays broadcast by dimension name and give DataArrays with their dims
    and coordinates. Both are computed at once, and raise as for numpy input. A dask array
    (also inside a DataArray) gives dask arrays, computed a block at a time when asked: all
    the fields computed together (``dask.compute(*result)``) compute each block once, and a
    refused element raises ValueError then, not at the call, with its index within its block
    and where the block starts.

"""


def _keeps_containers(function):
    """Adds the Notes on the caller's containers to a named-tuple function's docstring, ahead
    of its Examples: one text for every such function."""
    head, examples, tail = function.__doc__.partition("    Examples\n    --------\n")
    function.__doc__ = head + _CONTAINER_NOTES + examples + tail
    return function


_ERRORS = ("raise", "nan")


def _int_to_float32(n):
    # The float32 nearest to the integer, ties to even, in one rounding: going through a
    # double first would round twice for integers beyond 2**53.
    magnitude = abs(n)
    excess = magnitude.bit_length() - 24
    if excess > 0:
        kept, rest = divmod(magnitude, 1 << excess)
        half = 1 << (excess - 1)
        if rest > half or (rest == half and kept & 1):
            kept += 1
        magnitude = kept << excess
    if magnitude >= 1 << 128:
        value = np.float32(np.inf)
    else:
        value = np.float32(float(magnitude))  # at most 24 significant bits: exact
    return -value if n < 0 else value


def _real_array(value, name):
    """`value` as an array of real numbers, not yet of the loop's dtype.

    Python ints are rounded to float32 here, in one rounding (numpy would go through a double,
    or refuse beyond 64 bits); every other number is left as numpy holds it, and the ufunc's
    cast rounds it to the nearest float32 chunk by chunk, so that a large float64 array is
    not copied whole.
    """
    if isinstance(value, int) and not isinstance(value, bool):
        return np.asarray(_int_to_float32(value))
    array = np.asarray(value)
    kind = array.dtype.kind
    if kind == "O":
        # A list holding an int beyond 64 bits ([2**64]) comes as objects: each Python number
        # is taken as above.
        array = _objects_to_float32(array, name)
        kind = "f"
    if kind == "c":
        raise TypeError(f"{name} must be real: complex input ({array.dtype}) is not supported")
    if kind not in "biuf":
        raise TypeError(f"{name} must be real numbers, not an array of dtype {array.dtype}")
    return array


def _double_array(value, name):
    """`value` as an array of real numbers for a double-precision method: a Python int
    rounded once to the nearest double (beyond the double range, an infinity, which the
    method refuses by its rule), any other number left as numpy holds it, cast chunk by chunk.
    """
    if isinstance(value, int) and not isinstance(value, bool):
        try:
            return np.asarray(float(value))
        except OverflowError:
            return np.asarray(math.copysign(math.inf, value))
    array = np.asarray(value)
    if array.dtype.kind == "O":
        try:
            array = np.array([_double_array(v, name).item() for v in array.reshape(-1)],
                             np.float64).reshape(array.shape)
        except TypeError:
            raise TypeError(f"{name} must be real numbers") from None
    return _real_array(array, name)


def _objects_to_float32(array, name):
    out = np.empty(array.shape, np.float32)
    flat = out.reshape(-1)
    for i, element in enumerate(array.flat):
        if isinstance(element, (int, np.integer)) and not isinstance(element, (bool, np.bool_)):
            flat[i] = _int_to_float32(int(element))
        elif isinstance(element, (float, bool, np.floating, np.bool_)):
            with np.errstate(over="ignore"):
                flat[i] = np.float32(element)
        else:
            raise TypeError(
                f"{name} must be real numbers, not an object of type {type(element).__name__} "
                f"(at flat index {i})"
            )
    return out


def _as_float32(value, name):
    """`value` as a float32 scalar or array, each element the float32 nearest to it."""
    array = _real_array(value, name)
    if array.dtype != np.float32:
        # Values beyond the float32 range become infinite and are refused as such.
        with np.errstate(over="ignore", invalid="ignore"):
            array = array.astype(np.float32)
    return array


def _check_errors(errors):
    if not isinstance(errors, str) or errors not in _ERRORS:
        raise ValueError(f"errors must be 'raise' or 'nan', not {errors!r}")


@_keeps_containers
def compute(cl, x0, sigma, errors="raise", *, parallel=True):
    """Upper limits of a Gaussian measurement of a non-negative quantity.

    Computes exactly what the console program computes for the same typed values: the
    printed fields of the results are the program's fields, byte for byte.

    The three inputs are broadcast together by numpy's rules (a scalar is not expanded to
    the full shape). Each element is first rounded to the nearest float32 (Python floats and
    ints, float64 and integer arrays); float32 arrays are taken as they are. Arrays are
    computed by the library without the interpreter lock, 131,072 elements a call, and
    Ctrl+C stops it after the blocks under way, with KeyboardInterrupt. The ufuncs `simple`,
    `recommended` and `p_neg` give the same values one at a time.

    Parameters
    ----------
    cl : array_like
        Confidence level. A probability outside (0, 1) is not an error: the quantile then
        gives the far-out value ``x0 -/+ 1.0E10 * sigma``.
    x0 : array_like
        Measured value.
    sigma : array_like
        Gaussian standard deviation of the measurement.
    errors : {'raise', 'nan'}, optional
        What to do with an element whose pass faults or whose input is NaN or infinite:
        'raise' (the default) raises; 'nan' sets its three results to NaN and computes the
        other elements.
    parallel : bool, optional, keyword-only
        If True (the default), the library shares a large array among threads, one per CPU
        the process may run on (its affinity mask: pinned to one core, one). If False, every
        pass runs on one thread. The results are the same either way.

    Returns
    -------
    Limits
        The named tuple ``(simple, recommended, p_neg)``: numpy float32 scalars when all three
        inputs are scalars (or 0-d arrays), otherwise new float32 arrays of the broadcast
        shape. ``recommended`` is NaN where the console program prints its notice (its
        ``p_neg`` is 1).
        With a pandas Series, an xarray DataArray or a dask array among the inputs, each
        field is one, as the ufuncs give it (see Notes).

    Raises
    ------
    MathError
        Under ``errors='raise'``, when a pass faults (``sigma == 0``, or a result beyond the
        float32 range); its ``number`` is the console program's report number and its
        ``index`` the index of the first faulting element into the broadcast shape (C order),
        None for scalar input.
    ValueError
        Under ``errors='raise'``, when an input element is NaN or infinite (also after the
        rounding to float32, as 1e39 is); this is checked before the faults, and the message
        names the index of the first such element. For any other `errors` value, and for
        shapes that do not broadcast together.
    TypeError
        For input that is not real numbers (complex, strings, objects), and for a
        `parallel` that is not a bool.

    Examples
    --------
    >>> import uplimit
    >>> r = uplimit.compute(0.9, 0, 1)
    >>> print(r.simple, r.recommended, r.p_neg)
    1.2817285 1.6452113 0.49999994
    >>> r = uplimit.compute(0.9, -6, 1)
    >>> print(r.simple, r.recommended)
    -4.7182713 nan

    Arrays broadcast together:

    >>> r = uplimit.compute([[0.9], [0.95]], [0.0, 1.5], 0.5)
    >>> r.simple.shape
    (2, 2)
    >>> print(r.simple)
    [[0.64086425 2.1408644 ]
     [0.82260567 2.3226056 ]]

    Faults raise, or give NaN:

    >>> uplimit.compute(0.9, [0.0, 1.0], [1.0, 0.0])
    Traceback (most recent call last):
        ...
    uplimit.MathError: M6103: division by zero (sigma = 0) at index (1,)
    >>> print(uplimit.compute(0.9, [0.0, 1.0], [1.0, 0.0], errors="nan").simple)
    [1.2817285       nan]
    """
    _check_errors(errors)
    threads = _threads(parallel)
    kept = _in_container(
        compute, {"errors": errors, "parallel": parallel}, Limits, np.float32, (cl, x0, sigma)
    )
    if kept is not None:
        return kept
    if _is_double(cl) and _is_double(x0) and _is_double(sigma):
        # The usual scalar call: the extension rounds the doubles to float32 itself.
        return _compute_scalar(cl, x0, sigma, errors)
    values = [_real_array(v, name) for v, name in ((cl, "cl"), (x0, "x0"), (sigma, "sigma"))]
    if all(v.ndim == 0 for v in values):
        return _compute_scalar(*(float(_as_float32(v, "")) for v in values), errors)

    shape = _broadcast_shape(values)
    results = tuple(np.empty(shape, np.float32) for _ in range(3))
    status = np.empty(shape, np.intc)

    def call(inputs, outputs):
        passes = np.empty((outputs[-1].size, 3), np.float32)  # the library's records
        _uplimit.compute_array(*(i.astype(np.float32, copy=False) for i in inputs), passes,
                               outputs[-1], threads)
        for k in range(3):
            outputs[k][...] = passes[:, k]

    with np.errstate(all="ignore"):  # a value beyond float32 becomes inf: refused as such
        _in_chunks(call, shape, values, results + (status,))
    if errors == "nan" and status.any():
        for r in results:
            r[status != 0] = np.nan
    if errors == "raise" and status.any():  # one quick pass where nothing faulted
        flat = status.reshape(-1)
        not_finite = np.flatnonzero(flat < 0)
        if not_finite.size:
            index = _index(not_finite[0], shape)
            raise ValueError(f"cl, x0 and sigma must be finite: not at index {index}")
        fault = np.flatnonzero(flat)
        if fault.size:
            raise MathError(int(flat[fault[0]]), _index(fault[0], shape))
    return Limits(*results)


@_keeps_containers
def unified_interval(cl, x0, sigma, *, parallel=True):
    """The unified (Feldman-Cousins) confidence interval for a non-negative Gaussian mean.

    For a quantity that cannot be negative, measured as `x0` with Gaussian standard deviation
    `sigma`, the interval ``[lower, upper]`` of the likelihood-ratio ordered construction at
    confidence level `cl`. It goes over smoothly from an upper limit (``lower == 0``) to a
    two-sided interval as `x0` grows, is never empty, and covers the true value with
    probability `cl` exactly. Double precision throughout (not the float32 computation of
    `compute`); for ``|x0/sigma| <= 50`` and `cl` from 0.5 to 0.9999 each end is within 1e-9
    `sigma` of the exact construction (in practice within 1.5e-13 `sigma`), and the ends are
    rounded outward, so that the interval returned always holds the exact one.

    Parameters
    ----------
    cl : array_like
        Confidence level, at least 0.5 and below 1.
    x0 : array_like
        Measured value, finite.
    sigma : array_like
        Gaussian standard deviation of the measurement, positive and finite.

    parallel : bool, optional, keyword-only
        If True (the default), the library shares a large array among threads, one per CPU
        the process may run on; if False, it computes on the calling thread's behalf alone.
        The results are the same either way.

    Returns
    -------
    Interval
        The named tuple ``(lower, upper)``: Python floats when all three inputs are scalars,
        otherwise float64 arrays of the broadcast shape.
        With a pandas Series, an xarray DataArray or a dask array among the inputs, each
        field is one, as the ufuncs give it (see Notes).

    Raises
    ------
    ValueError
        For an element outside the ranges above (the message names the first one), and for
        shapes that do not broadcast together.
    TypeError
        For input that is not real numbers.

    Examples
    --------
    >>> import uplimit
    >>> lower, upper = uplimit.unified_interval(0.9, 0.0, 1.0)
    >>> print(f"[{lower:.2f}, {upper:.2f}]")
    [0.00, 1.64]
    >>> print(f"{uplimit.unified_interval(0.9, 3.1, 1.0).lower:.2f}")
    1.46
    >>> lower, upper = uplimit.unified_interval(0.9, [-3.0, 3.1], 1.0)
    >>> print(lower.round(2), upper.round(2))
    [0.   1.46] [0.26 4.74]
    """
    kept = _in_container(unified_interval, {"parallel": parallel}, Interval, np.float64,
                         (cl, x0, sigma))
    if kept is not None:
        return kept
    if _is_double(cl) and _is_double(x0) and _is_double(sigma):
        # The usual scalar call, without the array machinery.
        status, lower, upper = _uplimit.unified_scalar(cl, x0, sigma)
        if status == 0:
            return Interval(lower, upper)
        cl, x0, sigma = float(cl), float(x0), float(sigma)  # the array path words the error
    arguments = [(name, _double_array(v, name)) for v, name in ((cl, "cl"), (x0, "x0"),
                                                                 (sigma, "sigma"))]
    lower, upper = _methods_call("unified_interval", arguments, (), parallel)
    if not lower.shape:
        return Interval(float(lower), float(upper))
    return Interval(lower, upper)


_METHODS = {"classical": 0, "bayes": 1, "unified": 2, "unified_raw": 3}


def _method_number(method):
    if not isinstance(method, str) or method not in _METHODS:
        names = ", ".join(repr(m) for m in _METHODS)
        raise ValueError(f"method must be one of {names}, not {method!r}")
    return _METHODS[method]


# Counts are whole numbers in [0, 2**63): the int64 range's non-negative half.
_COUNT_END = 2.0**63


def _counts(value, name):
    """`value` as an int64 array of counts.

    Integers are taken as they are (a negative one is the library's to refuse, with the other
    arguments). Floats are counts too, as a file's column or a pandas column with a NaN
    elsewhere holds them, when each is a whole number in [0, 2**63) (``3.0``, ``1e3``,
    ``-0.0``); any other float (``3.5``, ``1e19``, NaN) is no count, refused here with its
    value and its index into `value`, as a float that stood for another count would silently
    give another limit.
    """
    array = np.asarray(value)
    if array.dtype.kind == "O":  # ints beyond 64 bits, or not numbers at all
        raise ValueError(f"{name} must be integers below 2**63")
    if array.dtype.kind == "f":
        with np.errstate(invalid="ignore"):  # NaN compares false: refused below
            is_count = (array >= 0) & (array < _COUNT_END) & (np.trunc(array) == array)
        if not is_count.all():
            flat = np.flatnonzero(~is_count.reshape(-1))[0]
            bad = array.reshape(-1)[flat].item()
            where = f" at index {_index(flat, array.shape)}" if array.ndim else ""
            raise ValueError(
                f"{name} = {bad!r}{where} is not a count: counts are whole numbers from 0 to "
                "below 2**63"
            )
        return array.astype(np.int64)
    if array.dtype.kind not in "biu":
        raise TypeError(f"{name} must be integers or floats of whole numbers, not an array of "
                        f"dtype {array.dtype}")
    # Compared as uint64: against a Python int numpy would compare as doubles, where
    # 2**63 - 1 and 2**63 are one number.
    if array.dtype.kind == "u" and array.size and array.max() > np.uint64(2**63 - 1):
        raise ValueError(f"{name} must be integers below 2**63")
    return array.astype(np.int64, copy=False)


def _refuse(status, rule, arguments, shape):
    """The ValueError of the first refused element: its rule's words, index and arguments."""
    flat = status.reshape(-1)
    bad = np.flatnonzero(flat)
    if not bad.size:
        return
    index = _index(bad[0], shape)
    values = ", ".join(
        f"{name}={np.broadcast_to(v, shape)[index].item()!r}" for name, v in arguments
    )
    where = f"at index {index}: " if shape else ""
    words = _uplimit.words("R", int(rule.reshape(-1)[bad[0]]))
    raise ValueError(f"{words} ({where}{values})")


# The dtype of each kind of array of the library's array calls.
_KINDS = {"d": np.float64, "q": np.int64}


def _methods_call(name, arguments, options, parallel=True):
    """The library's array call of method `name` over the broadcast arguments, in chunks.

    `arguments` are (name, array) pairs of the call's arrays in the C order, `options` its
    ints (a method's number, an ordering). Returns the outputs as arrays of the broadcast shape
    (the expected limits' record with a trailing axis of six); a refused element raises
    ValueError in its rule's words.
    """
    threads = _threads(parallel)
    inputs, _, outputs = _uplimit.array_calls[name]
    values = [v for _, v in arguments]
    shape = _broadcast_shape(values)
    results = [np.empty(shape + ((6,) if kind == "e" else ()), np.float64) for kind in outputs]
    status = np.empty(shape, np.intc)
    rule = np.empty(shape, np.intc)

    def call(chunks, outs):
        typed = [c.astype(_KINDS[kind], copy=False) for c, kind in zip(chunks, inputs)]
        _uplimit.array_call(name, typed, list(options), outs[:-2], outs[-2], outs[-1], threads)

    _in_chunks(call, shape, values, results + [status, rule])
    if status.any():
        _refuse(status, rule, arguments, shape)
    return results


@_keeps_containers
def poisson_unified(cl, n, b, raw=False, *, parallel=True):
    """The unified (Feldman-Cousins) confidence interval for a signal over a known background.

    For `n` events observed over a known expected background `b`, the interval ``[lower,
    upper]`` of the signal mean s >= 0 from the likelihood-ratio ordered construction at
    confidence level `cl`: for each s, counts are accepted in decreasing order of
    ``P(n | s + b) / P(n | max(0, n - b) + b)`` until their probability reaches `cl`; the
    interval holds the s whose acceptance holds `n`. Each end is a root of the construction
    itself (no grid of s, no cap on n), within 1e-9 or 1e-12 relative.

    Parameters
    ----------
    cl : array_like
        Confidence level, from 0.5 to below 1 (below 0.5 the construction is not defined
        here, in either convention).
    n : array_like
        Observed counts, from 0 to below 2**53: integers, or floats of whole numbers (``3.0``;
        a column read from a file, or holding a NaN elsewhere, is float).
    b : array_like
        Known expected backgrounds, from 0 to 1e5 (beyond, double precision cannot hold the
        ends to the bound); below 2**-300 taken as 0.
    raw : bool, optional
        If False (the default), the published tables' convention: the upper end is the
        supremum of the raw upper end over every background ``b' >= b``, so that it never rises
        as `b` grows. If True, the construction as it stands; where the accepted s have a gap
        the interval is their hull. At ``n = 0``, ``cl = 0.9``, ``b = 3`` the upper end is 1.08
        with the tables' convention and 0.95 raw. At ``b = 2`` the exact supremum is 1.2651
        where the published table prints 1.26 (it sampled ``b'`` on a grid and missed a narrow
        piece of the accepted set that appears at ``b' = 2.3240``).

    parallel : bool, optional, keyword-only
        If True (the default), the library shares a large array among threads, one per CPU
        the process may run on; if False, it computes on the calling thread's behalf alone.
        The results are the same either way.

    Returns
    -------
    Interval
        ``(lower, upper)``: Python floats when all inputs are scalars, otherwise float64
        arrays of the broadcast shape.
        With a pandas Series, an xarray DataArray or a dask array among the inputs, each
        field is one, as the ufuncs give it (see Notes).

    Raises
    ------
    ValueError
        For an element outside the ranges above (the message names the first one), for a
        float count that is not a whole number from 0 to below 2**63 (``3.5``, ``1e19``,
        NaN: the message names it and its index into `n`), and for shapes that do not
        broadcast together.
    TypeError
        For counts that are neither integers nor floats, or other input that is not real
        numbers.

    Examples
    --------
    >>> import uplimit
    >>> lower, upper = uplimit.poisson_unified(0.9, 6, 3.0)
    >>> print(f"[{lower:.2f}, {upper:.2f}]")
    [0.15, 8.47]
    >>> print(f"{uplimit.poisson_unified(0.9, 0, 3.0, raw=True).upper:.2f}")
    0.95
    """
    if not isinstance(raw, (bool, np.bool_)):
        raise TypeError(f"raw must be True or False, not {raw!r}")
    kept = _in_container(poisson_unified, {"raw": raw, "parallel": parallel}, Interval,
                         np.float64, (cl, n, b))
    if kept is not None:
        return kept
    arguments = [("cl", _double_array(cl, "cl")), ("n", _counts(n, "n")),
                 ("b", _double_array(b, "b"))]
    ordering = _uplimit.FC_RAW if raw else _uplimit.FC_TABLES
    lower, upper = _methods_call("poisson_unified", arguments, (ordering,), parallel)
    if not lower.shape:
        return Interval(float(lower), float(upper))
    return Interval(lower, upper)


def _expected(name, method, arguments, parallel):
    (record,) = _methods_call(name, arguments, (_method_number(method),), parallel)
    if record.ndim == 1:
        return Expected(*(float(v) for v in record))
    return Expected(*(np.ascontiguousarray(record[..., k]) for k in range(6)))


@_keeps_containers
def poisson_expected(cl, b, method="unified", *, parallel=True):
    """The upper limit on a signal expected when there is none: its mean and band.

    With no signal the count n follows Poisson(b). The mean of the upper limit over n (the
    published "average upper limit", the sensitivity), and the limits at the smallest n with
    ``P(N <= n | b) >= q`` for q = 1/2 (median), Phi(-2), Phi(-1), Phi(1) and Phi(2).

    Parameters
    ----------
    cl : array_like
        Confidence level, in (0, 1) (at least 0.5 for the unified methods).
    b : array_like
        Known expected backgrounds, from 0 to 1e6 for 'bayes' and 'classical', to 1e5 for
        the unified methods (as for the limits themselves); below 2**-300 taken as 0. The
        mean sums some ``16 sqrt(b)`` limits: at the largest b about a quarter of a second
        ('classical', 'bayes') or a second (unified).
    method : {'unified', 'unified_raw', 'bayes', 'classical'}, optional
        The upper limit: the unified interval's upper end in the tables' convention (the
        default) or raw, `poisson_bayes`, or `poisson_classical`.

    parallel : bool, optional, keyword-only
        If True (the default), the library shares a large array among threads, one per CPU
        the process may run on; if False, it computes on the calling thread's behalf alone.
        The results are the same either way.

    Returns
    -------
    Expected
        ``(mean, median, minus2, minus1, plus1, plus2)``: Python floats for scalar input,
        otherwise float64 arrays of the broadcast shape.
        With a pandas Series, an xarray DataArray or a dask array among the inputs, each
        field is one, as the ufuncs give it (see Notes).

    Raises
    ------
    ValueError
        For an unknown method, or an element outside the ranges above.

    Examples
    --------
    >>> import uplimit
    >>> e = uplimit.poisson_expected(0.9, 3.0)
    >>> print(f"{e.mean:.4f} {uplimit.poisson_expected(0.9, 3.0, 'unified_raw').mean:.4f}")
    4.4210 4.4148
    """
    _method_number(method)  # a wrong method is the call's fault, refused at once even when lazy
    kept = _in_container(poisson_expected, {"method": method, "parallel": parallel}, Expected,
                         np.float64, (cl, b))
    if kept is not None:
        return kept
    return _expected("poisson_expected", method,
                     [("cl", _double_array(cl, "cl")), ("b", _double_array(b, "b"))], parallel)


@_keeps_containers
def gauss_expected(cl, sigma, method="bayes", *, parallel=True):
    """The upper limit of a Gaussian measurement expected when the mean is 0: mean and band.

    With mu = 0 the measurement x0 follows N(0, sigma**2). The mean of the upper limit over
    x0, and the limits at ``x0 = sigma * z(q)`` for q = 1/2 (median), Phi(-2), Phi(-1),
    Phi(1) and Phi(2).

    Parameters
    ----------
    cl : array_like
        Confidence level, in (0, 1) (at least 0.5 for the unified methods).
    sigma : array_like
        Gaussian standard deviation of the measurement, positive and finite.
    method : {'bayes', 'classical', 'unified', 'unified_raw'}, optional
        The upper limit: `gauss_bayes` (the default), `gauss_classical`, or the unified
        interval's upper end (the Gaussian construction has no gaps: both unified methods
        agree).

    parallel : bool, optional, keyword-only
        If True (the default), the library shares a large array among threads, one per CPU
        the process may run on; if False, it computes on the calling thread's behalf alone.
        The results are the same either way.

    Returns
    -------
    Expected
        ``(mean, median, minus2, minus1, plus1, plus2)``: Python floats for scalar input,
        otherwise float64 arrays of the broadcast shape.
        With a pandas Series, an xarray DataArray or a dask array among the inputs, each
        field is one, as the ufuncs give it (see Notes).

    Raises
    ------
    ValueError
        For an unknown method, or an element outside the ranges above.

    Examples
    --------
    >>> import uplimit
    >>> print(f"{uplimit.gauss_expected(0.9, 1.0, 'classical').median:.6f}")
    1.281552
    """
    _method_number(method)  # as in poisson_expected
    kept = _in_container(gauss_expected, {"method": method, "parallel": parallel}, Expected,
                         np.float64, (cl, sigma))
    if kept is not None:
        return kept
    return _expected("gauss_expected", method,
                     [("cl", _double_array(cl, "cl")), ("sigma", _double_array(sigma, "sigma"))],
                     parallel)


def _is_double(value):
    """Whether `value` is a scalar that a double holds exactly."""
    kind = type(value)
    return (
        kind is float
        or kind is np.float64
        or kind is np.float32
        or (kind is int and -(2**53) <= value <= 2**53)
    )


def _compute_scalar(cl, x0, sigma, errors):
    status, simple, recommended, p_neg = _uplimit.compute_scalar(cl, x0, sigma)
    if status != 0 and errors == "raise":
        if status < 0:
            raise ValueError("cl, x0 and sigma must be finite")
        raise MathError(status)
    return Limits(np.float32(simple), np.float32(recommended), np.float32(p_neg))


def _broadcast_shape(values):
    """The shape the three inputs broadcast to."""
    try:
        return np.broadcast_shapes(*(v.shape for v in values))
    except ValueError:
        shapes = ", ".join(str(v.shape) for v in values)
        raise ValueError(
            f"cl, x0 and sigma cannot be broadcast together: shapes {shapes}"
        ) from None


# Elements per call of the library from the wrappers: enough that the library's threads have
# blocks to share and the cost of a call (some microseconds) stays below a thousandth, few
# enough that the contiguous copies of broadcast inputs stay small.
_CHUNK = 1 << 17


def _chunks(shape, limit=_CHUNK):
    """Index tuples that cover an array of `shape` in C order, at most `limit` elements each."""
    if math.prod(shape) <= limit:
        yield ...  # the whole (a view even of a 0-d array)
        return
    rest = math.prod(shape[1:])
    if rest <= limit:
        step = limit // rest
        for start in range(0, shape[0], step):
            yield (slice(start, start + step),)
    else:
        for i in range(shape[0]):
            for key in _chunks(shape[1:], limit):
                yield (i, key) if key is ... else (i,) + key


def _threads(parallel):
    """The library's `threads` for a wrapper's `parallel`: 0 (every usable CPU) or 1."""
    if not isinstance(parallel, (bool, np.bool_)):
        raise TypeError(f"parallel must be True or False, not {parallel!r}")
    return 0 if parallel else 1


def _in_chunks(call, shape, inputs, outputs):
    """`call(inputs, outputs)` over `shape`, a chunk at a time.

    The inputs are broadcast as views (a scalar is never expanded to the full shape) and each
    chunk copied to a contiguous 1-d array; each output (of the shape, or of the shape and a
    trailing record axis) is handed over as a contiguous view of the chunk, written in place.
    The library shares a chunk among its threads, and a Ctrl+C stops it after the blocks under
    way (KeyboardInterrupt).
    """
    views = [np.broadcast_to(v, shape) for v in inputs]
    for key in _chunks(shape):
        call([np.ascontiguousarray(v[key]).reshape(-1) for v in views],
             [o[key].reshape(-1, *o.shape[len(shape):]) for o in outputs])


def _index(flat_index, shape):
    return tuple(int(i) for i in np.unravel_index(flat_index, shape))


def format_double(x, digits=7):
    """A double-precision result as text, as the web page and uplimit-table show it.

    With ``digits`` from 1 to 17, `x` is rounded once, from its exact binary value, to that
    many significant digits (ties to even); trailing zeros and a bare point are dropped; the
    form is fixed where the rounded value lies in ``1e-4 <= |x| < 1e7`` and ``d.ddE-12``
    otherwise (a signed exponent of at least two digits). 0 and -0 are ``'0'``, infinities
    ``'inf'`` and ``'-inf'``, a NaN ``'nan'``. With ``digits=0`` it is the shortest text that
    reads back as `x`, as uplimit-table writes its double columns.

    Parameters
    ----------
    x : float
        The value, a double (a float32 is widened exactly).
    digits : int, optional
        Significant digits, 1 to 17, or 0 for the shortest text that reads back; 7 by
        default.

    Returns
    -------
    str
        The text.

    Raises
    ------
    TypeError
        If `x` is not one real number, or `digits` not an integer.
    ValueError
        If `digits` lies outside 0 to 17.

    Examples
    --------
    >>> import uplimit
    >>> uplimit.format_double(117.5447327)
    '117.5447'
    >>> uplimit.format_double(0.0)
    '0'
    >>> uplimit.format_double(12345678.0)
    '1.234568E+07'
    >>> uplimit.format_double(0.1 + 0.2, digits=0)
    '0.30000000000000004'
    """
    value = np.asarray(x)
    if value.ndim != 0 or value.dtype.kind not in "biuf":
        raise TypeError(f"format_double takes one real number, not {x!r}")
    if isinstance(digits, (bool, np.bool_)) or not isinstance(digits, (int, np.integer)):
        raise TypeError(f"digits must be an integer, not {digits!r}")
    if not 0 <= digits <= 17:
        raise ValueError(f"digits must be from 0 to 17, not {digits}")
    return _uplimit.format_double(float(value), int(digits))


def format_field(x):
    """The console program's 15-character field of a value.

    Seven significant digits, right-aligned: fixed form for ``1 <= |x| < 1e7``, exponent
    form otherwise.

    Parameters
    ----------
    x : float
        The value, first rounded to the nearest float32 (a float32 is taken as it is).

    Returns
    -------
    str
        The field, exactly 15 characters.

    Raises
    ------
    TypeError
        If `x` is not one real number.

    Examples
    --------
    >>> import uplimit
    >>> uplimit.format_field(1.2817285)
    '       1.281729'
    >>> uplimit.format_field(0.28172851)
    '   2.817285E-01'
    >>> uplimit.format_field(-1e10)
    '  -1.000000E+10'
    """
    value = _as_float32(x, "x")
    if value.ndim != 0:
        raise TypeError(f"format_field takes one number, not an array of shape {value.shape}")
    return _uplimit.format_field(float(value))


def _read(reader, text, function):
    """A number text read by the extension's `reader`: its value, or its ReadError."""
    if isinstance(text, str):
        # Text that UTF-8 cannot carry is no number either; it is refused like any other.
        data = text.encode("utf-8", "replace")
    elif isinstance(text, bytes):
        data = text
    else:
        raise TypeError(f"{function} takes str or bytes, not {type(text).__name__}")
    status, value = reader(data)
    if status != 0:
        raise ReadError(status)
    return value


def read_real(text):
    """A number text read exactly as the console program reads a typed value.

    The text's exact decimal value is rounded to double precision (an exact tie toward
    zero), then to the nearest float32. Blanks and tabs around the number are allowed; list
    syntax (commas, slashes, repeat counts) is not.

    Parameters
    ----------
    text : str or bytes
        The number, for example ``'0.9'``, ``'1.5E-3'``, ``'2D+02'`` or ``'1.5+3'``.

    Returns
    -------
    float
        The float32 value read, as a Python float.

    Raises
    ------
    ReadError
        A subclass of ValueError, if the text is not a readable number; its ``number`` is
        the console program's report number: 6102 (too large for double precision), 6103
        (not, as a whole, a number) or 6104 (beyond the float32 range).
    TypeError
        If `text` is neither str nor bytes.

    Examples
    --------
    >>> import uplimit
    >>> uplimit.read_real("0.9")
    0.8999999761581421
    >>> uplimit.read_real(" 1.5+3 ")
    1500.0
    >>> uplimit.read_real("3x")
    Traceback (most recent call last):
        ...
    uplimit.ReadError: F6103: value is not a number
    >>> try:
    ...     uplimit.read_real("1e39")
    ... except ValueError as e:
    ...     print(e.number)
    6104
    """
    return _read(_uplimit.read_real, text, "read_real")


def read_double(text):
    """A number text read as the console program reads it, kept in double precision.

    The text's exact decimal value rounded to double precision (an exact tie toward zero):
    the value the console forms before it rounds to float32, and the input for the
    double-precision methods from typed text (``'0.9'`` is 0.9, not the float32
    0.8999999761581421). The same texts are refused as by `read_real`.

    Parameters
    ----------
    text : str or bytes
        The number, for example ``'0.9'``, ``'1.5E-3'``, ``'2D+02'`` or ``'1.5+3'``.

    Returns
    -------
    float
        The double value read.

    Raises
    ------
    ReadError
        A subclass of ValueError, if the text is not a readable number (6102, 6103 or 6104,
        as for `read_real`).
    TypeError
        If `text` is neither str nor bytes.

    Examples
    --------
    >>> import uplimit
    >>> uplimit.read_double("0.9")
    0.9
    >>> uplimit.read_double(" 1.5+3 ")
    1500.0
    """
    return _read(_uplimit.read_double, text, "read_double")
