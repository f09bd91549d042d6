#!/usr/bin/python3
"""How often the profile-likelihood interval and the Bayesian upper limit cover the true
signal, by exact sums.

A count n ~ Poisson(s + b) over a background measured beside it:
- a sideband, off ~ Poisson(tau b): the coverage is the double sum
      C(s) = sum over n, off of P(n | s + b) P(off | tau b) [lower(n, off) <= s <= upper(n, off)],
  every count taken up to where the rest of its distribution weighs below 1e-13 (so the sum's
  truncation is below 2e-13);
- a Gaussian measurement b_meas ~ N(b, b_sd): the sum over n at each node of a Gauss-Hermite
  rule over b_meas. The covered set moves in steps with b_meas, so the rule converges slowly:
  the coverage with K and 2K nodes is shown, their difference the quadrature error's size.
No simulation: each (n, off) or (n, node) interval and limit is computed once, in one array
call each. The Bayesian limit (flat prior on s, the background's prior: Gamma(off + 1, tau)
for a sideband, the truncated Gaussian otherwise) covers s where s <= its upper limit.

Usage: PYTHONPATH=build/python /usr/bin/python3 scripts/profile_coverage.py [options]
  --cl CL          confidence level (0.9)
  --b B            true background (3)
  --tau TAU        sideband over signal region (1); --b-sd SD for a Gaussian background instead
  --s-max S        largest signal (10); --step STEP between signals (0.5)
  --nodes K        Gauss-Hermite nodes for the Gaussian background (40; 2K beside)
"""

import argparse
import sys

import numpy as np

import uplimit


def pmf(counts, mean):
    """P(n | mean) for the counts 0, 1, ..., exactly enough for these sums (mean > 0)."""
    log_factorial = np.concatenate(([0.0], np.cumsum(np.log(np.maximum(counts[1:], 1)))))
    return np.exp(counts * np.log(mean) - mean - log_factorial)


def last_count(mean):
    """A count beyond which P(N > count | mean) is below 1e-13."""
    return int(mean + 10.0 * np.sqrt(mean + 1.0) + 35.0)


def sideband_coverage(cl, b, tau, signals, bayes=False):
    n = np.arange(last_count(signals[-1] + b) + 1)
    off = np.arange(last_count(tau * b) + 1)
    grid_n, grid_off = np.meshgrid(n, off, indexing="ij")
    if bayes:
        upper = uplimit.bayes_upper(cl, grid_n, off=grid_off, tau=tau)
        lower = np.zeros_like(upper)
    else:
        lower, upper = uplimit.profile_interval(cl, grid_n, off=grid_off, tau=tau)
    p_off = pmf(off.astype(float), tau * b)
    out = []
    for s in signals:
        weight = np.outer(pmf(n.astype(float), s + b), p_off)
        out.append(float(np.sum(weight[(lower <= s) & (s <= upper)])))
    return out


def gauss_coverage(cl, b, b_sd, signals, nodes, bayes=False):
    x, w = np.polynomial.hermite.hermgauss(nodes)
    measured = b + np.sqrt(2.0) * b_sd * x
    keep = measured >= 0.0  # a measured background below zero is refused: its weight is shown
    n = np.arange(last_count(signals[-1] + b) + 1)
    grid_n, grid_b = np.meshgrid(n, measured[keep], indexing="ij")
    if bayes:
        upper = uplimit.bayes_upper(cl, grid_n, grid_b, b_sd=b_sd)
        lower = np.zeros_like(upper)
    else:
        lower, upper = uplimit.profile_interval(cl, grid_n, grid_b, b_sd=b_sd)
    weights = w[keep] / np.sqrt(np.pi)
    out = []
    for s in signals:
        weight = np.outer(pmf(n.astype(float), s + b), weights)
        out.append(float(np.sum(weight[(lower <= s) & (s <= upper)])))
    return out, float(np.sum(w[~keep]) / np.sqrt(np.pi))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cl", type=float, default=0.9)
    parser.add_argument("--b", type=float, default=3.0)
    parser.add_argument("--tau", type=float, default=1.0)
    parser.add_argument("--b-sd", type=float, default=None)
    parser.add_argument("--s-max", type=float, default=10.0)
    parser.add_argument("--step", type=float, default=0.5)
    parser.add_argument("--nodes", type=int, default=40)
    args = parser.parse_args(argv)
    signals = np.arange(0.0, args.s_max + args.step / 2, args.step)
    if args.b_sd is None:
        cover = {"profile": sideband_coverage(args.cl, args.b, args.tau, signals),
                 "Bayesian": sideband_coverage(args.cl, args.b, args.tau, signals, bayes=True)}
        print(f"CL {args.cl}, b = {args.b} from a sideband, tau = {args.tau} (exact double sums)")
    else:
        cover, lost = {}, []
        for k in (args.nodes, 2 * args.nodes):
            cover[f"profile, {k} nodes"], dropped = gauss_coverage(args.cl, args.b, args.b_sd,
                                                                   signals, k)
            lost.append(dropped)
        for k in (args.nodes, 2 * args.nodes):
            cover[f"Bayesian, {k} nodes"], _ = gauss_coverage(args.cl, args.b, args.b_sd, signals,
                                                              k, bayes=True)
        print(f"CL {args.cl}, b = {args.b} +- {args.b_sd} (Gauss-Hermite; weight "
              f"of measurements below 0 left out: {lost[0]:.1e}, {lost[1]:.1e})")
    print()
    names = list(cover)
    print("| s | " + " | ".join(names) + " |")
    print("|" + " --- |" * (len(names) + 1))
    for i, s in enumerate(signals):
        print(f"| {s:g} | " + " | ".join(f"{cover[k][i]:.4f}" for k in names) + " |")
    print()
    for name in names:
        c = cover[name]
        worst = int(np.argmin(c))
        print(f"{name}: least coverage {c[worst]:.4f} at s = {signals[worst]:g}; below CL at "
              f"{sum(x < args.cl for x in c)} of {len(signals)} signals")
    return 0


if __name__ == "__main__":
    sys.exit(main())
