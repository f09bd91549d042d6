#!/usr/bin/env python3
"""uplimit.unified_interval over large arrays, per element, on one core.

The arrays hold a handful of levels (68.27, 90, 95, 99%) in random order and observations
X0/sigma uniform in (-5, 10), which meets every branch of the construction (the upper limit
below zero, the two-sided region near it, the central interval far above it), with sigma
spread over two decades. The process is pinned to one core, so the package runs its chunks
on the calling thread alone, and the times are the process's CPU time (less disturbed than the
wall clock by whatever else shares the machine). For each size the report gives microseconds
per element (median of the rounds) for `unified_interval` (both ends and the statuses) and for
the ufunc `unified_upper`, and beside them numpy's own `np.exp` on the same array as a
yardstick of the machine's speed at the time (compare ratios between runs, not times).

Usage::

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/unified_arrays.py [--sizes 100000 1000000]
        [--rounds R]
"""

import argparse
import os
import statistics
import time

import numpy as np

import uplimit


def per_element(call, n, rounds):
    times = []
    for _ in range(rounds):
        start = time.process_time()
        call()
        times.append((time.process_time() - start) / n)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[100_000, 1_000_000])
    parser.add_argument("--rounds", type=int, default=5, help="rounds per size (default 5)")
    args = parser.parse_args()
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})

    rng = np.random.default_rng(20260501)
    print("one core; microseconds per element, median of", args.rounds, "rounds")
    print(f"{'elements':>9} {'unified_interval':>17} {'unified_upper':>14} {'np.exp':>8}")
    for n in args.sizes:
        cl = rng.choice([0.6827, 0.90, 0.95, 0.99], size=n)
        sigma = np.exp(rng.uniform(-2.3, 2.3, size=n))
        x0 = rng.uniform(-5.0, 10.0, size=n) * sigma
        both = per_element(lambda: uplimit.unified_interval(cl, x0, sigma), n, args.rounds)
        upper = per_element(lambda: uplimit.unified_upper(cl, x0, sigma), n, args.rounds)
        yardstick = per_element(lambda: np.exp(x0), n, args.rounds)
        print(f"{n:>9} {both * 1e6:>17.3f} {upper * 1e6:>14.3f} {yardstick * 1e6:>8.4f}")


if __name__ == "__main__":
    main()
