"""Broadcasting, input conversion, errors='nan', the error types, threads."""

import os
import pickle
import subprocess
import sys
import threading

import numpy as np
import pytest

import uplimit
from uplimit import _uplimit


def random_inputs(shapes, seed=1):
    rng = np.random.default_rng(seed)
    lows, highs = (0.5, -3.0, 0.5), (0.999, 3.0, 2.0)
    return [rng.uniform(lo, hi, shape) for lo, hi, shape in zip(lows, highs, shapes)]


def same_bits(a, b):
    return np.asarray(a, np.float32).tobytes() == np.asarray(b, np.float32).tobytes()


@pytest.mark.parametrize(
    "shapes",
    [
        [(4,), (4,), (4,)],
        [(2, 1), (3,), ()],
        [(), (5,), ()],
        [(2, 3, 1), (1, 1, 4), (4,)],
        [(0,), (), (1,)],
        [(3, 0), (1,), ()],
    ],
)
def test_broadcast_result_equals_elementwise_passes(shapes):
    inputs = random_inputs(shapes)
    shape = np.broadcast_shapes(*shapes)
    limits = uplimit.compute(*inputs)
    for result in limits:
        assert isinstance(result, np.ndarray)
        assert result.dtype == np.float32 and result.shape == shape
        assert result.flags.c_contiguous
    expanded = np.broadcast_arrays(*inputs)
    for index in np.ndindex(shape):
        one = uplimit.compute(*(a[index] for a in expanded))
        assert all(same_bits(r[index], o) for r, o in zip(limits, one))


def test_scalar_input_gives_float32_scalars():
    for args in [(0.9, 0, 1), (np.float64(0.9), np.int32(0), np.array(1.0))]:
        limits = uplimit.compute(*args)
        assert all(type(r) is np.float32 for r in limits)
    assert uplimit.compute([0.9], 0, 1).simple.shape == (1,)


# Halfway between the largest float32 and 2**128: from there on the nearest float32 is infinite.
HALFWAY = 2.0**128 - 2.0**103
BELOW_HALFWAY = float(np.nextafter(HALFWAY, 0.0))
FLOAT32_MAX = float(np.finfo(np.float32).max)


# sigma far below the spacing of float32 near x0: the simple limit is x0 as the module rounded
# it to float32.
@pytest.mark.parametrize(
    "x0, sigma, expected",
    [
        (16777219.0, 1e-3, 16777220.0),  # a tie: to even
        (np.array([16777219.0]), 1e-3, 16777220.0),
        (2**53 + 2**29 + 1, 1e-3, 2**53 + 2**30),  # rounding via a double would give 2**53
        (np.array([2**53 + 2**29 + 1], np.int64), 1e-3, 2**53 + 2**30),
        (-(2**53 + 2**29 + 1), 1e-3, -(2**53 + 2**30)),
        (np.array([16777219], np.uint64), 1e-3, 16777220.0),
        ([2**53 + 2**29 + 1], 1e-3, 2**53 + 2**30),  # a list of ints, as one int
        ([2**64 + 2**40 + 1], 1e-3, 2**64 + 2**41),  # beyond 64 bits: numpy holds objects
        ([2**200, 1.0], 1e30, None),
        (np.array([3.0, 16777219.0, 5.0])[1::2], 1e-3, 16777220.0),  # strided
        (np.array([16777220.0], ">f4"), 1e-3, 16777220.0),  # other byte order
        (np.array([16777218.0], np.float32), 1e-3, 16777218.0),  # float32 as it is
        (BELOW_HALFWAY, 1e30, FLOAT32_MAX),
        (np.array([BELOW_HALFWAY]), 1e30, FLOAT32_MAX),
        (HALFWAY, 1e30, None),  # infinite: refused
        (np.array([HALFWAY]), 1e30, None),
        (2**200 - 2**150, 1e30, None),
    ],
)
def test_inputs_are_rounded_to_the_nearest_float32(x0, sigma, expected):
    if expected is None:
        with pytest.raises(ValueError, match="finite"):
            uplimit.compute(0.9, x0, sigma)
        return
    simple = uplimit.compute(0.9, x0, sigma).simple
    assert np.all(simple == np.float32(expected))


def test_float64_input_equals_its_float32_rounding():
    cl, x0, sigma = random_inputs([(1000,)] * 3, seed=7)
    wide = uplimit.compute(cl, x0, sigma)
    narrow = uplimit.compute(cl.astype(np.float32), x0.astype(np.float32), sigma.astype(np.float32))
    assert all(same_bits(w, n) for w, n in zip(wide, narrow))


