"""The wrappers over large arrays: the library's array calls a chunk at a time, without
expanding a scalar; the library's threads, which change no result; Ctrl+C through the
library's stop flag."""

import os
import signal
import threading
import tracemalloc

import numpy as np
import pytest

import uplimit

N = 1_000_000  # about 15 chunks


def test_ctrl_c_stops_the_library_between_blocks():
    # Expected unified limits at b = 1e4 take tens of milliseconds each: the column, seconds.
    # A SIGINT soon after the start sets the library's stop flag; the elements it had not
    # started come back marked stopped, and the call raises KeyboardInterrupt.
    size = 200
    inputs = [np.full(size, 0.9), np.full(size, 1e4)]
    record = np.empty((size, 6))
    status = np.zeros(size, np.intc)
    rule = np.zeros(size, np.intc)
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            uplimit._uplimit.array_call("poisson_expected", inputs, [2], [record], status, rule, 1)
    finally:
        timer.cancel()
    stopped = status == -6  # UPLIMIT_STOPPED
    assert stopped.any()
    first = np.argmax(stopped)
    assert stopped[first:].all() and (status[:first] == 0).all()
    assert (rule[first:] == 14).all()


@pytest.mark.parametrize(
    "call",
    [
        lambda x, p: uplimit.compute(0.9, x, 1.0, parallel=p),
        lambda x, p: uplimit.unified_interval(0.9, x, 1.0, parallel=p),
        lambda x, p: uplimit.poisson_unified(0.9, (x * 3 + 9).astype(np.int64)[:4000], 2.5,
                                             parallel=p),
    ],
    ids=["compute", "unified", "poisson_unified"],
)
def test_results_do_not_depend_on_the_threads(call):
    x0 = np.linspace(-3.0, 3.0, N, dtype=np.float32)
    one = call(x0, False)
    own = os.sched_getaffinity(0)
    try:
        os.sched_setaffinity(0, {min(own)})
        pinned = call(x0, True)
    finally:
        os.sched_setaffinity(0, own)
    for result in (pinned, call(x0, True)):
        for got, expected in zip(result, one):
            np.testing.assert_array_equal(got.view(np.int32 if got.dtype == np.float32 else np.int64),
                                          expected.view(np.int32 if got.dtype == np.float32 else np.int64))


@pytest.mark.parametrize(
    "x0",
    [np.float32(1.5), 1.5, np.float64(1.5)],
    ids=["float32-scalar", "python-float", "float64-scalar"],
)
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_scalars_are_not_expanded_nor_arrays_copied_whole(x0, dtype):
    cl = np.full(N, 0.9, dtype)
    tracemalloc.start()
    try:
        limits = uplimit.compute(cl, x0, 2.0, parallel=False)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    # The three float32 results and a 4-byte status per element, and chunk-sized buffers
    # (some 6 MB: the chunk's inputs as copies and its records):
    # a scalar broadcast to N elements, or the float64 array cast whole, would add 4 bytes
    # an element or more.
    assert peak < 16 * N + 7_000_000
    assert limits.simple.shape == (N,)
    np.testing.assert_array_equal(limits.simple, uplimit.compute(0.9, 1.5, 2.0).simple)


@pytest.mark.parametrize("shape", [(3, 70_000), (70_000, 3), (2, 3, 40_000), (150_000,), ()])
def test_chunks_cover_every_element_once_in_c_order(shape):
    # Each element gets the number of the chunk it is in: once each (so -1 nowhere), and the
    # numbers never fall in C order (so the first fault found is the first in C order).
    chunk_of = np.full(shape, -1, np.int64)
    for number, key in enumerate(uplimit._chunks(shape)):
        assert (chunk_of[key] == -1).all() and chunk_of[key].size <= uplimit._CHUNK
        chunk_of[key] = number
    assert (chunk_of >= 0).all()
    assert (np.diff(chunk_of.reshape(-1)) >= 0).all()
