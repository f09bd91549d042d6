"""The wrappers `compute` and `unified_interval` over large arrays: in chunks that Ctrl+C can
stop between, without expanding a scalar, on as many threads as the process has CPUs."""

import os
import signal
import threading
import tracemalloc

import numpy as np
import pytest

import uplimit

N = 1_000_000  # about 15 chunks


@pytest.fixture
def counted_ufuncs(monkeypatch):
    """Counts the calls of the wrappers' ufuncs; sends SIGINT to the process at the third."""
    calls = {"n": 0}

    def wrap(ufunc):
        def call(*args, **kwargs):
            calls["n"] += 1
            if calls["n"] == 3:
                os.kill(os.getpid(), signal.SIGINT)
            return ufunc(*args, **kwargs)

        return call

    monkeypatch.setattr(uplimit, "_limits", wrap(uplimit._limits))
    monkeypatch.setattr(uplimit, "_unified", wrap(uplimit._unified))
    return calls


@pytest.mark.parametrize(
    "call",
    [
        lambda x: uplimit.compute(0.9, x, 1.0, parallel=False),
        lambda x: uplimit.compute(0.9, x, 1.0),
        lambda x: uplimit.unified_interval(0.9, x, 1.0),
    ],
    ids=["compute-one-thread", "compute-threads", "unified"],
)
def test_ctrl_c_ends_a_long_call_between_chunks(counted_ufuncs, call):
    x0 = np.linspace(-3.0, 3.0, N, dtype=np.float32)
    chunks = len(list(uplimit._chunks((N,))))
    with pytest.raises(KeyboardInterrupt):
        call(x0)
    # The signal came mid-call; the call ended within a chunk or two per thread of it, long
    # before the rest was computed.
    assert counted_ufuncs["n"] <= 3 + 2 * uplimit._usable_cpus() < chunks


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
    # The three float32 results and a 2-byte status per element, and chunk-sized buffers:
    # a scalar broadcast to N elements, or the float64 array cast whole, would add 4 bytes
    # an element or more.
    assert peak < 14 * N + 2_000_000
    assert limits.simple.shape == (N,)
    np.testing.assert_array_equal(limits.simple, uplimit.compute(0.9, 1.5, 2.0).simple)


def test_threads_follow_the_cpus_the_process_may_run_on(monkeypatch):
    started = []

    class Counted(threading.Thread):
        def start(self):
            started.append(self)
            super().start()

    monkeypatch.setattr(uplimit.threading, "Thread", Counted)
    own = os.sched_getaffinity(0)
    x0 = np.linspace(-3.0, 3.0, N, dtype=np.float32)
    reference = uplimit.compute(0.9, x0, 1.0, parallel=False)
    try:
        os.sched_setaffinity(0, {min(own)})
        pinned = uplimit.compute(0.9, x0, 1.0)
    finally:
        os.sched_setaffinity(0, own)
    assert started == []
    free = uplimit.compute(0.9, x0, 1.0)
    assert len(started) == len(own) - 1
    for result in (pinned, free):
        for got, expected in zip(result, reference):
            np.testing.assert_array_equal(got.view(np.int32), expected.view(np.int32))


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
