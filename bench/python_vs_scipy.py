#!/usr/bin/env python3
"""uplimit.compute against the same formulas written with scipy.special, side by side.

Both compute the simple limit, p_neg and the recommended limit of 10**6 float32 elements
(seeded random CL in (0.5, 0.999), X0 in (-3, 3), sigma in (0.5, 2)). The process is pinned
to one core and uplimit runs with ``parallel=False``, so both work on one thread; beside them,
``compute`` with its default threads (which follow the CPUs the process may run on: pinned, one)
and the ufunc ``uplimit.recommended`` alone. The contenders are timed in turn over several
rounds, the order rotated each round; the report gives ns per element (median and best of the
rounds) and the ratio of the medians to scipy's.

Usage::

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_vs_scipy.py [--n N] [--rounds R]
        [--range readme|tails|faults]

``UPLIMIT_PASS=scalar`` in the environment runs uplimit's passes one element at a time, as
before the vector paths, for a comparison with the same script.

The scipy version is the plain double-precision formula of the limits, not the console
program's single-precision arithmetic: its results agree only roughly (and it has no
notice where p_neg is 1). It is the yardstick of what the same arithmetic costs in numpy.
"""

import argparse
import os
import statistics
import time

import numpy as np
from scipy.special import ndtr, ndtri

import uplimit


def scipy_limits(cl, x0, sigma):
    with np.errstate(all="ignore"):
        return _scipy_limits(cl, x0, sigma)


def _scipy_limits(cl, x0, sigma):
    simple = x0 + sigma * ndtri(cl)
    p = ndtr(-x0 / sigma)
    recommended = x0 + sigma * ndtri(p + cl * (1 - p))
    return simple, recommended, p


def uplimit_limits(cl, x0, sigma):
    return uplimit.compute(cl, x0, sigma, parallel=False, errors="nan")


def uplimit_default(cl, x0, sigma):
    return uplimit.compute(cl, x0, sigma, errors="nan")


def uplimit_ufunc(cl, x0, sigma):
    with np.errstate(all="ignore"):
        return uplimit.recommended(cl, x0, sigma)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=10**6, help="elements per call")
    parser.add_argument("--rounds", type=int, default=15, help="timed calls of each")
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument(
        "--range",
        choices=("readme", "tails", "faults"),
        default="readme",
        help="README's range; tails: CL in (0, 1), X0/sigma in (-40, 40); faults: README's "
        "range with one sigma in eight 0 or NaN (uplimit with errors='nan')",
    )
    args = parser.parse_args()

    os.sched_setaffinity(0, {0})
    rng = np.random.default_rng(args.seed)
    if args.range == "tails":
        cl = rng.uniform(0.0, 1.0, args.n).astype(np.float32)
        sigma = rng.uniform(0.5, 2.0, args.n).astype(np.float32)
        x0 = (rng.uniform(-40.0, 40.0, args.n) * sigma).astype(np.float32)
    else:
        cl = rng.uniform(0.5, 0.999, args.n).astype(np.float32)
        x0 = rng.uniform(-3.0, 3.0, args.n).astype(np.float32)
        sigma = rng.uniform(0.5, 2.0, args.n).astype(np.float32)
    if args.range == "faults":
        odd = rng.integers(0, 8, args.n) == 0
        sigma[odd] = rng.choice(np.array([0.0, np.nan], np.float32), odd.sum())

    contenders = {
        "uplimit.compute": uplimit_limits,
        "compute, default": uplimit_default,
        "recommended ufunc": uplimit_ufunc,
        "scipy.special": scipy_limits,
    }
    times = {name: [] for name in contenders}
    for function in contenders.values():  # warm-up: page in the code and the buffers
        function(cl, x0, sigma)
    order = list(contenders.items())
    for _ in range(args.rounds):
        # Rotate the order so that none always runs first in a round.
        order = order[1:] + order[:1]
        for name, function in order:
            start = time.perf_counter_ns()
            function(cl, x0, sigma)
            times[name].append((time.perf_counter_ns() - start) / args.n)

    print(
        f"{args.n} float32 elements ({args.range} range), {args.rounds} rounds, pinned to core 0, "
        f"path {uplimit.pass_path()}"
    )
    print(f"{'':18} {'median ns/elem':>15} {'best ns/elem':>13} {'/ scipy':>8}")
    scipy = statistics.median(times["scipy.special"])
    for name, t in times.items():
        median = statistics.median(t)
        print(f"{name:18} {median:15.2f} {min(t):13.2f} {median / scipy:8.3f}")


if __name__ == "__main__":
    main()
