"""The Bayesian upper limit straight from its definition, for the extreme cases of bayes_test.cpp.

T(u) = E[Q(n + 1, e u + bkg) / e] over the priors' densities themselves (a truncated Gaussian or
bkg^off e^(-tau bkg) for the background; e^(a-1) e^(-a e / eff) or e^k (1 - e)^(m-k) for the
efficiency), each expectation by mpmath's tanh-sinh quadrature split at the integrand's own mode
(golden sections on its logarithm) and where its logarithm has fallen by 1, 4, 16, 64 and 256,
so that a prior whose bulk lies far from the integrand's mass is followed where the mass is.
The limit solves ln(T(u) / T(0)) = ln(1 - cl) by mpmath's root finder, bracketed about a guess.
No sum over the counts and no recurrence of the library's: its values check those.

Usage: bayes_direct.py < lines of "bg b b_sd off tau ef eff eff_sd eff_k eff_m cl n guess"
('-' for a field not used); prints each line's fields and the limit to 20 digits.
"""

import sys

import mpmath as mp

mp.mp.dps = 25
ARGMAX_STEPS = 200
BISECTION_STEPS = 120


def prior_logs(bg, b, bsd, off, tau, ef, eff, effsd, k, m):
    if bg == "gauss":
        lb = lambda x: -(x - b) ** 2 / (2 * bsd ** 2)
    elif bg == "sideband":
        lb = lambda x: off * mp.log(x) - tau * x if x > 0 else (mp.mpf(0) if off == 0 else -mp.inf)
    else:
        lb = None
    if ef == "gauss":
        a = (eff / effsd) ** 2; r = a / eff
        le = lambda e: (a - 1) * mp.log(e) - r * e
    elif ef == "binomial":
        le = lambda e: k * mp.log(e) + (m - k) * mp.log(1 - e)
    else:
        le = None
    return lb, le

def argmax(f, lo, hi):
    # golden section on a unimodal function over [lo, hi]
    gr = (mp.sqrt(5) - 1) / 2
    a, bb = mp.mpf(lo), mp.mpf(hi)
    c = bb - gr * (bb - a); d = a + gr * (bb - a)
    for _ in range(ARGMAX_STEPS):
        if f(c) > f(d): bb = d
        else: a = c
        c = bb - gr * (bb - a); d = a + gr * (bb - a)
    return (a + bb) / 2

def integrate_log(logf, lo, hi):
    """int exp(logf) over [lo, hi] (hi may be inf) for a unimodal logf: split at the mode and
    at points where logf has dropped by 1, 4, 16, 64, 256."""
    top_hi = hi if hi != mp.inf else None
    if top_hi is None:
        # find a finite upper point where the log has dropped a lot
        x = mp.mpf(1) if lo == 0 else 2 * abs(lo) + 1
        while logf(x) > logf(lo if lo > 0 else mp.mpf('1e-30')) - 2000 and x < mp.mpf(10) ** 12:
            x *= 2
        top_hi = x
    lo_eval = lo if lo > 0 else mp.mpf(10) ** -30
    mode = argmax(logf, lo_eval, top_hi)
    L = logf(mode)
    pts = [mp.mpf(lo)]
    def where(drop, direction):
        # a point beyond the mode where logf = L - drop (bisection), or the end
        end = lo_eval if direction < 0 else top_hi
        if logf(end) > L - drop: return None
        a, bb = mode, end
        for _ in range(BISECTION_STEPS):
            mid = (a + bb) / 2
            if logf(mid) > L - drop: a = mid
            else: bb = mid
        return (a + bb) / 2
    left = [where(d, -1) for d in (256, 64, 16, 4, 1)]
    right = [where(d, 1) for d in (1, 4, 16, 64, 256)]
    pts += [p for p in left if p is not None and p > lo] + [mode] + [p for p in right if p is not None]
    if hi == mp.inf:
        pts.append(mp.inf)
    else:
        pts.append(mp.mpf(hi))
    pts = sorted(set(pts))
    return mp.exp(L) * mp.quad(lambda x: mp.exp(logf(x) - L), pts)

def make_G(bg, b, bsd, off, tau, ef, eff, effsd, k, m, n):
    lb, le = prior_logs(bg, b, bsd, off, tau, ef, eff, effsd, k, m)
    def logQ(y):
        return mp.log(mp.gammainc(n + 1, y, mp.inf, regularized=True))
    def inner(e, u):  # E_b[Q(n+1, e u + bk)] unnormalized, times 1/e weighting outside
        if lb is None:
            return mp.exp(logQ(e * u + b))
        return integrate_log(lambda x: lb(x) + logQ(e * u + x), 0, mp.inf)
    def G(u):
        if le is None:
            return inner(mp.mpf(eff), u) / eff
        hi = mp.inf if ef == "gauss" else 1
        return integrate_log(lambda e: le(e) - mp.log(e) + mp.log(inner(e, u)), 0, hi)
    return G

def limit(args, cl, n, guess):
    G = make_G(*args, n)
    g0 = G(0)
    f = lambda u: mp.log(G(u) / g0) - mp.log(1 - cl)
    lo, hi = guess * mp.mpf('0.9'), guess * mp.mpf('1.1')
    while f(lo) < 0: lo /= 2
    while f(hi) > 0: hi *= 2
    return mp.findroot(f, (lo, hi), solver='anderson', tol=mp.mpf(10) ** -22)

if __name__ == "__main__":
    for line in sys.stdin:
        w = line.split()
        if not w: continue
        bg, b, bsd, off, tau, ef, eff, effsd, k, m, cl, n, guess = w
        val = lambda s: mp.mpf(0) if s == "-" else mp.mpf(s)
        args = (bg, val(b), val(bsd), val(off), val(tau), ef, val(eff), val(effsd), val(k), val(m))
        u = limit(args, mp.mpf(cl), int(n), mp.mpf(guess))
        print(" ".join(w[:12]), mp.nstr(u, 20), flush=True)
