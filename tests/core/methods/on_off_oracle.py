"""The on/off significances, the Asimov significance and the Asimov limit against independent
constructions in mpmath.

- z_lima and asimov_z on every combination of extreme arguments ({0, 5e-324, 1e-300, 1e-3, 1,
  7, 1e10, 1e300, 1.7e308} each, where valid), from the published formulas themselves (Li and
  Ma's equation 17, Cowan's Z_A with a background uncertainty) in 1200-digit arithmetic, so
  that their terms' cancellation near no excess costs nothing: 1e-14 relatively.
- z_bi: p = I_x(n_on, n_off + 1) by quadrature of the beta density in 90 digits (after
  t = x e^-v on the smaller tail's side, which makes it smooth and decaying, and scaled by its
  largest value, the quadrature's tolerance being absolute), no continued fraction and no
  series; Z the root of ln(erfc(z / sqrt 2) / 2) = ln p (or of ln q for p > 1/2). The published
  table's counts, extreme tau, and seeded random counts to 1e4 with a few at 1e6 to 1e7 and at
  1e8 to 1e11: Z within 1e-9 absolutely or 1e-10 relatively, the smaller tail's logarithm within
  1e-10 (p within 1e-10 relatively).
- asimov_limit: the background profiled by bisection and Newton's method on the likelihood's
  derivative (not the quadratic's closed form), the limit by bisection on sqrt(q_A) = z, in 60
  digits; published values and seeded random (cl, b, b_sd) from b = 1e-3 to 1e9 and b_sd from 0
  to 1e3 b: 1e-12 relatively.

Usage: on_off_oracle.py [emulator...] <on_off_probe>; UPLIMIT_ON_OFF_ORACLE_CASES=<count> sets
the number of random cases of each kind (12 by default).
"""

import itertools
import math
import os
import random
import subprocess
import sys

import mpmath as mp

GRID = [0.0, 5e-324, 1e-300, 1e-3, 1.0, 7.0, 1e10, 1e300, 1.7e308]
TINY = 4 * 5e-324  # the results' own underflow: a few of the smallest doubles


def li_ma(n_on, n_off, tau):
    # Equation 17, its logarithms' arguments less one formed exactly (1200 digits hold every
    # difference of doubles), so that near no excess log1p keeps them.
    with mp.workdps(1200):
        n_on, n_off, tau = mp.mpf(n_on), mp.mpf(n_off), mp.mpf(tau)
        total = n_on + n_off
        if total == 0:
            return mp.mpf(0)
        half = mp.mpf(0)
        if n_on > 0:
            half += n_on * mp.log1p((tau * n_on - n_off) / total)
        if n_off > 0:
            half += n_off * mp.log1p((n_off - tau * n_on) / (tau * total))
        z = mp.sqrt(2 * max(half, 0))
        return z if n_on * tau >= n_off else -z


def cowan(s, b, b_sd):
    # Z_A with the background uncertainty, its logarithms' arguments less one formed exactly:
    # (s + b)(b + v) / (b^2 + (s + b) v) - 1 = s b / (b^2 + (s + b) v).
    with mp.workdps(1200):
        s, b, v = mp.mpf(s), mp.mpf(b), mp.mpf(b_sd) ** 2
        if v == 0:
            half = (s + b) * mp.log1p(s / b) - s
        else:
            half = (s + b) * mp.log1p(s * b / (b * b + (s + b) * v)) - (b * b / v) * mp.log1p(
                v * s / (b * (b + v))
            )
        return mp.sqrt(2 * max(half, 0))


def beta_side(a, b, x, log_beta):
    """int_0^x t^(a-1) (1-t)^(b-1) dt / B(a, b) by t = x e^-v."""
    log_h = lambda v: -a * v + (b - 1) * mp.log1p(-x * mp.exp(-v))
    n = a + b
    slope = abs((a - 1) / x - (b - 1) / (1 - x))
    width = mp.sqrt(a * b / n) / n
    scale = min(1 / (slope * x) if slope > 0 else mp.inf, width / x, 1 / a)
    points = [mp.mpf(0)]
    v = scale
    top = (400 + abs(b * mp.log1p(-x))) / a + 1
    while v < top:
        points.append(v)
        v *= 1.5
    points.append(top)
    peak = max(log_h(v) for v in points)
    return mp.exp(a * mp.log(x) - log_beta + peak) * mp.quad(
        lambda v: mp.exp(log_h(v) - peak), points
    )


