"""The double-precision methods from Python: the ufuncs and the wrappers give the C library's
values (one published value each shows each call reaches its method; the core's own tests hold
the numbers), refuse what the library refuses, and behave as numpy's ufuncs do."""

import pickle

import numpy as np
import pytest

import uplimit

CASES = [  # (function, arguments, published value, printed decimals)
    (uplimit.gauss_classical, (0.9, 0.0, 1.0), 1.281552, 6),
    (uplimit.gauss_bayes, (0.9, -5.2, 1.0), 0.412618, 6),
    (uplimit.gauss_bayes, (0.9, -4.0, 1.0), 0.514914, 6),
    (uplimit.poisson_classical, (0.95, 10, 0.0), 16.96, 2),
    (uplimit.poisson_bayes, (0.9, 10, 3.0), 12.41, 2),
    (uplimit.poisson_unified_lower, (0.9, 6, 3.0), 0.15, 2),
    (uplimit.poisson_unified_upper, (0.9, 6, 3.0), 8.47, 2),
    # The exact supremum, 1.265151 (a table that sampled b' on a grid prints 1.26).
    (uplimit.poisson_unified_upper, (0.9, 0, 2.0), 1.26515, 5),
    # P(N >= 10 | 3) = 1 - P(N <= 9 | 3).
    (uplimit.poisson_p, (10, 3.0), 0.00110249, 8),
    (uplimit.poisson_z, (10, 3.0), 3.061138, 6),
    # Li and Ma's equation 17 (alpha = 0.1 for the second).
    (uplimit.z_lima, (5, 1, 1.0), 1.7061746, 7),
    (uplimit.z_lima, (10, 23, 10.0), 3.4434155, 7),
    # Cousins, Linnemann and Tucker's Table 1, Z_Bi, to its printed decimals.
    (uplimit.z_bi, (4, 5, 5.0), 1.66, 2),
    (uplimit.z_bi, (2119449, 23650096, 11.21), 6.40, 2),
    # The median expected CLs limits of the Asimov data set, as published.
    (uplimit.asimov_limit, (0.95, 50.0, 7.0), 19.7090, 4),
    (uplimit.asimov_limit, (0.95, 100.0, 0.1), 20.9014, 4),
    (uplimit.asimov_limit, (0.95, 50.0, 50.0), 52.7090, 4),
]


@pytest.mark.parametrize("ufunc, args, printed, decimals", CASES)
def test_published_values_through_the_ufuncs(ufunc, args, printed, decimals):
    assert round(float(ufunc(*args)), decimals) == printed
    # Broadcast over arrays, each element its own call.
    many = ufunc(*(np.full(3, a) for a in args))
    assert many.dtype == np.float64 and (many == ufunc(*args)).all()


def test_wrappers_give_the_ufuncs_values_and_named_tuples():
    n = np.arange(12)
    interval = uplimit.poisson_unified(0.9, n, 3.0)
    assert isinstance(interval, uplimit.Interval)
    np.testing.assert_array_equal(interval.lower, uplimit.poisson_unified_lower(0.9, n, 3.0))
    np.testing.assert_array_equal(interval.upper, uplimit.poisson_unified_upper(0.9, n, 3.0))
    raw = uplimit.poisson_unified(0.9, 0, 3.0, raw=True)
    assert isinstance(raw.upper, float) and round(raw.upper, 2) == 0.95
    expected = uplimit.poisson_expected(0.9, 3.0)
    assert isinstance(expected, uplimit.Expected) and isinstance(expected.mean, float)
    assert round(expected.mean, 4) == 4.4210
    assert round(uplimit.poisson_expected(0.9, 3.0, "unified_raw").mean, 4) == 4.4148
    gauss = uplimit.gauss_expected([0.9, 0.95], 2.0, method="classical")
    np.testing.assert_allclose(gauss.median, 2.0 * uplimit.gauss_classical([0.9, 0.95], 0, 1))


