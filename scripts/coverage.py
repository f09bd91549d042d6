#!/usr/bin/python3
"""How often each Poisson limit covers the true signal: exactly, and by simulation.

For a signal s over a known background b the count is n ~ Poisson(s + b), and a method covers
s when the interval it gives for n holds s. The coverage is therefore

    C(s) = sum over n of P(n | s + b) [lower(n) <= s <= upper(n)],

which is what a simulation estimates by drawing n. By default this sum is computed (every count
up to where the rest of the distribution weighs below 1e-16); ``--mc DRAWS`` adds the
simulation, seeded, with its standard error. The unified interval (the tables' convention and
raw) and the classical upper limit are built to cover at least CL at every s; the Bayesian
limit is not, and its coverage is shown beside them.

Usage: PYTHONPATH=build/python /usr/bin/python3 scripts/coverage.py [options]
  --cl CL        confidence level (0.9)
  --b B          background (3)
  --s-max S      largest signal (10); --step STEP between signals (1)
  --mc DRAWS     also simulate DRAWS counts per signal (--seed SEED, 12345)
  --check        exit 1 unless unified and classical cover at least CL - 1e-9 at every s, and
                 every simulated coverage lies within 5 standard errors of the exact one
"""

import argparse
import sys

import numpy as np

import uplimit

TOLERANCE = 1e-9  # the sums' roundings, far below any real shortfall


def log_pmf(counts, mean):
    """log P(n | mean) for the counts 0, 1, ..., len(counts) - 1 (mean > 0)."""
    log_factorial = np.concatenate(([0.0], np.cumsum(np.log(counts[1:]))))
    return counts * np.log(mean) - mean - log_factorial


def pmf(counts, mean):
    """P(n | mean) for the counts 0, 1, ...; at mean 0 all of it at n = 0."""
    if mean == 0.0:
        return (counts == 0).astype(float)
    return np.exp(log_pmf(counts.astype(float), mean))


def last_count(mean):
    """A count beyond which P(N > count | mean) is below 1e-16."""
    return int(mean + 12.0 * np.sqrt(mean + 1.0) + 40.0)


def intervals(cl, b, top):
    """Each method's interval (lower, upper) for the counts 0..top, as arrays."""
    n = np.arange(top + 1)
    zero = np.zeros(n.shape)
    tables = uplimit.poisson_unified(cl, n, b)
    raw = uplimit.poisson_unified(cl, n, b, raw=True)
    return {
        "unified": (tables.lower, tables.upper),
        "unified raw": (raw.lower, raw.upper),
        "classical": (zero, uplimit.poisson_classical(cl, n, b)),
        "Bayesian": (zero, uplimit.poisson_bayes(cl, n, b)),
    }


def covers(interval, s):
    lower, upper = interval
    return (lower <= s) & (s <= upper)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cl", type=float, default=0.9)
    parser.add_argument("--b", type=float, default=3.0)
    parser.add_argument("--s-max", type=float, default=10.0)
    parser.add_argument("--step", type=float, default=1.0)
    parser.add_argument("--mc", type=int, default=0, metavar="DRAWS")
    parser.add_argument("--seed", type=int, default=12345)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args(argv)

    signals = np.arange(0.0, args.s_max + args.step / 2, args.step)
    rng = np.random.default_rng(args.seed)
    draws = [rng.poisson(s + args.b, args.mc) for s in signals] if args.mc else []
    top = max([last_count(signals[-1] + args.b)] + [int(d.max()) for d in draws if d.size])
    limits = intervals(args.cl, args.b, top)
    counts = np.arange(top + 1)

    names = list(limits)
    header = "| s | " + " | ".join(names) + " |"
    if args.mc:
        header += " " + " | ".join(f"{name}, {args.mc} draws" for name in names) + " |"
    print(f"Coverage at CL {args.cl}, b = {args.b} (exact sums" + (
        f"; simulation seeded {args.seed}, standard error sqrt(p(1 - p) / {args.mc}))" if args.mc else ")"))
    print()
    print(header)
    print("|" + " --- |" * (header.count("|") - 1))
    failures = []
    for i, s in enumerate(signals):
        p = pmf(counts, s + args.b)
        row = [f"{s:g}"]
        exact = {}
        for name in names:
            exact[name] = float(np.sum(p[covers(limits[name], s)]))
            row.append(f"{exact[name]:.4f}")
            if name != "Bayesian" and exact[name] < args.cl - TOLERANCE:
                failures.append(f"{name} covers s = {s:g} with {exact[name]:.12f} < {args.cl}")
        if args.mc:
            for name in names:
                hits = covers(limits[name], s)[draws[i]]
                estimate = float(hits.mean())
                error = np.sqrt(max(exact[name] * (1 - exact[name]), 1e-300) / args.mc)
                row.append(f"{estimate:.4f} ± {error:.4f}")
                if abs(estimate - exact[name]) > 5 * error + TOLERANCE:
                    failures.append(
                        f"{name} at s = {s:g}: simulated {estimate:.5f}, exact {exact[name]:.5f}"
                    )
        print("| " + " | ".join(row) + " |")
    if failures:
        print("\n".join(failures), file=sys.stderr)
        if args.check:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
