"""The ufuncs under pandas, xarray and dask: labels kept, graphs left lazy, the same bits on a
cluster of worker processes as in this process.

Masked arrays are numpy's own and are tested with the ufuncs (test_ufuncs.py).
"""

import os
import re
import subprocess
import sys

import numpy as np
import pytest

import uplimit

UFUNCS = [
    uplimit.simple,
    uplimit.recommended,
    uplimit.p_neg,
    uplimit.unified_lower,
    uplimit.unified_upper,
]
by_name = pytest.mark.parametrize("ufunc", UFUNCS, ids=lambda u: u.__name__)


def seeded(n, dtype, seed=11):
    """cl, x0, sigma: confidence levels the unified interval takes, values around the boundary
    at zero, a far tail (the recommended limit's NaN) and a few faulting sigma == 0."""
    rng = np.random.default_rng(seed)
    cl = rng.uniform(0.5, 0.9999, n)
    x0 = rng.normal(0.0, 3.0, n)
    sigma = rng.uniform(0.1, 3.0, n)
    x0[::97] = -40.0
    sigma[::211] = 0.0
    return [a.astype(dtype) for a in (cl, x0, sigma)]


def bits(a):
    """The array's bytes as unsigned integers of its width: NaNs compare by their payload."""
    a = np.asarray(a)
    return a.view(f"u{a.dtype.itemsize}")


def assert_same_bits(result, expected):
    result, expected = np.asarray(result), np.asarray(expected)
    assert result.dtype == expected.dtype and result.shape == expected.shape
    np.testing.assert_array_equal(bits(result), bits(expected))


def numpy_result(ufunc, *args):
    with np.errstate(all="ignore"):
        return ufunc(*args)


# ---- pandas ----


@by_name
def test_series_keeps_index_name_and_dtype(ufunc):
    pd = pytest.importorskip("pandas")
    cl, x0, sigma = seeded(6, np.float32)
    series = pd.Series(x0, index=list("uvwxyz"), name="x0")
    result = numpy_result(ufunc, cl, series, sigma)
    assert isinstance(result, pd.Series)
    assert result.index.equals(series.index) and result.name == "x0"
    assert_same_bits(result.to_numpy(), numpy_result(ufunc, cl, x0, sigma))


@by_name
def test_dataframe_elementwise_and_its_columns_as_arguments(ufunc):
    pd = pytest.importorskip("pandas")
    cl, x0, sigma = seeded(5, np.float64)
    index = pd.Index([10, 20, 30, 40, 50], name="run")
    frame = pd.DataFrame({"cl": cl, "x0": x0, "sigma": sigma}, index=index)

    # A whole frame as one argument: a frame of the same labels, column by column.
    values = frame[["x0", "sigma"]]
    result = numpy_result(ufunc, 0.9, values, 1.0)
    assert isinstance(result, pd.DataFrame)
    assert result.index.equals(index) and list(result.columns) == ["x0", "sigma"]
    for column in values:
        assert_same_bits(result[column].to_numpy(), numpy_result(ufunc, 0.9, frame[column], 1.0))

    # The columns as the three arguments: one value per row, on the frame's index.
    result = numpy_result(ufunc, frame["cl"], frame["x0"], frame["sigma"])
    assert isinstance(result, pd.Series) and result.index.equals(index)
    assert_same_bits(result.to_numpy(), numpy_result(ufunc, cl, x0, sigma))


def test_series_with_different_labels_are_aligned_first():
    pd = pytest.importorskip("pandas")
    cl = pd.Series([0.9, 0.9, 0.9], index=["a", "b", "c"])
    x0 = pd.Series([0.0, 1.0, 2.0], index=["b", "c", "d"])
    sigma = pd.Series([1.0, 1.0], index=["c", "b"])
    result = uplimit.simple(cl, x0, sigma)
    # The union of the labels; NaN (quietly) where an argument has no value.
    assert list(result.index) == ["a", "b", "c", "d"]
    assert np.isnan(result[["a", "d"]]).all()
    assert_same_bits(result[["b", "c"]].to_numpy(), uplimit.simple(0.9, [0.0, 1.0], 1.0))


