"""The numpy ufuncs: results, numpy's machinery around them, faults as numpy's flags, pickling."""

import pickle
import warnings

import numpy as np
import pytest

import uplimit

COMPUTE_UFUNCS = [uplimit.simple, uplimit.recommended, uplimit.p_neg]
FIELDS = ["simple", "recommended", "p_neg"]


def seeded_float32(n=2000, seed=7):
    """cl, x0, sigma as float32 arrays: ordinary values, far tails (the notice), tiny and huge
    sigmas, and the faulting sigma == 0."""
    rng = np.random.default_rng(seed)
    cl = rng.uniform(0.0, 1.0, n)
    x0 = rng.normal(0.0, 10.0, n) * 10.0 ** rng.integers(-3, 3, n)
    sigma = rng.uniform(0.0, 3.0, n) * 10.0 ** rng.integers(-30, 30, n)
    sigma[::50] = 0.0
    x0[::100] = 0.0
    return [a.astype(np.float32) for a in (cl, x0, sigma)]


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


@pytest.mark.parametrize("field", range(3))
def test_float32_loop_gives_the_bits_of_compute(field):
    inputs = seeded_float32()
    expected = getattr(uplimit.compute(*inputs, errors="nan"), FIELDS[field])
    with np.errstate(all="ignore"):
        result = COMPUTE_UFUNCS[field](*inputs)
    assert result.dtype == np.float32
    assert same_bits(result, expected)


@pytest.mark.parametrize("field", range(3))
def test_float64_loop_computes_on_the_nearest_float32(field):
    rng = np.random.default_rng(3)
    cl = rng.uniform(0.5, 0.999, 500)
    # Doubles between float32s, and beyond the float32 range (an infinity: invalid).
    x0 = np.concatenate([rng.normal(0.0, 3.0, 499), [1e39]])
    sigma = rng.uniform(0.1, 2.0, 500)
    with np.errstate(all="ignore"):
        result = COMPUTE_UFUNCS[field](cl, x0, sigma)
    expected = getattr(uplimit.compute(cl, x0, sigma, errors="nan"), FIELDS[field])
    assert result.dtype == np.float64
    assert same_bits(result, expected.astype(np.float64))


def test_numpy_broadcasts_fills_out_under_where_and_takes_0d():
    cl, x0, sigma = (np.float32(0.9), np.float32([[0.0], [1.5]]), np.float32([0.5, 1.0, 2.0]))
    expected = uplimit.compute(cl, x0, sigma).simple
    assert same_bits(uplimit.simple(cl, x0, sigma), expected)

    out = np.full((2, 3), -1.0, np.float32)
    where = np.array([True, False, True])
    returned = uplimit.simple(cl, x0, sigma, out=out, where=where)
    assert returned is out
    assert same_bits(out[:, where], expected[:, where])
    assert (out[:, ~where] == -1.0).all()

    zero_d = uplimit.simple(np.array(0.9, np.float32), np.array(0.0, np.float32), np.float32(1))
    assert type(zero_d) is np.float32 and zero_d == uplimit.compute(0.9, 0, 1).simple


def test_dtypes_are_cast_by_numpy_rules():
    one = np.ones(2, np.float32)
    assert uplimit.simple(np.float32(0.9), np.zeros(2, np.int16), one).dtype == np.float32
    assert uplimit.simple(np.float32(0.9), np.zeros(2, bool), one).dtype == np.float32
    assert uplimit.simple(0.9, np.zeros(2, np.int64), 1.0).dtype == np.float64
    with pytest.raises(TypeError):
        uplimit.simple(0.9, np.zeros(2, complex), 1.0)


# Each fault with its flag: 6101 invalid, 6103 divide, 6104 overflow; an infinite argument
# is invalid too.
FAULTS = [
    ((0.9, 0.0, 0.0), "invalid"),
    ((0.9, 1.0, 0.0), "divide"),
    ((0.9, 3e38, 3e38), "overflow"),
    ((0.9, np.inf, 1.0), "invalid"),
    ((0.9, 0.0, -np.inf), "invalid"),
]


@pytest.mark.parametrize("args, flag", FAULTS)
@pytest.mark.parametrize("ufunc", COMPUTE_UFUNCS)
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_fault_is_nan_with_numpy_flag(ufunc, dtype, args, flag):
    # The fault sits among good elements, which keep their values.
    arrays = [np.array([a, 0.5 if i == 0 else 1.0], dtype) for i, a in enumerate(args)]
    with pytest.warns(RuntimeWarning, match=flag):
        result = ufunc(*arrays)
    assert np.isnan(result[0]) and np.isfinite(result[1])
    with np.errstate(all="raise"), pytest.raises(FloatingPointError, match=flag):
        ufunc(*arrays)
    with np.errstate(all="ignore"), warnings.catch_warnings():
        warnings.simplefilter("error")
        ufunc(*arrays)