@pytest.mark.parametrize(
    "call, error, match",
    [
        (lambda: uplimit.poisson_unified(0.9, [3, -1], 1.0), ValueError, r"n cannot be negative.*\(1,\).*n=-1"),
        (lambda: uplimit.poisson_unified(1.0, 3, 1.0), ValueError, "cl must lie between 0 and 1"),
        (lambda: uplimit.poisson_unified(0.9, 3, np.nan), ValueError, "neither NaN nor infinite"),
        (lambda: uplimit.poisson_unified(0.9, "3", 1.0), TypeError, "integers or floats"),
        (lambda: uplimit.poisson_unified(0.9, 2**64, 1.0), ValueError, "2\\*\\*63"),
        (lambda: uplimit.poisson_unified(0.9, np.uint64(2**63), 1.0), ValueError, "2\\*\\*63"),
        (lambda: uplimit.poisson_unified(0.9, 3, 1.0, raw="yes"), TypeError, "raw"),
        (lambda: uplimit.poisson_expected(0.9, 3.0, "cls"), ValueError, "method"),
        (lambda: uplimit.gauss_expected(0.4, 1.0, "unified"), ValueError,
         "unified interval of a Gaussian needs cl of at least 0.5"),
        (lambda: uplimit.gauss_expected(0.9, [1.0, 0.0]), ValueError, r"\(1,\)"),
        # The counts' ranges, in the rule's words, with the refused element.
        (lambda: uplimit.poisson_unified(0.3, 3, 1.0), ValueError,
         r"^the unified interval of a count needs cl of at least 0\.5 \(cl=0\.3, n=3, b=1\.0\)$"),
        (lambda: uplimit.poisson_unified(0.3, 3, 1.0, raw=True), ValueError, "at least 0.5"),
        (lambda: uplimit.poisson_expected(0.3, 1.0), ValueError, "at least 0.5"),
        (lambda: uplimit.poisson_unified(0.9, [0, 0], [1e5, 1e19]), ValueError,
         r"n below 2\^53 and b of at most 1e5 \(at index \(1,\): cl=0\.9, n=0, b=1e\+19\)"),
        (lambda: uplimit.poisson_unified(0.9, 2**63 - 1, 0.0), ValueError, "n below 2\\^53"),
        (lambda: uplimit.poisson_expected(0.9, 9.2e18, "classical"), ValueError,
         "b of at most 1e6"),
        (lambda: uplimit.poisson_expected(0.9, 1.5e5), ValueError, "b of at most 1e5"),
    ],
)
def test_refusals(call, error, match):
    with pytest.raises(error, match=match):
        call()


@pytest.mark.parametrize(
    "ufunc, args, flag",
    [
        (uplimit.gauss_bayes, (0.9, 0.0, 0.0), "invalid"),
        (uplimit.gauss_classical, (1.5, 0.0, 1.0), "invalid"),
        (uplimit.poisson_classical, (0.9, -1, 0.0), "invalid"),
        (uplimit.poisson_unified_upper, (0.9, 3, -1.0), "invalid"),
        (uplimit.poisson_unified_upper, (0.3, 3, 1.0), "invalid"),
        (uplimit.poisson_unified_lower, (0.9, 0, 1e14), "invalid"),
        (uplimit.poisson_bayes, (0.9, 1, 1e17), "invalid"),
        (uplimit.gauss_classical, (0.9, 1.7e308, 1e308), "overflow"),
        (uplimit.poisson_p, (-1, 3.0), "invalid"),
        (uplimit.poisson_p, (3, -1.0), "invalid"),
        (uplimit.poisson_z, (-2, 3.0), "invalid"),
        (uplimit.z_lima, (5, 1, 0.0), "invalid"),
        (uplimit.z_bi, (5, -1, 2.0), "invalid"),
        (uplimit.asimov_limit, (1.0, 50.0), "invalid"),
    ],
)
def test_refused_elements_are_nan_with_numpys_flag(ufunc, args, flag):
    with np.errstate(all="ignore"):
        assert np.isnan(ufunc(*args))
    with np.errstate(all="raise"), pytest.raises(FloatingPointError, match=flag):
        ufunc(*args)
    with np.errstate(all="raise"):  # NaN in, NaN out, quietly
        assert np.isnan(ufunc(np.nan, *args[1:]))


