#!/usr/bin/env python3
"""uplimit.unified_interval against the straightforward scipy construction, side by side.

The scipy version is what a physicist would write from the definition: for a trial mean mu,
the acceptance interval by `brentq` on the probability of the likelihood-ratio ordered
region (`ndtr`), and the ends of the confidence interval by an outer `brentq` on the
acceptance interval's ends. Both run on the same seeded observations (CL in {0.6827, 0.90,
0.95, 0.99}, X0 uniform in (-3, 4)), pinned to one core, alternating over several rounds;
the report gives microseconds per interval (median of the rounds), the ratio, and the largest
difference between the two (the scipy one is only as accurate as brentq's tolerance).

Usage::

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/unified_vs_scipy.py [--n N] [--rounds R]
"""

import argparse
import os
import statistics
import time

import numpy as np
from scipy.optimize import brentq
from scipy.special import ndtr, ndtri

import uplimit


def acceptance(mu, cl):
    """The acceptance interval [x1, x2] of the true mean mu."""
    if mu == 0.0:
        return -np.inf, ndtri(cl)

    def x1_of(d):
        return mu - d if mu - d >= 0 else (mu * mu - d * d) / (2 * mu)

    d = brentq(lambda d: ndtr(d) - ndtr(x1_of(d) - mu) - cl, 0.0, 40.0)
    return x1_of(d), mu + d


def scipy_interval(cl, x0):
    top = max(x0, 0.0) + 20.0
    upper = brentq(lambda mu: acceptance(mu, cl)[0] - x0, 1e-9, top)
    if acceptance(0.0, cl)[1] >= x0:
        lower = 0.0
    else:
        lower = brentq(lambda mu: acceptance(mu, cl)[1] - x0, 1e-9, top)
    return lower, upper


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=200, help="intervals per round (default 200)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds (default 5)")
    args = parser.parse_args()
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})

    rng = np.random.default_rng(20261212)
    cl = rng.choice([0.6827, 0.90, 0.95, 0.99], size=args.n)
    x0 = rng.uniform(-3.0, 4.0, size=args.n)

    ours, theirs = [], []
    worst = 0.0
    for _ in range(args.rounds):
        start = time.perf_counter()
        got = [uplimit.unified_interval(c, x, 1.0) for c, x in zip(cl, x0)]
        ours.append((time.perf_counter() - start) / args.n)
        start = time.perf_counter()
        want = [scipy_interval(c, x) for c, x in zip(cl, x0)]
        theirs.append((time.perf_counter() - start) / args.n)
        worst = max(worst, max(max(abs(a - b) for a, b in zip(g, w)) for g, w in zip(got, want)))
    # The same intervals as one array call, the way a notebook would ask for many.
    start = time.perf_counter()
    for _ in range(args.rounds):
        uplimit.unified_interval(cl, x0, 1.0)
    array_call = (time.perf_counter() - start) / (args.rounds * args.n)

    u, s = statistics.median(ours), statistics.median(theirs)
    print(f"intervals per round: {args.n}, rounds: {args.rounds}, one core")
    print(f"uplimit.unified_interval, one call each: {u * 1e6:9.2f} us per interval")
    print(f"uplimit.unified_interval, one array call: {array_call * 1e6:8.2f} us per interval")
    print(f"scipy brentq over ndtr, nested:          {s * 1e6:9.2f} us per interval")
    print(f"ratio scipy / uplimit: {s / u:.0f} (one call each), {s / array_call:.0f} (array)")
    print(f"largest difference between the two: {worst:.2e}")


if __name__ == "__main__":
    main()