def beta_tails(a, b, tau):
    """(ln I_x(a, b), ln(1 - I_x(a, b))) at x = 1 / (1 + tau), the smaller side integrated."""
    with mp.workdps(90):
        a, b, tau = mp.mpf(a), mp.mpf(b), mp.mpf(tau)
        x, y = 1 / (1 + tau), tau / (1 + tau)
        log_beta = mp.loggamma(a) + mp.loggamma(b) - mp.loggamma(a + b)
        if x <= a / (a + b):
            p = beta_side(a, b, x, log_beta)
            return mp.log(p), mp.log1p(-p)
        q = beta_side(b, a, y, log_beta)
        return mp.log1p(-q), mp.log(q)


def deviate_of_log(log_p):
    """The z with ln(erfc(z / sqrt 2) / 2) = log_p, for log_p <= ln(1/2)."""
    with mp.workdps(90):
        f = lambda z: mp.log(mp.erfc(z / mp.sqrt(2)) / 2) - log_p
        if log_p > -1:
            return mp.findroot(f, mp.mpf(0.5))
        s = -log_p
        return mp.findroot(f, mp.sqrt(2 * s - mp.log(4 * mp.pi * s)))


def z_binomial(n_on, n_off, tau):
    if n_on == 0:
        return -mp.inf, None, None
    log_p, log_q = beta_tails(n_on, n_off + 1, tau)
    if log_p <= mp.log(0.5):
        return deviate_of_log(log_p), log_p, log_q
    return -deviate_of_log(log_q), log_p, log_q


def profiled_q(s, b, b_sd):
    """q_A(s) on the background-only Asimov data, the background profiled numerically."""
    s, b = mp.mpf(s), mp.mpf(b)
    if b_sd == 0:
        return 2 * (b * mp.log(b / (s + b)) + s)
    tau = b / mp.mpf(b_sd) ** 2
    n, m = b, tau * b

    def log_l(sig, beta):
        return n * mp.log(sig + beta) - (sig + beta) + m * mp.log(tau * beta) - tau * beta

    slope = lambda beta: n / (s + beta) - 1 + m / beta - tau  # decreasing in beta
    lo, hi = b * mp.mpf(10) ** -50, b
    for _ in range(300):
        mid = (lo + hi) / 2
        if slope(mid) > 0:
            lo = mid
        else:
            hi = mid
        if hi - lo < b * mp.mpf(10) ** -30:
            break
    beta = mp.findroot(slope, (lo + hi) / 2)
    return 2 * (log_l(0, b) - log_l(s, beta))


def asimov_limit(cl, b, b_sd):
    with mp.workdps(60):
        z = mp.sqrt(2) * mp.erfinv(mp.mpf(cl))  # Q^-1((1 - cl) / 2)
        f = lambda s: mp.sqrt(profiled_q(s, b, b_sd)) - z
        lo, hi = mp.mpf(0), z * mp.sqrt(mp.mpf(b) + mp.mpf(b_sd) ** 2) + z * z
        while f(hi) < 0:
            hi *= 2
        for _ in range(80):
            mid = (lo + hi) / 2
            if f(mid) < 0:
                lo = mid
            else:
                hi = mid
        return mp.findroot(f, (lo + hi) / 2)


def run(probe, lines):
    text = "".join(line + "\n" for line in lines)
    out = subprocess.run(probe, input=text, capture_output=True, text=True, check=True).stdout
    return [[float(v) for v in row.split()] for row in out.splitlines()]


class Tally:
    def __init__(self):
        self.failures = 0
        self.worst = {}

    def check(self, what, args, got, exact, ok, measure):
        self.worst[what] = max(self.worst.get(what, 0.0), measure)
        if not ok:
            self.failures += 1
            print(f"FAIL {what}{args}: exact {mp.nstr(exact, 20)} got {got!r}")


def relative_check(tally, what, args, got, exact, bound):
    exact_f = float(exact)
    diff = abs(mp.mpf(got) - exact)
    ok = diff <= bound * abs(exact) + TINY
    # The worst relative difference among the results above the subnormal numbers.
    measure = float(diff / abs(exact)) if abs(exact_f) >= 2.2250738585072014e-308 else 0.0
    tally.check(what, args, got, exact, ok, measure)


def extreme_grids(probe, tally):
    on_off = [(n_on, n_off, tau) for n_on, n_off, tau in itertools.product(GRID, GRID, GRID[1:])]
    for args, (got,) in zip(on_off, run(probe, [f"z_lima {a!r} {b!r} {c!r}" for a, b, c in on_off])):
        relative_check(tally, "z_lima", args, got, li_ma(*args), 1e-14)
    asimov = [(s, b, sd) for s, b, sd in itertools.product(GRID, GRID[1:], GRID)]
    for args, (got,) in zip(asimov, run(probe, [f"asimov_z {a!r} {b!r} {c!r}" for a, b, c in asimov])):
        relative_check(tally, "asimov_z", args, got, cowan(*args), 1e-14)