def test_counts_at_the_edges_of_their_domain():
    """Inputs once found crashing, hanging or wrong: right numbers where they are taken."""
    ln10 = np.log(10.0)
    for b in (0.0, 1e-320, 1e17, 1e300):  # n = 0: closed forms, whatever b is
        assert uplimit.poisson_bayes(0.9, 0, b) == pytest.approx(ln10, rel=1e-15)
        assert uplimit.poisson_classical(0.9, 0, b) == pytest.approx(ln10 - b, rel=1e-15)
    # Backgrounds below 2**-300, subnormal ones among them, give what b = 0 gives.
    for n in (0, 1, 3):
        for raw in (False, True):
            at_zero = uplimit.poisson_unified(0.9, n, 0.0, raw=raw)
            for b in (1e-307, 1e-308, 1e-310, 5e-324):
                assert uplimit.poisson_unified(0.9, n, b, raw=raw) == at_zero
    assert uplimit.poisson_expected(0.9, 1e-320) == uplimit.poisson_expected(0.9, 0.0)
    # The largest count the unified interval takes: n -/+ 1.645 sqrt(n), to 1e-12 relative.
    n = 2**53 - 1
    lower, upper = uplimit.poisson_unified(0.9, n, 0.0)
    assert lower == pytest.approx(n - 1.6448536 * n**0.5, rel=1e-12)
    assert upper == pytest.approx(n + 1.6448536 * n**0.5, rel=1e-12)


# ---- Counts as floats: a column read from a file, or a pandas column with a NaN elsewhere ----

COUNT_UFUNCS = pytest.mark.parametrize(
    "ufunc",
    [uplimit.poisson_classical, uplimit.poisson_bayes, uplimit.poisson_unified_lower,
     uplimit.poisson_unified_upper],
    ids=lambda u: u.__name__,
)


@COUNT_UFUNCS
@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.uint64])
def test_whole_float_and_uint64_counts_give_the_int64_loops_bits(ufunc, dtype):
    counts = np.array([0, 1, 3, 6, 1000, 2**24], np.int64)
    b = np.array([0.0, 3.0, 3.0, 3.0, 1e3, 1e4])
    expected = ufunc(0.9, counts, b)
    result = ufunc(0.9, counts.astype(dtype), b)
    assert result.dtype == np.float64
    np.testing.assert_array_equal(result.view(np.uint64), expected.view(np.uint64))
    # -0.0 is the count 0; 1e3 is the count 1000.
    assert ufunc(0.9, -0.0, 3.0) == ufunc(0.9, 0, 3.0)
    assert ufunc(0.9, 1e3, 1e3) == ufunc(0.9, 1000, 1e3)


@COUNT_UFUNCS
@pytest.mark.parametrize(
    "n",
    [3.5, -1.0, -0.5, 1e19, 2.0**63, np.inf, np.float32(2.5), np.uint64(2**63), np.uint64(2**64 - 1)],
    ids=repr,
)
def test_no_count_is_nan_with_the_invalid_flag_among_counts(ufunc, n):
    counts = np.array([3, n, 6], dtype=np.asarray(n).dtype)
    with np.errstate(invalid="ignore"):
        result = ufunc(0.9, counts, 3.0)
    assert np.isnan(result[1]) and not np.isnan(result[[0, 2]]).any()
    assert result[0] == ufunc(0.9, 3, 3.0) and result[2] == ufunc(0.9, 6, 3.0)
    with np.errstate(invalid="raise"), pytest.raises(FloatingPointError, match="invalid"):
        ufunc(0.9, counts, 3.0)


@COUNT_UFUNCS
def test_nan_count_or_argument_gives_nan_quietly(ufunc):
    with np.errstate(all="raise"):
        result = ufunc(0.9, [3.0, np.nan, 3.5], [3.0, 3.0, np.nan])
    assert not np.isnan(result[0]) and np.isnan(result[1:]).all()


def test_counts_from_a_pandas_column_with_a_gap():
    pd = pytest.importorskip("pandas")
    counts = pd.Series([0, 6, None], index=["a", "b", "c"], dtype="float64", name="n")
    with np.errstate(all="raise"):
        limits = uplimit.poisson_bayes(0.9, counts, 3.0)
    assert isinstance(limits, pd.Series) and list(limits.index) == ["a", "b", "c"]
    np.testing.assert_array_equal(limits.to_numpy()[:2], uplimit.poisson_bayes(0.9, [0, 6], 3.0))
    assert np.isnan(limits["c"])


