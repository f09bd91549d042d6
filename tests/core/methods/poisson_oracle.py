"""The raw Poisson unified interval against an independent construction in mpmath.

For each s the acceptance test sums, in 30 significant digits, the probabilities of every count
whose likelihood ratio exceeds that of n, and accepts n when the sum is below cl: no crossing
points, no incomplete gamma functions. The ends are located by a scan of s and refined by
bisection on that test. Seeded random (n, b, cl); a few cases by default, more with
UPLIMIT_POISSON_ORACLE_CASES=<count>. Usage: poisson_oracle.py <limits_probe> [emulator...]
"""

import os
import random
import subprocess
import sys

import mpmath as mp

mp.mp.dps = 30


class Construction:
    """The acceptance of n at signal s, by direct summation."""

    def __init__(self, cl, n, b):
        self.cl = mp.mpf(cl)
        self.n = n
        self.b = mp.mpf(b)
        top = max(n, b) + 20 * mp.sqrt(max(n, b) + 1) + 60
        self.top = int(top) + 1

    def c(self, m):
        mu = max(self.b, mp.mpf(m))
        return (m * mp.log(mu) if mu > 0 else mp.mpf(0)) - mu

    def prepare(self, s_max):
        # Counts beyond mean s_max + b by 20 standard deviations carry nothing at 30 digits.
        mu = s_max + self.b
        self.top = int(max(self.n, mu) + 20 * mp.sqrt(mu + 1) + 60)
        self.cs = [self.c(m) for m in range(self.top + 1)]

    def accepted(self, s):
        mu = mp.mpf(s) + self.b
        log_mu = mp.log(mu)
        ratio_n = self.n * log_mu - self.cs[self.n]
        above = mp.mpf(0)
        pmf = mp.exp(-mu)
        for m in range(self.top + 1):
            if m > 0:
                pmf = pmf * mu / m
            if m != self.n and m * log_mu - self.cs[m] > ratio_n:
                above += pmf
        return above < self.cl


def bisect(test, good, bad):
    """The boundary between a point where test holds and one where it fails."""
    good, bad = mp.mpf(good), mp.mpf(bad)
    while abs(bad - good) > mp.mpf(10) ** -13 * (1 + abs(good)):
        mid = (good + bad) / 2
        if test(mid):
            good = mid
        else:
            bad = mid
    return good


def oracle_interval(cl, n, b, points=120):
    con = Construction(cl, n, b)
    s_max = n + 12 * mp.sqrt(n + b + 1) + 12
    con.prepare(s_max)
    grid = [mp.mpf(10) ** -15] + [s_max * k / points for k in range(1, points + 1)]
    flags = [con.accepted(s) for s in grid]
    if not any(flags):
        return None, con
    first = flags.index(True)
    lower = mp.mpf(0) if first == 0 else bisect(con.accepted, grid[first], grid[first - 1])
    last = len(flags) - 1 - flags[::-1].index(True)
    upper = bisect(con.accepted, grid[last], grid[last + 1] if last + 1 < len(grid) else s_max * 2)
    return (lower, upper), con


def allowed(exact):
    return max(1e-9, 1e-12 * abs(exact))


def main():
    probe = sys.argv[1:]
    count = int(os.environ.get("UPLIMIT_POISSON_ORACLE_CASES", "5"))
    rng = random.Random(20261213)
    cases = [(0.9, 0, 2.5), (0.9, 4, 0.0), (0.95, 250, 180.5)]
    while len(cases) < count:
        scale = rng.choice([10, 100, 1000, 3000] if count > 5 else [10, 100, 300])
        n = rng.randrange(0, scale)
        b = round(rng.uniform(0, scale), 3)
        cl = rng.choice([0.5, 0.6827, 0.9, 0.95, 0.99, 0.9999, round(rng.uniform(0.5, 0.9999), 4)])
        cases.append((cl, n, b))
    cases = cases[:count] if count >= 3 else cases
    text = "".join(f"unified {cl!r} {n} {b!r} 1\n" for cl, n, b in cases)
    out = subprocess.run(probe, input=text, capture_output=True, text=True, check=True).stdout
    worst = 0.0
    failures = 0
    for (cl, n, b), line in zip(cases, out.splitlines()):
        got = [float(v) for v in line.split()]
        ends, con = oracle_interval(cl, n, b)
        if ends is None:
            ok = got == [0.0, 0.0]
            print(f"cl={cl} n={n} b={b}: nothing accepted; got {got}", "" if ok else "FAIL")
            failures += not ok
            continue
        for name, exact, value in zip(("lower", "upper"), ends, got):
            diff = abs(float(exact) - value)
            ok = diff <= allowed(float(exact))
            if not ok and name == "upper" and value > exact:
                # A narrow accepted piece between the scan's points: confirm it directly.
                ok = con.accepted(value - allowed(value)) and not con.accepted(value + allowed(value))
                diff = 0.0 if ok else diff
            worst = max(worst, diff / allowed(float(exact)))
            if not ok:
                failures += 1
                print(f"FAIL cl={cl} n={n} b={b} {name}: oracle {mp.nstr(exact, 20)} got {value!r}")
    print(f"{len(cases)} cases, worst difference {worst:.3g} of the allowed error")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