def test_errors_nan_marks_faulting_and_non_finite_elements_only():
    x0 = np.array([[0.0, 1.0, 2.0], [0.0, 3.0, np.nan]])
    sigma = np.array([[0.0, 1.0, 0.0], [1.0, 1e-40, 1.0]])
    limits = uplimit.compute(0.9, x0, sigma, errors="nan")
    bad = np.array([[True, False, True], [False, True, True]])
    for result in limits:
        assert np.array_equal(np.isnan(result), bad)
    for index in zip(*np.nonzero(~bad)):
        one = uplimit.compute(0.9, x0[index], sigma[index])
        assert all(same_bits(r[index], o) for r, o in zip(limits, one))
    scalar = uplimit.compute(0.9, 1.0, 0.0, errors="nan")
    assert all(type(r) is np.float32 and np.isnan(r) for r in scalar)


@pytest.mark.parametrize(
    "x0, sigma, number, index",
    [
        ([[1.0, 0.0], [0.0, 2.0]], [[1.0, 1.0], [0.0, 0.0]], 6101, (1, 0)),
        ([[1.0, 0.0], [2.0, 0.0]], [[1.0, 1.0], [0.0, 0.0]], 6103, (1, 0)),
        ([0.0, 1.0, 0.0], [1.0, 1e-40, 0.0], 6104, (1,)),
    ],
)
def test_first_fault_raises_with_its_number_and_index(x0, sigma, number, index):
    with pytest.raises(uplimit.MathError) as fault:
        uplimit.compute(0.9, x0, sigma)
    assert (fault.value.number, fault.value.index) == (number, index)
    assert str(fault.value).startswith(f"M{number}: ")
    assert isinstance(fault.value, ArithmeticError)
    copy = pickle.loads(pickle.dumps(fault.value))
    assert (copy.number, copy.index, str(copy)) == (number, index, str(fault.value))


def test_non_finite_input_is_refused_before_any_fault():
    with pytest.raises(ValueError, match=r"index \(2,\)"):
        uplimit.compute(0.9, [1.0, 1.0, np.inf], [0.0, 1.0, 1.0])


@pytest.mark.parametrize(
    "args, kwargs, error, match",
    [
        ((0.9, 0, 1), {"errors": "ignore"}, ValueError, "errors"),
        ((0.9, 0, 1), {"errors": None}, ValueError, "errors"),
        ((0.9, 0, 1), {"parallel": "no"}, TypeError, "parallel"),
        ((0.9, 0, 1j), {}, TypeError, "complex"),
        ((0.9, np.array([1, 2], complex), 1), {}, TypeError, "complex"),
        (("0.9", 0, 1), {}, TypeError, "cl"),
        ((0.9, None, 1), {}, TypeError, "x0"),
        ((0.9, np.array([1, None]), 1), {}, TypeError, "object"),
        ((0.9, 0, [[1, 2], [3]]), {}, ValueError, ""),
        (([0.9, 0.8], [0, 1, 2], 1), {}, ValueError, "broadcast"),
        ((np.nan, 0, 1), {}, ValueError, "finite"),
        ((0.9, 1e39, 1), {}, ValueError, "finite"),
        ((0.9, 0), {}, TypeError, ""),
    ],
)
def test_bad_arguments_raise(args, kwargs, error, match):
    with pytest.raises(error, match=match):
        uplimit.compute(*args, **kwargs)


@pytest.mark.parametrize(
    "text, expected",
    [
        ("0.9", float(np.float32(0.9))),
        (" 1.5+3\t", 1500.0),
        ("2D+02", 200.0),
        (b"-1e-50", -0.0),
        ("abc", 6103),
        ("0.9,", 6103),
        ("", 6103),
        ("0.9\u00e9", 6103),
        ("\ud800", 6103),
        ("1" * 260, 6103),
        ("1e39", 6104),
        ("1e400", 6102),
    ],
)
def test_read_real(text, expected):
    if isinstance(expected, int):
        with pytest.raises(uplimit.ReadError) as refused:
            uplimit.read_real(text)
        assert refused.value.number == expected
        assert str(refused.value).startswith(f"F{expected}: ")
        assert isinstance(refused.value, ValueError)
        return
    value = uplimit.read_real(text)
    assert type(value) is float
    assert np.copysign(1.0, value) == np.copysign(1.0, expected) and value == expected


@pytest.mark.parametrize(
    "text, expected",
    [("0.9", 0.9), (" 1.5+3\t", 1500.0), (b"-1e-50", -1e-50), ("2D+02", 200.0),
     ("abc", 6103), ("1e39", 6104), ("1e400", 6102)],
)
def test_read_double_keeps_the_double(text, expected):
    if isinstance(expected, int):
        with pytest.raises(uplimit.ReadError) as refused:
            uplimit.read_double(text)
        assert refused.value.number == expected
        return
    assert uplimit.read_double(text) == expected