def test_poisson_unified_takes_whole_float_counts():
    n = np.array([[0.0, 6.0], [-0.0, 1e3]])
    as_floats = uplimit.poisson_unified(0.9, n, 3.0)
    as_ints = uplimit.poisson_unified(0.9, n.astype(np.int64), 3.0)
    for got, want in zip(as_floats, as_ints):
        np.testing.assert_array_equal(got, want)
    assert uplimit.poisson_unified(0.9, 6.0, 3.0) == uplimit.poisson_unified(0.9, 6, 3.0)


@pytest.mark.parametrize(
    "n, match",
    [
        ([0.0, 1.0, 3.5], r"^n = 3\.5 at index \(2,\) is not a count: not a whole number$"),
        ([[1.0, 2.0], [1e19, 4.0]],
         r"^n = 1e\+19 at index \(1, 0\) is not a count: beyond 9223372036854775807$"),
        ([2.0, np.nan], r"^n = nan at index \(1,\) is not a count: not a whole number$"),
        (np.float32([1.0, -1.0]), r"^n = -1\.0 at index \(1,\) is not a count: a negative number$"),
        (2.0**63, r"^n = 9\.223372036854776e\+18 is not a count: beyond 9223372036854775807$"),
        (np.inf, r"^n = inf is not a count: beyond 9223372036854775807$"),
    ],
)
def test_poisson_unified_names_a_float_that_is_no_count(n, match):
    with pytest.raises(ValueError, match=match):
        uplimit.poisson_unified(0.9, n, 3.0)


def test_new_ufuncs_pickle_by_name():
    for name in ("gauss_classical", "gauss_bayes", "poisson_classical", "poisson_bayes",
                 "poisson_unified_lower", "poisson_unified_upper"):
        assert pickle.loads(pickle.dumps(getattr(uplimit, name))) is getattr(uplimit, name)


def test_poisson_z_gives_its_infinities_without_a_flag():
    with np.errstate(all="raise"):
        z = uplimit.poisson_z([0, 3, 3000], [3.0, 0.0, 100.0])
    assert z[0] == -np.inf and z[1] == np.inf and round(float(z[2]), 6) == 120.853356


def test_asimov_z_takes_its_uncertainty_as_an_optional_argument():
    # The published values: no uncertainty, then 7 and 10.
    assert round(float(uplimit.asimov_z(50, 100)), 5) == 4.65183
    np.testing.assert_array_equal(uplimit.asimov_z(50.0, 100.0, [0.0, 7.0, 10.0]).round(5),
                                  [4.65183, 3.71953, 3.17297])
    out = np.empty(2)
    assert uplimit.asimov_z([50.0, 50.0], 100.0, out=out) is out
    with np.errstate(all="raise"), pytest.raises(FloatingPointError, match="invalid"):
        uplimit.asimov_z(50.0, 0.0)
    assert pickle.loads(pickle.dumps(uplimit._asimov_z)) is uplimit._asimov_z


def test_z_bi_gives_minus_infinity_for_no_count_without_a_flag():
    with np.errstate(all="raise"):
        z = uplimit.z_bi([0.0, 4.0], [5.0, 5.0], 5.0)
    assert z[0] == -np.inf and round(float(z[1]), 7) == 1.6643476


def test_asimov_limit_takes_its_uncertainty_as_an_optional_argument():
    # b_sd defaults to 0: the known background's limit.
    assert float(uplimit.asimov_limit(0.95, 100.0)) == float(uplimit.asimov_limit(0.95, 100.0, 0.0))
    np.testing.assert_array_equal(
        uplimit.asimov_limit(0.95, [50.0, 100.0, 50.0], [7.0, 0.1, 50.0]).round(4),
        [19.7090, 20.9014, 52.7090])
    out = np.empty(2)
    assert uplimit.asimov_limit(0.95, [50.0, 60.0], out=out) is out
    assert pickle.loads(pickle.dumps(uplimit._asimov_limit)) is uplimit._asimov_limit