def test_nan_argument_gives_nan_quietly_and_good_elements_raise_no_flag():
    inputs = seeded_float32()
    good = inputs[2] > 0  # no fault: the far tails and extreme sigmas leave no flag behind
    with np.errstate(all="raise"):
        for ufunc in COMPUTE_UFUNCS:
            ufunc(*(a[good] for a in inputs))
            assert np.isnan(ufunc(np.float32(0.9), np.float32(np.nan), np.float32(1)))
        for ufunc in (uplimit.unified_lower, uplimit.unified_upper):
            ufunc(0.9, np.linspace(-60, 60, 101), 1.0)
            assert np.isnan(ufunc(0.9, np.nan, 1.0))


def test_masked_input_keeps_its_mask():
    x0 = np.ma.masked_array([0.0, 1.0, 2.0], mask=[False, True, False], dtype=np.float32)
    for ufunc in COMPUTE_UFUNCS + [uplimit.unified_upper]:
        result = ufunc(np.float32(0.9), x0, np.float32(1))
        assert isinstance(result, np.ma.MaskedArray)
        assert result.mask.tolist() == [False, True, False]


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_ufuncs_pickle_by_name(protocol):
    for name in ("simple", "recommended", "p_neg", "unified_lower", "unified_upper"):
        ufunc = getattr(uplimit, name)
        assert ufunc.__name__ == name
        data = pickle.dumps(ufunc, protocol)
        assert b"uplimit" in data and b"_uplimit" not in data
        assert pickle.loads(data) is ufunc


def test_unified_ufuncs_equal_unified_interval():
    rng = np.random.default_rng(5)
    cl = rng.uniform(0.5, 0.9999, 300)
    x0 = rng.normal(0.0, 5.0, 300)
    sigma = rng.uniform(0.1, 3.0, 300)
    lower, upper = uplimit.unified_interval(cl, x0, sigma)
    assert same_bits(uplimit.unified_lower(cl, x0, sigma), lower)
    assert same_bits(uplimit.unified_upper(cl, x0, sigma), upper)


def test_unified_blocks_give_each_element_the_interval_of_one_call():
    """The unified loops hand the library blocks of elements: over several blocks, with strided,
    broadcast and aliased arguments and refused elements among them, each element gets the
    interval of a call with its own three numbers, bit for bit."""
    rng = np.random.default_rng(11)
    n = 1000  # several blocks
    cl = rng.choice([0.6827, 0.9, 0.95, 0.99], n)
    cl[::7] = rng.uniform(0.5, 0.9999, len(cl[::7]))  # more levels than a block call keeps
    sigma = np.exp(rng.uniform(-3.0, 3.0, n))
    x0 = rng.uniform(-6.0, 11.0, n) * sigma
    cl[5], sigma[9], x0[13], x0[17], sigma[600] = 0.3, 0.0, np.nan, 1.7e308, 1e-308

    def one_call(c, x, s):
        try:
            return uplimit.unified_interval(float(c), float(x), float(s))
        except ValueError:
            return (np.nan, np.nan)

    want = np.array([one_call(*t) for t in zip(cl, x0, sigma)])
    columns = np.empty((n, 3))
    columns[:, 1] = x0
    x0_strided = columns[:, 1]  # every third double of the buffer
    with np.errstate(all="ignore"):
        assert same_bits(uplimit.unified_lower(cl, x0_strided, sigma), want[:, 0])
        assert same_bits(uplimit.unified_upper(cl, x0_strided, sigma), want[:, 1])
        valid = ~np.isnan(want[:, 0])
        columns[: valid.sum(), 1] = x0[valid]
        lower, upper = uplimit.unified_interval(cl[valid], columns[: valid.sum(), 1], sigma[valid])
        assert same_bits(lower, want[valid, 0]) and same_bits(upper, want[valid, 1])
        # The output one of the inputs: each element read before its end is written.
        aliased = x0.copy()
        uplimit.unified_upper(cl, aliased, sigma, out=aliased)
        assert same_bits(aliased, want[:, 1])
        # One level and one sigma broadcast over the column.
        at_090 = np.array([one_call(0.9, x, 1.0)[1] for x in x0])
        assert same_bits(uplimit.unified_upper(0.9, x0, 1.0), at_090)


@pytest.mark.parametrize(
    "args, flag",
    [((0.4, 0.0, 1.0), "invalid"), ((0.9, 0.0, 0.0), "invalid"), ((0.9, np.inf, 1.0), "invalid")],
)
def test_unified_ufuncs_refuse_with_invalid(args, flag):
    for ufunc in (uplimit.unified_lower, uplimit.unified_upper):
        with pytest.warns(RuntimeWarning, match=flag):
            assert np.isnan(ufunc(*args))
        with np.errstate(all="raise"), pytest.raises(FloatingPointError, match=flag):
            ufunc(*args)