def _pandas_before_2():
    try:
        import pandas as pd
    except ImportError:
        return False
    return int(pd.__version__.split(".")[0]) < 2


@pytest.mark.xfail(
    _pandas_before_2(),
    raises=NotImplementedError,
    strict=True,
    reason="pandas before 2.0 takes a ufunc of a scalar and two Series for mixed frame and "
    "Series input and refuses it",
)
def test_two_series_with_a_scalar():
    pd = pytest.importorskip("pandas")
    x0 = pd.Series([0.0, 1.0], name="x0")
    sigma = pd.Series([1.0, 2.0], name="sigma")
    result = uplimit.simple(0.9, x0, sigma)
    assert_same_bits(result.to_numpy(), uplimit.simple(0.9, [0.0, 1.0], [1.0, 2.0]))


# ---- xarray ----


def _data_array(xr, values, chunks=None):
    array = xr.DataArray(
        values.reshape(2, 3),
        dims=("run", "channel"),
        coords={"run": [7, 8], "channel": ["e", "mu", "tau"], "energy": ("run", [1.5, 3.0])},
        name="x0",
    )
    return array.chunk(chunks) if chunks else array


@pytest.mark.parametrize("chunks", [None, {"run": 1}], ids=["numpy", "dask"])
@by_name
def test_data_array_keeps_dims_coords_and_name(ufunc, chunks):
    xr = pytest.importorskip("xarray")
    if chunks:
        pytest.importorskip("dask.array")
    cl, x0, sigma = seeded(6, np.float32)
    array = _data_array(xr, x0, chunks)
    # A second DataArray on one of the dimensions broadcasts by name.
    sigma_by_channel = xr.DataArray(sigma[:3], dims="channel", coords={"channel": array.channel})
    result = numpy_result(ufunc, cl[0], array, sigma_by_channel)
    assert isinstance(result, xr.DataArray)
    assert result.dims == ("run", "channel") and result.name == "x0"
    for name, coord in array.coords.items():
        assert result.coords[name].equals(coord)
    if chunks:
        assert result.chunks is not None  # still lazy
        # numpy's error state belongs to a thread: computed here, as dask's threads ignore it.
        with np.errstate(all="ignore"):
            result = result.compute(scheduler="sync")
    expected = numpy_result(ufunc, cl[0], x0.reshape(2, 3), sigma[:3])
    assert_same_bits(result.values, expected)


# ---- dask ----


@by_name
def test_dask_array_stays_lazy_until_computed(ufunc):
    da = pytest.importorskip("dask.array")
    cl, x0, sigma = seeded(1000, np.float32)
    blocks_read = []

    def read(block):
        blocks_read.append(block.shape)
        return block

    lazy_x0 = da.from_array(x0, chunks=300).map_blocks(read, meta=np.empty(0, np.float32))
    result = numpy_result(ufunc, cl, lazy_x0, da.from_array(sigma, chunks=250))
    assert isinstance(result, da.Array)
    assert result.dtype == numpy_result(ufunc, cl[:1], x0[:1], sigma[:1]).dtype
    assert blocks_read == []
    with np.errstate(all="ignore"):
        values = result.compute(scheduler="sync")
    assert len(blocks_read) == 4
    assert_same_bits(values, numpy_result(ufunc, cl, x0, sigma))


# ---- The functions that return named tuples: each field as the ufuncs would give it ----

