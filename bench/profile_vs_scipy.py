#!/usr/bin/env python3
"""uplimit.profile_interval against the same interval written with scipy's optimisers.

The peer is what a physicist would write for a count over a sideband with a Gaussian
efficiency (the model of the published tutorial): the negative log-likelihood in scipy.stats,
the nuisances profiled at each s by scipy.optimize.minimize (L-BFGS-B within their bounds), the
best fit by the same over (s, bkg, eff) with s >= 0, and each end by scipy.optimize.brentq on
the likelihood ratio less the quantile. Both compute the same seeded cases (n in [0, 100],
off in [0, 100], tau 2.5, eff 0.9 +- 0.05, cl in {0.68, 0.9, 0.95, 0.99}); uplimit once as an
array on one thread (``parallel=False``) and once element by element from Python. The report
gives microseconds per interval (median of the rounds) and the ratios, and the largest
difference between the two answers (the peer's optimiser stops at its own tolerance).

Usage::

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/profile_vs_scipy.py [--n N] [--rounds R]
"""

import argparse
import statistics
import time

import numpy as np
from scipy import optimize, stats

import uplimit


def peer_interval(cl, n, off, tau, e0, e_sd):
    q = stats.chi2.ppf(cl, 1)

    def nll(s, bkg, eff):
        mean = eff * s + bkg
        value = -stats.poisson.logpmf(n, mean) - stats.poisson.logpmf(off, tau * bkg)
        return value + 0.5 * ((eff - e0) / e_sd) ** 2

    def profiled(s):
        start = [max(off / tau, 1e-3), e0]
        fit = optimize.minimize(lambda p: nll(s, p[0], p[1]), start, method="L-BFGS-B",
                                bounds=[(1e-9, None), (1e-9, None)])
        return fit.fun

    best = optimize.minimize(lambda p: nll(p[0], p[1], p[2]),
                             [max(n - off / tau, 0.0) / e0 + 0.1, max(off / tau, 1e-3), e0],
                             method="L-BFGS-B", bounds=[(0.0, None), (1e-9, None), (1e-9, None)])
    s_best, nll_best = best.x[0], best.fun

    def excess(s):
        return 2.0 * (profiled(s) - nll_best) - q

    lower = 0.0
    if s_best > 0.0 and excess(0.0) > 0.0:
        lower = optimize.brentq(excess, 0.0, s_best)
    hi = s_best + 10.0 + 3.0 * np.sqrt(n + 1.0)
    while excess(hi) < 0.0:
        hi *= 2.0
    return lower, optimize.brentq(excess, s_best, hi)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--n", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    rng = np.random.default_rng(20261214)
    n = rng.integers(0, 101, args.n)
    off = rng.integers(0, 101, args.n)
    cl = rng.choice([0.68, 0.9, 0.95, 0.99], args.n)
    tau, e0, e_sd = 2.5, 0.9, 0.05

    def ours_array():
        return uplimit.profile_interval(cl, n, off=off, tau=tau, eff=e0, eff_sd=e_sd,
                                        parallel=False)

    def ours_each():
        return [uplimit.profile_interval(float(c), int(k), off=int(o), tau=tau, eff=e0,
                                         eff_sd=e_sd) for c, k, o in zip(cl, n, off)]

    def peer():
        return [peer_interval(float(c), int(k), int(o), tau, e0, e_sd)
                for c, k, o in zip(cl, n, off)]

    times = {"uplimit, array": [], "uplimit, each from Python": [], "scipy peer": []}
    results = {}
    for _ in range(args.rounds):
        for name, run in (("uplimit, array", ours_array), ("uplimit, each from Python", ours_each),
                          ("scipy peer", peer)):
            start = time.perf_counter()
            results[name] = run()
            times[name].append((time.perf_counter() - start) / args.n * 1e6)
    ours = results["uplimit, array"]
    theirs = np.array(results["scipy peer"])
    worst = max(np.max(np.abs(ours.lower - theirs[:, 0])), np.max(np.abs(ours.upper - theirs[:, 1])))
    peer_median = statistics.median(times["scipy peer"])
    for name, t in times.items():
        median = statistics.median(t)
        print(f"{name:28s} {median:12.2f} us per interval   scipy / this: {peer_median / median:10.0f}")
    print(f"largest difference between the ends: {worst:.2e}")


if __name__ == "__main__":
    main()