def binomial_cases(count, rng):
    # The published table (Cousins, Linnemann, Tucker, Table 1), extreme tau, then random.
    cases = [(4, 5, 5.0), (6, 18.78, 14.44), (50, 55, 2.0), (200, 10, 0.1),
             (498426, 493434, 1.0), (2119449, 23650096, 11.21),
             (3, 2, 1e-300), (1e-3, 7, 1e300), (7, 1e10, 1e-3), (1e10, 7, 1e300), (0.5, 0, 1e-3)]
    for _ in range(count):
        kind = rng.random()
        tau = 10 ** rng.uniform(-2, 2)
        if kind < 0.3:
            cases.append((float(rng.randint(0, 10**4)), float(rng.randint(0, 10**4)), tau))
        elif kind < 0.55:
            cases.append((10 ** rng.uniform(-3, 4), 10 ** rng.uniform(-3, 4), 10 ** rng.uniform(-3, 3)))
        elif kind < 0.8:
            n_off = float(rng.randint(0, 10**4))
            mean = (n_off + 1) / tau
            cases.append((float(max(1, round(mean + rng.gauss(0, 3) * mean**0.5))), n_off, tau))
        elif kind < 0.9:
            n_off = 10 ** rng.uniform(6, 7)
            mean = n_off / tau
            cases.append((float(max(1, round(mean + rng.gauss(0, 4) * mean**0.5))), n_off, tau))
        else:
            n_off = 10 ** rng.uniform(8, 11)
            mean = (n_off + 1) / tau
            z = rng.choice([0.003, 0.3, 1.0, 3.0, 30.0]) * rng.choice([-1, 1])
            cases.append((max(1.0, mean + z * mean**0.5), n_off, tau))
    return cases


def binomial(probe, tally, count, rng):
    cases = binomial_cases(count, rng)
    zs = run(probe, [f"z_bi {a!r} {b!r} {c!r}" for a, b, c in cases])
    tails = run(probe, [f"beta {a!r} {b + 1.0!r} {c!r}" for a, b, c in cases if a > 0])
    tails = iter(tails)
    for args, (got,) in zip(cases, zs):
        z, log_p, log_q = z_binomial(*args)
        if log_p is None:
            tally.check("z_bi", args, got, z, got == -math.inf, 0.0)
            continue
        diff = abs(mp.mpf(got) - z)
        ok = diff <= 1e-9 or diff <= 1e-10 * abs(z)
        tally.check("z_bi", args, got, z, ok, float(min(diff / 1e-9, diff / (1e-10 * abs(z)))))
        p_got, q_got, log_p_got, log_q_got = next(tails)
        # The smaller tail's logarithm, absolutely: its relative error.
        small, small_got = (log_p, log_p_got) if log_p <= log_q else (log_q, log_q_got)
        diff = abs(mp.mpf(small_got) - small)
        allowed = 1e-10 + 2e-15 * abs(small)  # 10 u E besides: the inputs' own rounding
        tally.check("beta tail", args, small_got, small, diff <= allowed, float(diff / allowed))


def limits(probe, tally, count, rng):
    cases = [(0.95, 50.0, 7.0), (0.95, 100.0, 0.1), (0.95, 50.0, 50.0), (0.9, 3.0, 1.0)]
    for b in (1e-3, 1e9):
        for b_sd in (0.0, 1e-3 * b, b, 1e3 * b):
            cases.append((0.95, b, b_sd))
    for _ in range(count):
        b = 10 ** rng.uniform(-3, 9)
        b_sd = 0.0 if rng.random() < 0.2 else b * 10 ** rng.uniform(-6, 3)
        cl = rng.choice([0.68, 0.9, 0.95, rng.uniform(0.01, 0.999999), 10 ** rng.uniform(-8, -1)])
        cases.append((cl, b, b_sd))
    for args, (got,) in zip(cases, run(probe, [f"asimov_limit {a!r} {b!r} {c!r}" for a, b, c in cases])):
        relative_check(tally, "asimov_limit", args, got, asimov_limit(*args), 1e-12)


def main():
    probe = sys.argv[1:]
    count = int(os.environ.get("UPLIMIT_ON_OFF_ORACLE_CASES", "12"))
    rng = random.Random(20261214)
    tally = Tally()
    extreme_grids(probe, tally)
    binomial(probe, tally, count, rng)
    limits(probe, tally, count, rng)
    for what, worst in tally.worst.items():
        print(f"{what}: worst {worst:.3g}" + (" of the allowed error" if what in ("z_bi", "beta tail") else ""))
    return 1 if tally.failures else 0


if __name__ == "__main__":
    sys.exit(main())