# (function, its arguments with the array one marked None, options, the array, a refused value)
NAMED = [
    pytest.param(uplimit.compute, (0.9, None, 1.0), {"errors": "nan"},
                 np.array([0.0, 1.5, -6.0, 2.0]), None, id="compute"),
    pytest.param(uplimit.unified_interval, (0.9, None, 1.0), {},
                 np.array([-3.0, 0.0, 3.1, 5.0]), np.inf, id="unified_interval"),
    pytest.param(uplimit.poisson_unified, (0.9, None, 3.0), {"raw": True},
                 np.array([0.0, 6.0, 3.0, 1.0]), 3.5, id="poisson_unified"),
    pytest.param(uplimit.poisson_expected, (0.9, None), {"method": "bayes"},
                 np.array([0.0, 3.0, 0.5, 10.0]), -1.0, id="poisson_expected"),
    pytest.param(uplimit.gauss_expected, (None, 2.0), {"method": "unified"},
                 np.array([0.9, 0.95, 0.6, 0.99]), 0.3, id="gauss_expected"),
]
named = pytest.mark.parametrize("function, args, options, values, refused", NAMED)


def _call(function, args, options, values):
    return function(*(values if a is None else a for a in args), **options)


def _assert_fields(result, expected, unwrap):
    assert type(result) is type(expected)
    for got, want in zip(result, expected):
        assert_same_bits(unwrap(got), want)


@named
def test_named_tuple_of_series_on_the_callers_index(function, args, options, values, refused):
    pd = pytest.importorskip("pandas")
    series = pd.Series(values.copy(), index=[10, 20, 30, 40], name="run")  # changed below
    result = _call(function, args, options, series)
    for field in result:
        assert isinstance(field, pd.Series)
        assert field.index.equals(series.index) and field.name == "run"
    _assert_fields(result, _call(function, args, options, values), lambda s: s.to_numpy())
    if refused is not None:
        series[30] = refused
        with pytest.raises(ValueError, match=r"\(2,\)"):
            _call(function, args, options, series)


def test_named_tuple_of_series_aligns_them_first():
    pd = pytest.importorskip("pandas")
    n = pd.Series([6, 0], index=["b", "a"])
    b = pd.Series([3.0, 3.0], index=["a", "b"])
    result = uplimit.poisson_unified(0.9, n, b)
    assert list(result.upper.index) == ["a", "b"]
    assert_same_bits(result.upper.to_numpy(), uplimit.poisson_unified(0.9, [0, 6], 3.0).upper)
    # A label one of them lacks is NaN there, which the function refuses as for numpy input.
    with pytest.raises(ValueError, match="not a count"):
        uplimit.poisson_unified(0.9, n, pd.Series([3.0], index=["c"]))


@pytest.mark.parametrize("chunks", [None, {"run": 1}], ids=["numpy", "dask"])
@named
def test_named_tuple_of_data_arrays_keeps_dims_and_coords(
    function, args, options, values, refused, chunks
):
    xr = pytest.importorskip("xarray")
    if chunks:
        pytest.importorskip("dask.array")
    array = xr.DataArray(
        values.reshape(2, 2), dims=("run", "channel"),
        coords={"run": [7, 8], "channel": ["e", "mu"]}, name="arg",
    )
    if chunks:
        array = array.chunk(chunks)
    result = _call(function, args, options, array)
    for field in result:
        assert isinstance(field, xr.DataArray) and field.dims == ("run", "channel")
        assert field.name == "arg" and field.coords["channel"].equals(array.coords["channel"])
        assert (field.chunks is not None) == bool(chunks)
    expected = _call(function, args, options, values.reshape(2, 2))
    _assert_fields(result, expected, lambda a: a.compute(scheduler="sync").values)
    if refused is not None:
        keep = xr.DataArray([[True, True], [False, True]], dims=array.dims)
        bad = array.where(keep, refused)  # lazy too, when the array is
        if chunks:
            lazy = _call(function, args, options, bad)  # no refusal before it is computed
            with pytest.raises(ValueError, match=r"\(0, 0\).*block that starts at \(1, 0\)"):
                lazy[0].compute(scheduler="sync")
        else:
            with pytest.raises(ValueError, match=r"\(1, 0\)"):
                _call(function, args, options, bad)