@pytest.mark.parametrize(
    "function, argument",
    [
        (uplimit.read_real, 0.9),
        (uplimit.read_double, 0.9),
        (uplimit.format_field, [1.0, 2.0]),
        (uplimit.format_field, "1.0"),
    ],
)
def test_wrong_argument_types(function, argument):
    with pytest.raises(TypeError):
        function(argument)


@pytest.mark.parametrize(
    "x, field",
    [
        (1.2817285, "       1.281729"),
        (-0.0, "   0.000000E+00"),
        (np.float32(1e10), "   1.000000E+10"),
        (float("inf"), "       Infinity"),
    ],
)
def test_format_field(x, field):
    assert uplimit.format_field(x) == field


def _decimal_text(x, digits):
    """The N-digit text of x from its exact decimal value (an independent construction)."""
    from decimal import ROUND_HALF_EVEN, Context, Decimal

    if x == 0:
        return "0"
    exact = Decimal(x)
    rounded = Context(prec=digits, rounding=ROUND_HALF_EVEN).plus(exact)
    sign, digit_tuple, exponent = rounded.normalize(Context(prec=digits)).as_tuple()
    mantissa = "".join(map(str, digit_tuple))
    power = exponent + len(mantissa) - 1  # the rounded value is d.ddd * 10**power
    head = "-" if sign else ""
    if -4 <= power < 7:
        return head + format(abs(rounded).normalize(Context(prec=digits)), "f")
    tail = f".{mantissa[1:]}" if len(mantissa) > 1 else ""
    return f"{head}{mantissa[0]}{tail}E{'-' if power < 0 else '+'}{abs(power):02d}"


def test_format_double_rounds_the_exact_value_half_even():
    rng = np.random.default_rng(27)
    bits = rng.integers(0, 2**63, 4000, dtype=np.int64)
    values = list(bits.view(np.float64)) + list(rng.integers(0, 10**6, 2000) / 64.0)
    values += [117.5447327, 9999999.7, 0.000099999996, 2.5, 0.125, 5e-324, 1.7976931348623157e308]
    for i, x in enumerate(values):
        x = float(x) * (-1 if i % 2 else 1)
        if not np.isfinite(x):
            continue
        digits = 1 + i % 17
        assert uplimit.format_double(x, digits) == _decimal_text(x, digits), (x, digits)
        assert float(uplimit.format_double(x, 0)) == x


@pytest.mark.parametrize(
    "x, digits, refusal",
    [(1.0, 18, ValueError), (1.0, -1, ValueError), (1.0, 2.0, TypeError), ([1.0], 7, TypeError)],
)
def test_format_double_refuses(x, digits, refusal):
    with pytest.raises(refusal):
        uplimit.format_double(x, digits)


def test_threads_give_the_results_of_one_thread():
    # Large enough for the library to share each call among the cores as well.
    inputs = random_inputs([(300_000,)] * 3, seed=3)
    alone = uplimit.compute(*inputs, parallel=False)
    results = [None, None]

    def work(k):
        results[k] = uplimit.compute(*inputs)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for result in results:
        assert all(same_bits(a, b) for a, b in zip(result, alone))


# The unified interval: the published entries, broadcasting, and the refused arguments.
@pytest.mark.parametrize(
    "cl, x0, shown",
    [(0.90, 0.0, "[0.00, 1.64]"), (0.90, -3.0, "[0.00, 0.26]"), (0.90, 3.1, "[1.46, 4.74]"),
     (0.99, -3.0, "[0.00, 0.80]")],
)
def test_unified_interval_published_entries(cl, x0, shown):
    lower, upper = uplimit.unified_interval(cl, x0, 1.0)
    assert isinstance(lower, float) and isinstance(upper, float)
    assert f"[{lower:.2f}, {upper:.2f}]" == shown


def test_unified_interval_is_a_named_interval_on_every_path():
    # The scalar call, 0-d arrays and arrays.
    for args in [(0.9, 3.1, 1.0), (np.array(0.9), 3.1, 1.0), (0.9, [3.1], 1.0)]:
        interval = uplimit.unified_interval(*args)
        assert type(interval) is uplimit.Interval
        assert np.all(interval.lower == interval[0]) and np.all(interval.upper == interval[1])
        assert np.all(interval.lower > 1.4) and np.all(interval.upper > interval.lower)


def test_unified_interval_broadcasts_and_scales():
    x0 = np.linspace(-3, 3, 7)
    lower, upper = uplimit.unified_interval([[0.9], [0.95]], x0 * 2.5, 2.5)
    assert lower.shape == upper.shape == (2, 7) and lower.dtype == np.float64
    for row, cl in enumerate((0.9, 0.95)):
        for k, x in enumerate(x0):
            lo, hi = uplimit.unified_interval(cl, x, 1.0)
            assert lower[row, k] == pytest.approx(2.5 * lo, abs=1e-12)
            assert upper[row, k] == pytest.approx(2.5 * hi, abs=1e-12)