def test_profile_interval_takes_each_form_by_its_keywords():
    # The published ends (the tutorial's upper ends are a few units of the sixth digit high).
    i = uplimit.profile_interval(0.95, 10, off=3, tau=2.5, eff=0.9, eff_sd=0.05)
    assert (round(i.lower, 5), round(i.upper, 5)) == (3.88417, 18.45826)
    assert round(uplimit.profile_interval(0.90, 25, 10.0, eff_k=500, eff_m=750).upper, 4) == 36.3032
    assert round(uplimit.profile_interval(0.99, 10, 5.0, b_sd=0.5, eff=0.9, eff_sd=0.05).upper,
                 5) == 17.50037
    # Broadcast over n and bounded or not; an empty set is (nan, nan), an open end inf.
    i = uplimit.profile_interval(0.68, [1, 0], off=[7, 50], tau=[5.0, 1.0], eff=0.25,
                                 bounded=False)
    assert round(float(i.upper[0]), 6) == 4.088043 and np.isnan(i.lower[1]) and np.isnan(i.upper[1])
    assert uplimit.profile_interval(0.9, 3, eff_k=0, eff_m=10).upper == np.inf


@pytest.mark.parametrize("keywords, words", [
    (dict(b=1.0, off=3, tau=2.0), "the background is one of"),
    (dict(off=3), "the background is one of"),
    (dict(eff=0.5, eff_k=2, eff_m=4), "the efficiency is one of"),
    (dict(eff_m=4), "the efficiency is one of"),
    (dict(eff_k=5, eff_m=4), "eff_k of eff_m needs"),
    (dict(off=3.5, tau=1.0), "not a count"),
])
def test_profile_interval_refuses_in_the_rules_words(keywords, words):
    with pytest.raises(ValueError, match=words):
        uplimit.profile_interval(0.9, 3, **keywords)


def test_profile_interval_keeps_a_pandas_series():
    pd = pytest.importorskip("pandas")
    n = pd.Series([10, 12], index=["a", "b"], name="n")
    i = uplimit.profile_interval(0.95, n, off=3, tau=2.5)
    assert isinstance(i.upper, pd.Series) and list(i.upper.index) == ["a", "b"]
    assert i.upper["a"] == uplimit.profile_interval(0.95, 10, off=3, tau=2.5).upper


def test_bayes_upper_takes_each_form_by_its_keywords():
    # Both known: the known background's limit over eff; the sideband and Gamma efficiency of
    # the C interface's example; a scalar gives a float, arrays broadcast.
    assert uplimit.bayes_upper(0.9, 5, 3.0, eff=0.5) == uplimit.poisson_bayes(0.9, 5, 3.0) / 0.5
    u = uplimit.bayes_upper(0.95, 10, off=3, tau=2.5, eff=0.9, eff_sd=0.05)
    assert isinstance(u, float) and round(u, 5) == 17.42399
    u = uplimit.bayes_upper([0.9, 0.95], [[0], [4]], 2.0, b_sd=0.5, eff_k=9, eff_m=10)
    assert u.shape == (2, 2) and u.dtype == np.float64
    assert u[0, 1] > u[0, 0] and u[1, 0] > u[0, 0]
    # n = 0: the background drops out, eff_k of eff_m does not.
    assert abs(uplimit.bayes_upper(0.9, 0, off=30, tau=1.0) - np.log(10.0)) < 1e-13


@pytest.mark.parametrize("keywords, words", [
    (dict(eff=0.5, eff_sd=0.5), "the posterior is otherwise improper"),
    (dict(eff_k=0, eff_m=10), "the posterior is otherwise improper"),
    (dict(off=3, tau=1.0, n=200000), "n of at most 1e5"),
    (dict(b=2e6), "b of at most 1e6"),
    (dict(b=1.0, off=3, tau=2.0), "the background is one of"),
    (dict(eff_k=5, eff_m=4), "eff_k of eff_m needs"),
])
def test_bayes_upper_refuses_in_the_rules_words(keywords, words):
    n = keywords.pop("n", 3)
    with pytest.raises(ValueError, match=words):
        uplimit.bayes_upper(0.9, n, **keywords)


def test_bayes_upper_keeps_a_pandas_series():
    pd = pytest.importorskip("pandas")
    n = pd.Series([10, 12], index=["a", "b"], name="n")
    u = uplimit.bayes_upper(0.95, n, off=3, tau=2.5)
    assert isinstance(u, pd.Series) and list(u.index) == ["a", "b"] and u.name == "n"
    assert u["a"] == uplimit.bayes_upper(0.95, 10, off=3, tau=2.5)