@named
def test_named_tuple_of_dask_arrays_stays_lazy_until_computed(
    function, args, options, values, refused
):
    da = pytest.importorskip("dask.array")
    import dask

    blocks_read = []

    def read(block):
        blocks_read.append(block.shape)
        return block

    lazy_values = da.from_array(values, chunks=3).map_blocks(read, meta=values[:0])
    result = _call(function, args, options, lazy_values)
    assert all(isinstance(field, da.Array) for field in result) and blocks_read == []
    computed = dask.compute(*result, scheduler="sync")
    assert len(blocks_read) == 2  # each block once, for all the fields together
    _assert_fields(type(result)(*computed), _call(function, args, options, values), np.asarray)
    if refused is not None:
        bad = values.copy()
        bad[3] = refused
        lazy = _call(function, args, options, da.from_array(bad, chunks=3))
        with pytest.raises(ValueError, match=r"\(0,\).*block that starts at \(3,\)"):
            lazy[0].compute(scheduler="sync")


def test_named_tuple_refuses_a_wrong_option_at_the_call_even_when_lazy():
    da = pytest.importorskip("dask.array")
    with pytest.raises(ValueError, match="method"):
        uplimit.poisson_expected(0.9, da.ones(4, chunks=2), method="cls")


@pytest.fixture(scope="module")
def cluster_client():
    """A client of a local cluster of two worker processes of one thread each."""
    distributed = pytest.importorskip("distributed")
    pytest.importorskip("dask.array")
    with distributed.LocalCluster(
        n_workers=2,
        processes=True,
        threads_per_worker=1,
        host="127.0.0.1",
        dashboard_address=None,
    ) as cluster, distributed.Client(cluster) as client:
        # On a loaded machine the second worker can join after the cluster returns.
        client.wait_for_workers(2, timeout=120)
        yield client


# distributed's event loop on this tornado warns of a deprecated call; nothing of the ufuncs.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_cluster_of_processes_gives_the_bits_of_numpy(cluster_client, dtype):
    import dask.array as da

    inputs = seeded(5000, dtype)
    # Chunks of different sizes, so that dask also cuts them to a common grid.
    lazy = [da.from_array(a, chunks=c) for a, c in zip(inputs, (1200, 900, 1700))]
    results = [ufunc(*lazy) for ufunc in UFUNCS]
    assert all(r.numblocks[0] > 1 for r in results)
    computed = cluster_client.compute(results, sync=True)
    for ufunc, result in zip(UFUNCS, computed):
        assert_same_bits(result, numpy_result(ufunc, *inputs))
    # Both workers are up, and the passes ran there: the ufuncs are unpickled by importing uplimit.
    imported = cluster_client.run(lambda: "uplimit" in sys.modules)
    assert len(imported) == 2 and any(imported.values())


def test_readme_dask_example_prints_what_readme_shows(tmp_path):
    """The README's cluster example, run as a script (worker processes import it again)."""
    pytest.importorskip("distributed")
    readme = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
    if not os.path.exists(readme):
        # A copy of the tests outside the checkout (the installed wheel's run): the checkout's
        # own run checks the README.
        pytest.skip("README.md is not two folders above the tests")
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    blocks = re.findall(r"```python\n(.*?)```\n\n```text\n(.*?)```", text, re.S)
    example = [(code, out) for code, out in blocks if "LocalCluster" in code]
    assert len(example) == 1
    code, expected = example[0]
    script = tmp_path / "example.py"
    script.write_text(code)
    # The package under test, wherever the tests found it.
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(uplimit.__file__)))
    path = os.pathsep.join(filter(None, [package_root, os.environ.get("PYTHONPATH")]))
    done = subprocess.run(
        [sys.executable, "-B", str(script)],
        capture_output=True,
        text=True,
        timeout=120,
        cwd=tmp_path,
        env=dict(os.environ, PYTHONPATH=path),
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == expected