@pytest.mark.parametrize(
    "cl, x0, sigma",
    [(0.4, 0, 1), (1.0, 0, 1), (0.9, np.nan, 1), (0.9, 0, 0), (0.9, 0, -1), (0.9, 0, np.inf)],
)
def test_unified_interval_refuses(cl, x0, sigma):
    with pytest.raises(ValueError):
        uplimit.unified_interval(cl, x0, sigma)
    with pytest.raises(ValueError, match=r"index \(1,\)"):
        uplimit.unified_interval([0.9, cl], [0.0, x0], [1.0, sigma])


def test_unified_interval_type_errors():
    with pytest.raises(TypeError):
        uplimit.unified_interval(0.9, 1j, 1.0)
    with pytest.raises(TypeError):
        uplimit.unified_interval(0.9, "1", 1.0)
    with pytest.raises(ValueError):
        uplimit.unified_interval([0.9, 0.95], [0.0, 1.0, 2.0], 1.0)


def test_table_and_module_share_the_words_of_every_status():
    """uplimit-table's messages, the exceptions' texts (the C++ Error::message) and
    uplimit_message give the same words for the same code."""
    table = os.environ.get("UPLIMIT_TABLE")
    if not table:
        pytest.skip("UPLIMIT_TABLE does not name uplimit-table")
    rows = {
        "0.9 1 0": ("M6103", str(uplimit.MathError(6103))),
        "0.9 0 0": ("M6101", str(uplimit.MathError(6101))),
        "0.9 3e38 3e38": ("M6104", str(uplimit.MathError(6104))),
        "0.9 1e309 1": ("F6102", str(uplimit.ReadError(6102))),
        "0.9 abc 1": ("F6103", str(uplimit.ReadError(6103))),
        "0.9 1e39 1": ("F6104", str(uplimit.ReadError(6104))),
        "0.9 1": ("T6001", "T6001: " + _uplimit.words("T", 6001)),
        "0.3 0 1": ("T6002", "T6002: " + _uplimit.words("T", 6002)),
    }
    done = subprocess.run(
        [table, "--unified"], input="\n".join(rows).encode() + b"\n",
        capture_output=True, timeout=60,
    )
    messages = done.stderr.decode("ascii").splitlines()
    assert len(messages) == len(rows)
    for line, (row, (code, words)) in enumerate(rows.items(), start=1):
        prefix = f"-:{line}: "
        assert messages[line - 1].startswith(prefix + code + ": "), (row, messages[line - 1])
        # The table adds what it knows of the row after the words.
        assert messages[line - 1][len(prefix):].startswith(words), (row, messages[line - 1])
    assert str(uplimit.MathError(6103)) == "M6103: " + _uplimit.words("M", 6103)
    assert str(uplimit.ReadError(6103)) == "F6103: " + _uplimit.words("F", 6103)
    assert _uplimit.words("T", 6103) is None


# Each path the processor runs, forced in a fresh process: the same bits as the scalar path for
# ordinary elements, tails and faults alike (errors="nan" keeps the faulting ones as NaN).
PATH_PROBE = """
import sys
import numpy as np
import uplimit
rng = np.random.default_rng(3)
n = 40_003
cl = rng.uniform(0.0, 1.0, n).astype(np.float32)
sigma = np.exp(rng.uniform(-5, 5, n)).astype(np.float32)
x0 = (rng.uniform(-45, 45, n) * sigma).astype(np.float32)
odd = rng.integers(0, 16, n) == 0
sigma[odd] = rng.choice(np.array([0.0, np.nan, np.inf, 3e38], np.float32), odd.sum())
limits = uplimit.compute(cl, x0, sigma, errors="nan")
sys.stdout.write(uplimit.pass_path() + "\\n")
sys.stdout.write(np.stack(limits).tobytes().hex() + "\\n")
"""


def test_every_pass_path_gives_the_same_bits():
    def run(path):
        env = dict(os.environ)
        env.pop("UPLIMIT_PASS", None)
        if path is not None:
            env["UPLIMIT_PASS"] = path
        out = subprocess.run(
            [sys.executable, "-c", PATH_PROBE], env=env, capture_output=True, text=True, check=True
        ).stdout.split("\n")
        return out[0], out[1]

    widest, expected = run(None)
    assert widest == uplimit.pass_path() or "UPLIMIT_PASS" in os.environ
    ran, scalar = run("scalar")
    assert ran == "scalar"
    assert scalar == expected
    paths = {"avx512": ["avx512", "avx2"], "avx2": ["avx2"]}.get(widest, [])
    for path in paths:
        ran, bits = run(path)
        assert ran == path
        assert bits == scalar, path
