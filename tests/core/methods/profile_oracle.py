"""Reference values for the profile-likelihood interval and the Bayesian upper limit, built in mpmath.

The model: n ~ Pois(e s + bkg). The background is known, a Gaussian measurement b +- b_sd (bkg >= 0,
the Gaussian not renormalised) or a sideband count off ~ Pois(tau bkg); the efficiency is known, a
Gaussian measurement eff +- eff_sd (e >= 0) or a binomial eff_k of eff_m (0 <= e <= 1).

Profile interval. ln L is concave in (bkg, e) for any fixed s (the log of a mean linear in them, a
Gaussian, a binomial factor), so for each s the nuisances are maximised one dimension inside the
other: the background for a given e, then e, each as the zero of the derivative, kept in a
bracket the whole time (Newton or Illinois steps when they land inside it, bisection when they do
not) to 42 digits at 50 working digits. The derivative with respect to e is taken at the inner
optimum (the envelope theorem), so no profiled nuisance is ever written in closed form. The
profile is quasi-concave in s (each of its upper level sets is the image of a convex set under
s = (mu - bkg) / e), so its maximum over s >= 0 is where n - mu_hat(s) changes sign, and the set
lambda <= q is one interval whose ends are bracketed zeros of lambda - q, to 28 digits. The best
fit over every s is the saturated value (mu = n with each nuisance at its own maximum); it is
confirmed against the profile itself, maximised by golden sections over negative s where the fit
lies there. An upper end is +inf when lambda at s = 1e30 is still below q (lambda grows toward its
limit beyond the fit, and has converged there to far better than the margin the cases keep).
Every case is looked at a second time with no derivative anywhere: the profile at each end is
rebuilt from golden sections inside golden sections, and lambda - q there, over lambda's slope,
must move the end by less than 1e-20 of itself. Cases whose lambda(0) or lambda's limit lies
within 1e-7 of q are left out: a double-precision answer may fairly fall on either side.

Bayesian upper limit. Flat prior on s >= 0; the nuisances carry their priors (a truncated Gaussian
or a Gamma(off + 1, tau) background; a Gamma efficiency with the measured mean and deviation, or
Beta(eff_k + 1, eff_m - eff_k + 1)). With Q the regularised upper incomplete gamma,
int_0^u Pois(n | e s + bk) ds = [Q(n + 1, bk) - Q(n + 1, e u + bk)] / e, so the posterior
probability beyond u is T(u) / T(0) with T(u) = E[Q(n + 1, e u + bk) / e] over the priors, and the
limit solves T(u) = (1 - cl) T(0) by bracketed Newton steps (T' = -E[Pois(n | e u + bk)]), first
on coarse rules, then on the fine ones from there, at 30 digits. The expectations use composite
Gauss-Legendre rules with 16 nodes a piece. A prior's pieces end where its log density has fallen
by (j h)^2 / 2 from the mode (h = 2, for a Gaussian every two deviations), out to 98 below it;
they are cut further where the integrand turns: where Q(n + 1, mu) falls from 1 to 0 (mu = n, over
12 sqrt(n + 1) each side), for the efficiency at each background node, for the background where
typical efficiencies and the edges of the efficiency's range put that fall. The Gamma efficiency
is integrated in ln e, where its density is smooth; there, below the fall, the pieces are kept
narrow enough for the e^((shape + n) ln e) that the prior and 1 - Q make together.

Both tables carry 20 significant digits, and `check` finds every comparison within the rounding
of the last one (under 5e-20 of the value): the profile ends against a run at 70 digits with
tolerances 1e-62 / 1e-45; the Bayesian limits against rules with pieces half as wide and 24 nodes
each at 40 digits, against mpmath.quad (tanh-sinh, with its own error control, nested where both
nuisances are uncertain) at 30 and 20 digits, and, with everything known, against the classic
flat-prior limit from explicit Poisson sums.

Usage: profile_oracle.py generate | published | check
"""

import random
import sys
import time
from multiprocessing import Pool

import mpmath as mp

PROFILE_DPS = 50
NUISANCE_RTOL = mp.mpf(10) ** -42
END_RTOL = mp.mpf(10) ** -28
HUGE_S = mp.mpf(10) ** 30

mp.mp.dps = PROFILE_DPS


# ---------------------------------------------------------------------------------------------
# Inputs


class Counts:
    """One observation and its nuisance forms, each number kept as the text the tables carry."""

    FIELDS = ("bg", "b", "b_sd", "off", "tau", "ef", "eff", "eff_sd", "eff_k", "eff_m")

    def __init__(self, n, bg, ef, **values):
        self.n = int(n)
        self.bg, self.ef = bg, ef
        self.text = {k: "-" for k in self.FIELDS}
        self.text["bg"], self.text["ef"] = bg, ef
        need = {"known": ("b",), "gauss": ("b", "b_sd"), "sideband": ("off", "tau")}[bg]
        need += {"known": ("eff",), "gauss": ("eff", "eff_sd"), "binomial": ("eff_k", "eff_m")}[ef]
        if set(values) != set(need):
            raise ValueError(f"{bg}/{ef} takes {need}, got {sorted(values)}")
        for key, value in values.items():
            self.text[key] = value if isinstance(value, str) else repr(value)

    def int(self, key):
        return int(self.text[key])

    def mpf(self, key):
        return mp.mpf(self.text[key])

    def columns(self):
        return [self.text[k] for k in self.FIELDS]

    def __repr__(self):
        shown = " ".join(f"{k}={v}" for k, v in self.text.items() if v != "-")
        return f"n={self.n} {shown}"


def chi2_quantile(cl):
    """z((1 + cl) / 2)^2: erfinv polished by Newton steps on erf itself."""
    cl = mp.mpf(cl)
    z = mp.erfinv(cl)
    for _ in range(3):
        z -= (mp.erf(z) - cl) / (2 / mp.sqrt(mp.pi) * mp.exp(-z * z))
    return 2 * z * z


# ---------------------------------------------------------------------------------------------
# A bracketed zero


def _inside(lo, hi):
    """A splitting point of [lo, hi] that also walks down orders of magnitude toward zero."""
    if lo == 0 and hi > 0:
        return hi / 64
    if hi == 0 and lo < 0:
        return lo / 64
    if lo > 0 and hi > 8 * lo:
        return mp.sqrt(lo * hi)
    if hi < 0 and lo < 8 * hi:
        return -mp.sqrt(lo * hi)
    return (lo + hi) / 2


def solve(g, lo, hi, rtol, glo=None, ghi=None, newton=False, start=None):
    """The zero of g, decreasing from g(lo) > 0 to g(hi) < 0 (either may be infinite).

    The bracket is kept throughout. With newton, g returns (value, slope) and a Newton step is
    tried; otherwise an Illinois false-position step. A step that leaves the bracket gives way to
    a split of it, as does a Newton step after one that failed to halve |g|, or an Illinois step
    after three that failed to halve the bracket. A Newton step too small to matter is followed by
    a probe just past it, which closes the bracket to rtol. The first point tried is start, when
    given; glo and ghi may then be +-inf, known only by their signs."""

    def value(x):
        out = g(x)
        return out if newton else (out, None)

    if glo is None:
        glo = value(lo)[0]
    if ghi is None:
        ghi = value(hi)[0]
    if not glo > 0 > ghi:
        raise ArithmeticError(f"no sign change on [{lo}, {hi}]: {glo}, {ghi}")
    flo, fhi = glo, ghi
    last_side = 0
    x = slope = gx = None
    slow = False
    since_halved, width_then = 0, hi - lo
    for _ in range(5000):
        width = hi - lo
        if width <= rtol * max(abs(lo), abs(hi)):
            return lo if abs(glo) < abs(ghi) else hi
        if width <= width_then / 2:
            since_halved, width_then = 0, width
        cand = None
        if start is not None:
            cand, start = start, None
        elif newton:
            if x is not None and not slow and slope < 0 and mp.isfinite(slope):
                cand = x - gx / slope
                if abs(cand - x) <= rtol * abs(cand) / 4:
                    cand = cand + (1 if gx > 0 else -1) * rtol * abs(cand) / 2
        elif mp.isfinite(flo) and mp.isfinite(fhi) and since_halved < 3:
            cand = lo + width * flo / (flo - fhi)
        if cand is None or not lo < cand < hi:
            cand = _inside(lo, hi)
            since_halved, width_then = 0, width
        since_halved += 1
        before = gx
        gx, slope = value(cand)
        x = cand
        slow = before is not None and abs(gx) > abs(before) / 2
        if gx == 0:
            return x
        if gx > 0:
            lo, glo = x, gx
            flo = gx
            if last_side == 1 and mp.isfinite(fhi):
                fhi /= 2
            last_side = 1
        else:
            hi, ghi = x, gx
            fhi = gx
            if last_side == -1 and mp.isfinite(flo):
                flo /= 2
            last_side = -1
    raise ArithmeticError("bracket did not close")


def golden_max(f, a, b, iterations):
    """The largest value of a unimodal f on [a, b] (which may be -inf off a subinterval), by
    golden sections: (value, where)."""
    r = (mp.sqrt(5) - 1) / 2
    ends = [(f(a), a), (f(b), b)]
    c, d = b - r * (b - a), a + r * (b - a)
    fc, fd = f(c), f(d)
    for _ in range(iterations):
        if fc >= fd:
            b, d, fd = d, c, fc
            c = b - r * (b - a)
            fc = f(c)
        else:
            a, c, fc = c, d, fd
            d = a + r * (b - a)
            fd = f(d)
    return max(ends + [(fc, c), (fd, d)])


# ---------------------------------------------------------------------------------------------
# Profile likelihood


class Profile:
    """ln L for one observation (constants dropped) and its maximum over the nuisances."""

    def __init__(self, counts):
        self.c = counts
        self.n = counts.n
        self.N = mp.mpf(counts.n)
        self.bg, self.ef = counts.bg, counts.ef
        if self.bg in ("known", "gauss"):
            self.b = counts.mpf("b")
        if self.bg == "gauss":
            self.b_sd = counts.mpf("b_sd")
        if self.bg == "sideband":
            self.off, self.tau = mp.mpf(counts.int("off")), counts.mpf("tau")
        if self.ef in ("known", "gauss"):
            self.eff = counts.mpf("eff")
        if self.ef == "gauss":
            self.eff_sd = counts.mpf("eff_sd")
        if self.ef == "binomial":
            self.k, self.m = mp.mpf(counts.int("eff_k")), mp.mpf(counts.int("eff_m"))
        scale = [mp.mpf(1), self.N]
        if self.bg == "gauss":
            scale.append(abs(self.b) + 3 * self.b_sd)
        if self.bg == "sideband":
            scale.append((self.off + 1) / self.tau)
        self.bkg_scale = max(scale)

    # --- the three factors, their slopes and curvatures

    def count_term(self, mu):
        if self.n == 0:
            return -mu if mu >= 0 else mp.ninf
        return self.N * mp.log(mu) - mu if mu > 0 else mp.ninf

    def count_slope(self, mu):
        if self.n == 0:
            return mp.mpf(-1)
        return self.N / mu - 1 if mu > 0 else mp.inf

    def count_curv(self, mu):
        if self.n == 0:
            return mp.mpf(0)
        return -self.N / (mu * mu) if mu > 0 else mp.ninf

    def bkg_term(self, x):
        if self.bg == "gauss":
            return -((x - self.b) ** 2) / (2 * self.b_sd**2)
        if self.off == 0:
            return -self.tau * x
        return self.off * mp.log(x) - self.tau * x if x > 0 else mp.ninf

    def bkg_slope(self, x):
        if self.bg == "gauss":
            return -(x - self.b) / self.b_sd**2
        if self.off == 0:
            return -self.tau
        return self.off / x - self.tau if x > 0 else mp.inf

    def bkg_curv(self, x):
        if self.bg == "gauss":
            return -1 / self.b_sd**2
        return -self.off / (x * x) if x > 0 else mp.ninf

    def eff_term(self, e):
        if self.ef == "gauss":
            return -((e - self.eff) ** 2) / (2 * self.eff_sd**2)
        out = mp.mpf(0)
        if self.k:
            out += self.k * mp.log(e) if e > 0 else mp.ninf
        if self.m > self.k:
            out += (self.m - self.k) * mp.log(1 - e) if e < 1 else mp.ninf
        return out

    def eff_slope(self, e):
        if self.ef == "gauss":
            return -(e - self.eff) / self.eff_sd**2
        if self.k and e == 0:
            return mp.inf
        if self.m > self.k and e == 1:
            return mp.ninf
        return (self.k / e if self.k else 0) - ((self.m - self.k) / (1 - e) if self.m > self.k else 0)

    # --- maximisation over the nuisances

    def over_bkg(self, t):
        """max over bkg of the count and background factors at signal mean t: (value, bkg)."""
        if self.bg == "known":
            return self.count_term(t + self.b), self.b
        lo = max(mp.mpf(0), -t)

        def g(x):
            mu = t + x
            return self.count_slope(mu) + self.bkg_slope(x), self.count_curv(mu) + self.bkg_curv(x)

        glo = g(lo)[0]
        if glo <= 0:
            x = lo
        else:
            hi = max(2 * lo, self.bkg_scale)
            while g(hi)[0] > 0:
                hi *= 2
            x = solve(g, lo, hi, NUISANCE_RTOL, glo=glo, newton=True)
        return self.count_term(t + x) + self.bkg_term(x), x

    def at(self, s):
        """The profile at s >= 0: (value, bkg_hat, e_hat)."""
        if self.ef == "known":
            v, x = self.over_bkg(self.eff * s)
            return v, x, self.eff

        def g(e):
            v, x = self.over_bkg(e * s)
            out = self.eff_slope(e)
            if s != 0:
                out += s * self.count_slope(e * s + x)
            return out

        lo, glo = mp.mpf(0), g(mp.mpf(0))
        if glo <= 0:
            e = lo
        elif self.ef == "binomial":
            ghi = g(mp.mpf(1))
            e = mp.mpf(1) if ghi >= 0 else solve(g, lo, mp.mpf(1), NUISANCE_RTOL, glo=glo, ghi=ghi)
        else:
            hi = self.eff + 10 * self.eff_sd
            while g(hi) > 0:
                hi *= 2
            e = solve(g, lo, hi, NUISANCE_RTOL, glo=glo)
        v, x = self.over_bkg(e * s)
        return v + self.eff_term(e), x, e

    def slope(self, s, x, e):
        """d/ds of the profile at s >= 0, from its optimum (the envelope theorem)."""
        return e * self.count_slope(e * s + x)

    def at_negative(self, s):
        """The profile at s < 0, where e s + bkg >= 0 ties the nuisances: golden sections over e."""
        if s >= 0:
            return self.at(s)[0]
        if self.ef == "known":
            return self.over_bkg(self.eff * s)[0]
        top = mp.mpf(1) if self.ef == "binomial" else self.eff + 40 * self.eff_sd
        if self.bg == "known":
            top = min(top, self.b / -s)

        def f(e):
            return self.over_bkg(e * s)[0] + self.eff_term(e)

        return golden_max(f, mp.mpf(0), top, 110)[0]

    def saturated(self):
        """sup of ln L over every s: mu = n and each nuisance at its own maximum, found as the zero of
        its slope like the profiled ones."""
        out = self.count_term(self.N) if self.n else mp.mpf(0)
        if self.bg != "known":
            lo, hi = mp.mpf(0), self.bkg_scale
            if self.bkg_slope(lo) <= 0:
                x = lo
            else:
                while self.bkg_slope(hi) > 0:
                    hi *= 2
                x = solve(self.bkg_slope, lo, hi, NUISANCE_RTOL)
            out += self.bkg_term(x)
        if self.ef != "known":
            lo = mp.mpf(0)
            hi = mp.mpf(1) if self.ef == "binomial" else self.eff + 10 * self.eff_sd
            if self.eff_slope(lo) <= 0:
                e = lo
            elif self.eff_slope(hi) >= 0:
                e = hi
            else:
                e = solve(self.eff_slope, lo, hi, NUISANCE_RTOL)
            out += self.eff_term(e)
        return out


class Ambiguous(Exception):
    """The case sits too near a threshold (lambda(0) or its limit close to q) to be a fair test."""


def profile_interval(counts, cl, bounded, margin=mp.mpf("1e-7")):
    """(lower, upper, notes) of {s >= 0 : lambda(s) <= q}; (nan, nan) when empty."""
    pr = Profile(counts)
    q = chi2_quantile(cl)
    notes = {}

    def mu_gap(s):
        v, x, e = pr.at(s)
        return pr.N - (e * s + x)

    # The fit over s >= 0: where n - mu_hat changes sign.
    if mu_gap(mp.mpf(0)) <= 0:
        s_fit = mp.mpf(0)
    else:
        hi = max(pr.N, mp.mpf(1))
        while mu_gap(hi) > 0 and hi < HUGE_S:
            hi *= 4
        s_fit = mp.inf if mu_gap(hi) > 0 else solve(mu_gap, mp.mpf(0), hi, mp.mpf(10) ** -30)
    sat = pr.saturated()
    if s_fit == mp.inf:
        best_bounded = sat
        gap = sat - pr.at(HUGE_S)[0]
        assert -1e-30 < gap < 1e-20, (counts, gap)
    else:
        best_bounded = pr.at(s_fit)[0]
    notes["s_fit"] = s_fit
    # No higher point anywhere on a wide grid.
    for j in range(-6, 8):
        s = pr.bkg_scale * mp.mpf(4) ** j
        assert pr.at(s)[0] <= best_bounded + mp.mpf(10) ** -35 * (1 + abs(best_bounded)), (counts, s)

    if s_fit > 0:
        # The fit is attained at s >= 0, so it is also the unbounded one.
        assert abs(best_bounded - sat) <= mp.mpf(10) ** -30 * (1 + abs(sat)), (counts, best_bounded, sat)
    if bounded:
        best = best_bounded
    else:
        best = sat
        if s_fit == 0:
            notes["negative_fit"] = confirm_negative_fit(pr, sat)

    def lam(s):
        return 2 * (best - pr.at(s)[0])

    lam0 = lam(mp.mpf(0))
    if abs(lam0 - q) < margin:
        raise Ambiguous(f"lambda(0) = {mp.nstr(lam0, 12)}, q = {mp.nstr(q, 12)}")
    if lam0 > q and s_fit == 0:
        return mp.nan, mp.nan, notes

    def lam_newton(sign):
        def g(s):
            v, x, e = pr.at(s)
            return sign * (2 * (best - v) - q), sign * -2 * pr.slope(s, x, e)

        return g

    if lam0 <= q:
        lower = mp.mpf(0)
    else:
        inner = s_fit
        if inner == mp.inf:
            inner = max(pr.N, mp.mpf(1))
            while lam(inner) >= q:
                inner *= 4
        lower = solve(lam_newton(1), mp.mpf(0), inner, END_RTOL, glo=lam0 - q, newton=True)

    # Beyond the fit lambda grows toward its limit; is that limit below q?
    far = lam(HUGE_S)
    notes["lambda_limit"] = far
    if abs(far - q) < margin * 10:
        raise Ambiguous(f"lambda(inf) ~ {mp.nstr(far, 12)}, q = {mp.nstr(q, 12)}")
    if far < q:
        nearer = lam(HUGE_S / 10**10)
        assert abs(far - nearer) < margin, (counts, nearer, far)
        return lower, mp.inf, notes
    lo = s_fit if s_fit != mp.inf else mp.mpf(0)
    lo = max(lo, lower)
    hi = max(2 * lo, mp.mpf(1))
    while lam(hi) <= q:
        lo, hi = hi, 2 * hi
    upper = solve(lam_newton(-1), lo, hi, END_RTOL, newton=True)
    return lower, upper, notes


def confirm_negative_fit(pr, sat):
    """Maximise the profile over s < 0 directly: it has to reach the saturated value."""
    previous, here = mp.mpf(0), pr.at(mp.mpf(0))[0]
    s = -max(mp.mpf(1), pr.N) / 8
    older = mp.mpf(0)
    while True:
        value = pr.at_negative(s)
        if value < here or s < -mp.mpf(10) ** 15:
            break
        older, previous, here = previous, s, value
        s *= 2
    if s < -mp.mpf(10) ** 15:
        found = max(here, value)
        assert found <= sat + mp.mpf(10) ** -30 and sat - found < mp.mpf(10) ** -9, (pr.c, found, sat)
        return "approached as s -> -inf"
    # Golden sections pin the value to ~1e-28 at an inner maximum, to ~1e-14 where the fit sits
    # on the edge mu = 0 (n = 0); either way far below any error in the saturated value itself.
    found, where = golden_max(pr.at_negative, s, older, 70)
    assert found <= sat + mp.mpf(10) ** -30 * (1 + abs(sat)), (pr.c, found, sat)
    assert sat - found <= mp.mpf(10) ** -12 * (1 + abs(sat)), (pr.c, found, sat)
    return where


# ---------------------------------------------------------------------------------------------
# Bayesian upper limit


class Prior:
    """One nuisance's prior as an unnormalised log-concave density in an integration variable y,
    with `value` mapping y to the nuisance and `inverse` back.

    Its pieces end where the log density has fallen by (j h)^2 / 2 from the mode, j = 1 .. 14 / h
    (down to 98, beyond which nothing counts at 30 digits); for a Gaussian that is every h
    standard deviations. `rule` adds cuts where the integrand itself turns (given in nuisance
    units) and puts Gauss-Legendre nodes on every piece."""

    def __init__(self, log_density, mode, lo, hi, value, inverse, h, points):
        self.log_density, self.value, self.inverse = log_density, value, inverse
        self.points = points
        self.top = log_density(mode)
        cuts = [mode]
        levels = [(j * h) ** 2 / 2 for j in range(1, int(round(14 / h)) + 1)]
        for direction, edge in ((1, hi), (-1, lo)):
            side, previous = [], mode
            for level in levels:
                target = self.top - level

                def f(y, target=target):
                    return log_density(y) - target

                if mp.isfinite(edge) and f(edge) >= 0:
                    side.append(edge)
                    break
                if mp.isfinite(edge):
                    far = edge
                else:
                    step = max(abs(previous - mode), mp.mpf(1))
                    far = previous + direction * step
                    while f(far) >= 0:
                        step *= 2
                        far = previous + direction * step
                if direction > 0:
                    previous = solve(f, previous, far, mp.mpf(10) ** -12)
                else:
                    previous = solve(lambda y: -f(y), far, previous, mp.mpf(10) ** -12)
                side.append(previous)
            cuts = cuts + side if direction > 0 else side[::-1] + cuts
        self.cuts = cuts
        self.plain = self.rule(())
        self.mass = sum(w for _, w in self.plain)

    def rule(self, turns):
        """[(nuisance, weight)]: the prior's pieces, each further cut at the turns (points of the
        integrand, in nuisance units, each with the step it asks for) that fall inside it when it
        is wider than that step."""
        if not hasattr(self, "spans"):
            self.spans = [(self.value(a), self.value(b)) for a, b in zip(self.cuts, self.cuts[1:])]
            self.piece_nodes = {}
        nodes = []
        for (a, b), (lo, hi) in zip(zip(self.cuts, self.cuts[1:]), self.spans):
            inside = sorted({self.inverse(t) for t, step in turns if lo < t < hi and hi - lo > step * 5 / 4})
            if not inside:
                if (a, b) not in self.piece_nodes:
                    self.piece_nodes[(a, b)] = self._nodes(a, b)
                nodes += self.piece_nodes[(a, b)]
                continue
            edges = [a] + inside + [b]
            for c, d in zip(edges, edges[1:]):
                nodes += self._nodes(c, d)
        floor = (self.mass if hasattr(self, "mass") else sum(w for _, w in nodes)) * mp.mpf(10) ** -36
        return [(v, w) for v, w in nodes if w > floor]

    def _nodes(self, a, b):
        xs, ws = legendre(self.points)
        half, mid = (b - a) / 2, (a + b) / 2
        out = []
        for x, w in zip(xs, ws):
            y = mid + half * x
            out.append((self.value(y), half * w * mp.exp(self.log_density(y) - self.top)))
        return out


_LEGENDRE = {}


def legendre(points):
    """Gauss-Legendre nodes and weights on [-1, 1] at the working precision."""
    key = (points, mp.mp.prec)
    if key not in _LEGENDRE:
        _LEGENDRE[key] = mp.gauss_quadrature(points, "legendre")
    return _LEGENDRE[key]


class Known:
    """A nuisance known exactly: one node."""

    def __init__(self, value, weight):
        self.plain = [(mp.mpf(value), mp.mpf(weight))]
        self.mass = self.plain[0][1]

    def rule(self, turns):
        return self.plain


def background_prior(counts, h, points):
    """A Gaussian truncated to bkg >= 0, or the Gamma(off + 1, tau) that a flat prior and the
    sideband count give."""
    if counts.bg == "known":
        return Known(counts.mpf("b"), 1)
    identity = lambda x: x
    if counts.bg == "gauss":
        b, sd = counts.mpf("b"), counts.mpf("b_sd")
        return Prior(lambda x: -((x - b) ** 2) / (2 * sd * sd), max(b, mp.mpf(0)), mp.mpf(0), mp.inf,
                     identity, identity, h, points)
    off, tau = mp.mpf(counts.int("off")), counts.mpf("tau")

    def log_density(x):
        if off == 0:
            return -tau * x
        return off * mp.log(x) - tau * x if x > 0 else mp.ninf

    return Prior(log_density, off / tau, mp.mpf(0), mp.inf, identity, identity, h, points)


def efficiency_prior(counts, h, points):
    """The efficiency prior with the 1/e of the signal integral folded into its density: a Gamma
    prior with the measured mean and deviation, integrated in y = ln e, where
    e^(shape - 1) e^(-rate e) de / e = exp((shape - 1) y - rate e^y) dy is smooth and log-concave;
    or Beta(k + 1, m - k + 1)."""
    if counts.ef == "known":
        eff = counts.mpf("eff")
        return Known(eff, 1 / eff)
    if counts.ef == "gauss":
        eff, sd = counts.mpf("eff"), counts.mpf("eff_sd")
        shape, rate = (eff / sd) ** 2, eff / sd**2
        if shape <= 1:
            raise ValueError("the posterior is improper unless eff > eff_sd")
        # Its double-exponential upper side asks for pieces half as wide.
        prior = Prior(lambda y: (shape - 1) * y - rate * mp.exp(y), mp.log((shape - 1) / rate),
                      mp.ninf, mp.inf, mp.exp, mp.log, h / 2, points)
        prior.shape = shape
        return prior
    k, m = mp.mpf(counts.int("eff_k")), mp.mpf(counts.int("eff_m"))
    if k == 0:
        raise ValueError("the posterior is improper when eff_k = 0")

    def log_density(e):
        out = mp.mpf(0)
        if k > 1:
            out += (k - 1) * mp.log(e) if e > 0 else mp.ninf
        if m > k:
            out += (m - k) * mp.log(1 - e) if e < 1 else mp.ninf
        return out

    mode = mp.mpf(1) / 2 if m == 1 else (k - 1) / (m - 1)
    identity = lambda e: e
    return Prior(log_density, mode, mp.mpf(0), mp.mpf(1), identity, identity, h, points)


def efficiency_spread(counts):
    """A typical efficiency and its prior deviation: where, and how broadly, the background
    integrand turns."""
    if counts.ef == "known":
        return counts.mpf("eff"), mp.mpf(0)
    if counts.ef == "gauss":
        return counts.mpf("eff"), counts.mpf("eff_sd")
    k, m = counts.int("eff_k"), counts.int("eff_m")
    mean = mp.mpf(k + 1) / (m + 2)
    return mean, mp.sqrt(mean * (1 - mean) / (m + 3))


def turns(n, centre, width, spacing):
    """Where Q(n + 1, mu) turns from 1 to 0, in mu, as (point, step) pairs: steps of spacing
    widths out to 6 widths each side of the centre (mu = n there), twice that out to 12, then
    for small n, whose e^-mu tail is still falling there, pieces 12, 24 and 48 long."""
    core = spacing * width
    out = [(centre + k * core, core) for k in range(-int(6 / spacing), int(6 / spacing) + 1)]
    for k in range(1, int(3 / spacing) + 1):
        out += [(centre + 6 * width + 2 * k * core, 2 * core), (centre - 6 * width - 2 * k * core, 2 * core)]
    edge = centre + 12 * width
    for step in (12, 24, 48):
        if step > 2 * core:
            edge += step
            out.append((edge, mp.mpf(step)))
    return out


class Posterior:
    """T(u) = E[Q(n + 1, e u + bk) / e] over the priors, and its slope.

    Q(n + 1, mu) falls from 1 to 0 over a few sqrt(n + 1) around mu = n, which may be far sharper
    than the priors: every rule is cut there as well. For each background node the efficiency
    rule is cut where e u + bk crosses that band; the background rule where its integrand turns,
    a band broadened by the efficiency's spread."""

    def __init__(self, counts, h=2, points=16, spacing=mp.mpf(1.5)):
        self.n = counts.n
        self.log_factorial = mp.loggamma(self.n + 1)
        self.sigma = mp.sqrt(self.n + 1)
        self.spacing = spacing
        self.bkg = background_prior(counts, h, points)
        self.eff = efficiency_prior(counts, h, points)
        self.e_typical, self.e_spread = efficiency_spread(counts)
        self.edge_low = self.edge_high = False
        if counts.ef == "gauss":
            self.edge_low = self.eff.shape < 4
        elif counts.ef == "binomial":
            self.edge_low = counts.int("eff_k") <= 2
            self.edge_high = counts.int("eff_m") - counts.int("eff_k") <= 1
        n = mp.mpf(self.n)
        e_mass = sum(w for _, w in self.eff.plain)
        self.at_zero = e_mass * sum(w * self.upper_gamma(x) for x, w in
                                    self.bkg.rule(turns(n, n, self.sigma, spacing)))

    def upper_gamma(self, mu):
        return mp.gammainc(self.n + 1, mu, regularized=True)

    def pmf(self, mu):
        if mu == 0:
            return mp.mpf(1 if self.n == 0 else 0)
        return mp.exp(self.n * mp.log(mu) - mu - self.log_factorial)

    def tail(self, u):
        """(T(u), T'(u))."""
        n = mp.mpf(self.n)
        width = mp.sqrt(self.sigma**2 + (u * self.e_spread) ** 2)
        value = slope = mp.mpf(0)
        # The background integrand turns where e u + bk = n for typical e, a band as broad as the
        # efficiency's spread makes it; and, as sharply as Q itself, where e sits at an edge of
        # its range that the prior (1/e folded in) reaches with a density growing slower than the
        # edge distance squared: e -> 0 for a Gamma shape below 4 or eff_k <= 2, e -> 1 for
        # eff_m - eff_k <= 1.
        bands = turns(n, n - self.e_typical * u, width, self.spacing)
        if self.edge_low:
            bands += turns(n, n, self.sigma, self.spacing)
        if self.edge_high:
            bands += turns(n, n - u, self.sigma, self.spacing)
        for x, wb in self.bkg.rule(bands):
            if u > 0:
                bands = turns(n, n, self.sigma, self.spacing)
                cuts = [((mu - x) / u, step / u) for mu, step in bands]
                if hasattr(self.eff, "shape"):
                    # In ln e, below the band, 1 - Q(n + 1, e u + x) and the prior together fall
                    # off like e^((shape + n) ln e): pieces no wider than Gauss-Legendre resolves
                    # at what that share still weighs, ever wider as it fades.
                    low = max(n - 12 * self.sigma, x) + bands[1][0] - bands[0][0]
                    first, rate = (low - x) / u, self.eff.shape + n
                    cuts += [(first * mp.exp(-c / rate), mp.mpf(0)) for c in (8, 17, 27, 38, 51, 66, 84)]
                enodes = self.eff.rule(cuts)
            else:
                enodes = self.eff.plain
            for e, we in enodes:
                mu = e * u + x
                value += wb * we * self.upper_gamma(mu)
                slope -= wb * we * e * self.pmf(mu)
        return value, slope


def bayes_upper(counts, cl, h=2, points=16, dps=30, spacing=mp.mpf(1.5)):
    """The u with P(s <= u | n) = cl: solved on a coarse rule first, then finished by Newton steps
    on the fine one from there (the two differ by ~1e-9 or less, the bracket by far more)."""
    with mp.workdps(dps):
        coarse = _bayes_solve(counts, cl, mp.mpf(3), 8, mp.mpf(3), mp.mpf(10) ** -12)
        return _bayes_solve(counts, cl, h, points, spacing, mp.mpf(10) ** -(dps - 10), start=coarse)


def _bayes_solve(counts, cl, h, points, spacing, rtol, start=None):
    cl = mp.mpf(cl)
    post = Posterior(counts, h, points, spacing)
    target = (1 - cl) * post.at_zero

    def g(u):
        value, slope = post.tail(u)
        return value - target, slope

    if start is not None:
        lo, hi = start / 2, start * 2
        u = solve(g, lo, hi, rtol, glo=mp.inf, ghi=mp.ninf, newton=True, start=start)
        assert lo < u < hi, (counts, u)
        return u
    # A first guess: the limit with the nuisances at typical values.
    x0 = sum(x * w for x, w in post.bkg.plain) / post.bkg.mass
    lo, hi = mp.mpf(0), classic_upper(counts.n, cl, x0, mp.mpf(10) ** -6) / post.e_typical
    ghi = g(hi)[0]
    while ghi > 0:
        lo, hi = hi, 2 * hi
        ghi = g(hi)[0]
    glo = g(lo)[0] if lo else cl * post.at_zero
    return solve(g, lo, hi, rtol, glo=glo, ghi=ghi, newton=True)


def classic_upper(n, cl, b, rtol):
    """The flat-prior limit with everything known, from explicit Poisson sums:
    sum_{k<=n} Pois(k | u + b) / sum_{k<=n} Pois(k | b) = 1 - cl."""
    cl, b = mp.mpf(cl), mp.mpf(b)

    def cdf(mu):
        term, total = mp.exp(-mu), mp.mpf(0)
        for k in range(n + 1):
            total += term
            term = term * mu / (k + 1)
        return total

    base = cdf(b)

    def g(u):
        return cdf(u + b) / base - (1 - cl)

    hi = mp.mpf(n + 2)
    while g(hi) > 0:
        hi *= 2
    return solve(g, mp.mpf(0), hi, rtol, glo=cl)


# ---------------------------------------------------------------------------------------------
# A second look at the profile ends: every maximum by golden sections on the value alone


def _golden_concave(f, lo, scale, top=None):
    """The maximum of a concave f on [lo, top] (top = inf allowed) by golden sections."""
    if top is None:
        hi = max(2 * lo, scale)
        while f(2 * hi) > f(hi):
            hi *= 2
        top = 2 * hi
    # 120 sections narrow the bracket to 1e-25 of itself, where the values themselves stop
    # telling points apart; the maximum's value is then good to ~1e-50.
    return golden_max(f, lo, top, 120)[0]


def profile_by_golden(pr, s):
    """The profile at s >= 0 with no derivative anywhere: golden sections inside golden sections."""

    def over_bkg(t):
        if pr.bg == "known":
            return pr.count_term(t + pr.b)
        return _golden_concave(lambda x: pr.count_term(t + x) + pr.bkg_term(x), mp.mpf(0), pr.bkg_scale)

    if pr.ef == "known":
        return over_bkg(pr.eff * s)

    def f(e):
        return over_bkg(e * s) + pr.eff_term(e)

    if pr.ef == "binomial":
        return _golden_concave(f, mp.mpf(0), None, mp.mpf(1))
    return _golden_concave(f, mp.mpf(0), pr.eff + pr.eff_sd)


def end_residuals(counts, cl, bounded, lower, upper, s_fit):
    """How far each finite end moves when lambda is rebuilt from golden-section maxima: the gap
    lambda - q divided by lambda's slope, relative to the end."""
    pr = Profile(counts)
    q = chi2_quantile(cl)
    if bounded and mp.isfinite(s_fit):
        best = profile_by_golden(pr, s_fit)
    else:
        best = pr.saturated()
    out = []
    for end in (lower, upper):
        if not mp.isfinite(end) or end == 0:
            continue
        v, x, e = pr.at(end)
        gap = 2 * (best - profile_by_golden(pr, end)) - q
        out.append(abs(gap / (-2 * pr.slope(end, x, e)) / end))
    return max(out) if out else mp.mpf(0)


# ---------------------------------------------------------------------------------------------
# Cases

PUBLISHED = [
    # counts, cl, bounded, published lower (None: not given), published upper
    (Counts(10, "sideband", "gauss", off=3, tau="2.5", eff="0.9", eff_sd="0.05"), "0.95", 1, "3.88417", "18.45826"),
    (Counts(10, "gauss", "gauss", b="5", b_sd="0.5", eff="0.9", eff_sd="0.05"), "0.99", 1, "0", "17.50037"),
    (Counts(1, "sideband", "known", off=7, tau="5", eff="0.25"), "0.68", 0, "0", "4.088043"),
    (Counts(1, "sideband", "known", off=7, tau="5", eff="0.25"), "0.68", 1, None, "4.46592"),
    (Counts(25, "known", "binomial", b="10", eff_k=500, eff_m=750), "0.90", 1, "11.4655", "36.30320"),
    (Counts(15, "known", "gauss", b="10", eff="0.77", eff_sd="0.15"), "0.95", 1, "0", "20.17455"),
    (Counts(1, "gauss", "known", b="0", b_sd="1", eff="0.65"), "0.80", 1, None, "4.42836"),
    (Counts(5, "sideband", "binomial", off=10, tau="2.5", eff_k=50, eff_m=100), "0.90", 1, None, "12.1019"),
    (Counts(5, "sideband", "known", off=1, tau="1", eff="1"), "0.99730020393674", 1, None, "14.222831"),
    (Counts(10, "sideband", "known", off=5, tau="3.3333333333333335", eff="1"), "0.99730020393674", 1,
     "1.1183813", "21.309229"),
]

COMBINATIONS = [(bg, ef) for bg in ("known", "gauss", "sideband") for ef in ("known", "gauss", "binomial")]


def _digits(x, d):
    """x rounded to d significant digits, as text."""
    return repr(float(f"{x:.{d - 1}e}"))


def _count(rng, large):
    if large:
        return int(10 ** rng.uniform(2, 4))
    return int(10 ** rng.uniform(0, 2.005)) - 1


def _background(rng, bg, n, low, weak=False):
    if low:
        level = n + rng.uniform(1, 3) * (n + 1) ** 0.5 + rng.uniform(0.5, 4)
    elif weak:
        level = n * rng.uniform(0, 0.7) + rng.uniform(0, 1)
    else:
        level = n * rng.uniform(0, 1.2) + rng.uniform(0, 3)
    if bg == "known":
        return {"b": "0.0" if rng.random() < 0.05 else _digits(level, 3)}
    if bg == "gauss":
        b = 0.0 if rng.random() < 0.07 else float(_digits(level, 3))
        return {"b": repr(b), "b_sd": _digits(b * rng.uniform(0.03, 0.6) + rng.uniform(0.05, 1), 2)}
    tau = float(_digits(10 ** rng.uniform(-0.7, 1.3), 2))
    off = 0 if rng.random() < 0.06 else min(10**4, int(round(level * tau * rng.uniform(0.7, 1.3))))
    return {"off": off, "tau": repr(tau)}


def _efficiency(rng, ef, weak, bayes=False):
    if ef == "known":
        return {"eff": _digits(rng.uniform(1, 3) if rng.random() < 0.1 else rng.uniform(0.05, 1), 3)}
    if ef == "gauss":
        eff = float(_digits(rng.uniform(0.1, 1.5), 3))
        if bayes:
            ratio = rng.uniform(0.02, 0.8)
        else:
            ratio = rng.uniform(0.4, 1.5) if weak else 10 ** rng.uniform(-2, -0.5)
        return {"eff": repr(eff), "eff_sd": _digits(eff * ratio, 2)}
    if weak and not bayes:
        m = int(10 ** rng.uniform(0, 3))
        return {"eff_k": 0 if rng.random() < 0.8 else 1, "eff_m": max(m, 1)}
    m = int(10 ** rng.uniform(0, 4)) if rng.random() < 0.8 else int(10 ** rng.uniform(3, 4))
    return {"eff_k": rng.randint(1, m), "eff_m": m}


def _cl(rng):
    if rng.random() < 0.35:
        return rng.choice(["0.68", "0.9", "0.95", "0.99"])
    return _digits(rng.uniform(0.5, 0.999), 3)


def random_profile_cases(rng, count):
    out = []
    for i in range(count):
        bg, ef = COMBINATIONS[i % len(COMBINATIONS)]
        regime = rng.choices(["ordinary", "low", "weak"], [0.65, 0.12, 0.23])[0]
        n = _count(rng, rng.random() < 0.08)
        values = _background(rng, bg, n, regime == "low", regime == "weak")
        values.update(_efficiency(rng, ef, regime == "weak"))
        bounded = int(rng.random() < (0.3 if regime == "low" else 0.5))
        out.append((Counts(n, bg, ef, **values), _cl(rng), bounded))
    return out


def random_bayes_cases(rng, count):
    out = []
    for i in range(count):
        bg, ef = COMBINATIONS[i % len(COMBINATIONS)]
        n = int(10 ** rng.uniform(2, 3)) if rng.random() < 0.12 else _count(rng, False)
        values = _background(rng, bg, n, rng.random() < 0.2)
        values.update(_efficiency(rng, ef, False, bayes=True))
        out.append((Counts(n, bg, ef, **values), _cl(rng)))
    return out


# ---------------------------------------------------------------------------------------------
# Commands

PROFILE_SEED = 20261214
BAYES_SEED = 20261215
PROFILE_HEADER = "bg b b_sd off tau ef eff eff_sd eff_k eff_m cl n bounded lower upper".split()
BAYES_HEADER = "bg b b_sd off tau ef eff eff_sd eff_k eff_m cl n upper".split()


def fmt(x):
    if mp.isnan(x):
        return "nan"
    if mp.isinf(x):
        return "inf"
    return "0" if x == 0 else mp.nstr(x, 20, strip_zeros=False)


def _profile_job(job):
    counts, cl, bounded = job
    start = time.time()
    try:
        lower, upper, notes = profile_interval(counts, cl, bounded)
    except Ambiguous as why:
        return job, None, str(why), 0, time.time() - start
    moved = end_residuals(counts, cl, bounded, lower, upper, notes["s_fit"])
    assert moved < mp.mpf(10) ** -20, (counts, cl, bounded, moved)
    return job, (lower, upper), notes, moved, time.time() - start


def _bayes_job(job):
    counts, cl = job
    start = time.time()
    upper = bayes_upper(counts, cl)
    check = None
    if counts.bg == "known" and counts.ef == "known":
        with mp.workdps(40):
            check = classic_upper(counts.n, cl, counts.mpf("b"), mp.mpf(10) ** -30) / counts.mpf("eff")
            check = abs(check - upper) / upper
    return job, upper, check, time.time() - start


def _job(item):
    kind, job = item
    return kind, (_profile_job if kind == "profile" else _bayes_job)(job)


def _expected_cost(item):
    """A rough order for the queue, longest first, so that neither worker idles at the end."""
    kind, job = item
    counts = job[0]
    both = counts.bg != "known" and counts.ef != "known"
    if kind == "bayes":
        return (3 if both else 0) + counts.n / 300
    return 1 + (counts.ef != "known") + (counts.bg != "known") / 2


def generate(profile_count=150, bayes_count=60):
    began = time.time()
    rng = random.Random(PROFILE_SEED)
    profile_jobs = [(c, cl, b) for c, cl, b, _, _ in PUBLISHED] + random_profile_cases(rng, profile_count)
    rng = random.Random(BAYES_SEED)
    bayes_jobs = [(Counts(5, "known", "known", b="2.5", eff="1"), "0.9"),
                  (Counts(0, "known", "known", b="0.0", eff="1"), "0.95")] + random_bayes_cases(rng, bayes_count)
    items = [("profile", j) for j in profile_jobs] + [("bayes", j) for j in bayes_jobs]
    order = sorted(range(len(items)), key=lambda i: -_expected_cost(items[i]))
    done = {}
    with Pool(2) as pool:
        for i, (kind, result) in zip(order, pool.imap(_job, [items[i] for i in order], chunksize=1)):
            done[i] = result
    profile_results = [done[i] for i in range(len(profile_jobs))]
    bayes_results = [done[len(profile_jobs) + i] for i in range(len(bayes_jobs))]

    rows, worst_moved, skipped, kinds = [], mp.mpf(0), 0, {"inf": 0, "nan": 0}
    slowest = sorted(profile_results, key=lambda r: -r[4])[:3]
    print("slowest profile cases:", "; ".join(f"{r[0][0]} cl={r[0][1]} {r[4]:.0f} s" for r in slowest))
    for (counts, cl, bounded), ends, notes, moved, took in profile_results:
        if ends is None:
            skipped += 1
            print(f"skipped (too near a threshold): {counts} cl={cl}: {notes}")
            continue
        worst_moved = max(worst_moved, moved)
        kinds["inf"] += mp.isinf(ends[1])
        kinds["nan"] += mp.isnan(ends[1])
        rows.append(counts.columns() + [cl, str(counts.n), str(bounded)] + [fmt(v) for v in ends])
    with open("profile_cases.tsv", "w") as out:
        out.write("\t".join(PROFILE_HEADER) + "\n")
        out.writelines("\t".join(r) + "\n" for r in rows)
    print(f"profile: {len(rows)} rows ({kinds['inf']} with +inf uppers, {kinds['nan']} empty), "
          f"{skipped} skipped; golden-section maxima move an end by at most "
          f"{mp.nstr(worst_moved, 3)} of itself; {sum(r[4] for r in profile_results):.0f} s of work")

    slowest = sorted(bayes_results, key=lambda r: -r[3])[:3]
    print("slowest Bayesian cases:", "; ".join(f"{r[0][0]} cl={r[0][1]} {r[3]:.0f} s" for r in slowest))
    rows, classic = [], mp.mpf(0)
    for (counts, cl), upper, check, took in bayes_results:
        if check is not None:
            classic = max(classic, check)
            assert check < mp.mpf(10) ** -19, (counts, cl, check)
        rows.append(counts.columns() + [cl, str(counts.n), fmt(upper)])
    with open("bayes_cases.tsv", "w") as out:
        out.write("\t".join(BAYES_HEADER) + "\n")
        out.writelines("\t".join(r) + "\n" for r in rows)
    print(f"bayes: {len(rows)} rows; known-known against Poisson sums: worst {mp.nstr(classic, 3)}; "
          f"{sum(r[3] for r in bayes_results):.0f} s of work")
    print(f"total {time.time() - began:.0f} s")


def published():
    bad = 0
    for counts, cl, bounded, want_lower, want_upper in PUBLISHED:
        lower, upper, _ = profile_interval(counts, cl, bounded)
        line = []
        for name, got, want in (("lower", lower, want_lower), ("upper", upper, want_upper)):
            if want is None:
                line.append(f"{name} {mp.nstr(got, 12)} (not published)")
                continue
            places = len(want.split(".")[1]) if "." in want else 0
            ok = abs(got - mp.mpf(want)) <= mp.mpf(10) ** -places / 2 * (1 + mp.mpf(10) ** -6)
            bad += not ok
            line.append(f"{name} {mp.nstr(got, 12)} vs {want} {'ok' if ok else 'DIFFERS'}")
        print(f"{counts} cl={cl} bounded={bounded}: " + "; ".join(line))
    return 1 if bad else 0


def read_cases(path):
    """The rows of a table as (counts, cl, bounded or None, ends)."""
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            values = {k: row[k] for k in Counts.FIELDS[1:] if k not in ("ef",) and row[k] != "-"}
            for k in ("off", "eff_k", "eff_m"):
                if k in values:
                    values[k] = int(values[k])
            counts = Counts(int(row["n"]), row["bg"], row["ef"], **values)
            bounded = int(row["bounded"]) if "bounded" in row else None
            ends = [mp.mpf(row[k]) for k in ("lower", "upper") if k in row]
            yield counts, row["cl"], bounded, ends


def _relative(a, b):
    if mp.isnan(a) and mp.isnan(b) or a == b:
        return mp.mpf(0)
    return abs(a - b) / abs(b)


def _profile_finer(job):
    """One profile case again at 70 digits with every tolerance tightened."""
    global NUISANCE_RTOL, END_RTOL
    counts, cl, bounded, ends = job
    mp.mp.dps = 70
    NUISANCE_RTOL, END_RTOL = mp.mpf(10) ** -62, mp.mpf(10) ** -45
    lower, upper, _ = profile_interval(counts, cl, bounded)
    return max(_relative(lower, ends[0]), _relative(upper, ends[1]))


def _prior_integral(counts, f, u=0):
    """E[f(bk, e) / e] over the priors (unnormalised), by mpmath.quad in the nuisances themselves:
    tanh-sinh with its own error control, an integration independent of the rules. The ranges are
    split around each prior's peak and where Q(n + 1, e u + bk) turns (mu = n + k sqrt(n + 1))."""
    n = counts.n
    sigma = mp.sqrt(n + 1)
    e_typical, e_spread = efficiency_spread(counts)

    def pieces(peak, sd, lo, hi, centre=None, width=None):
        cuts = {lo, hi}
        for k in (-12, -6, -3, -1, 0, 1, 3, 6, 12, 24):
            cuts.add(peak + k * sd)
            if centre is not None:
                cuts.add(centre + k * width)
        return sorted(c for c in cuts if lo <= c <= hi)

    if counts.bg == "known":
        b = counts.mpf("b")
        bkg_typical, bkg_spread = b, mp.mpf(0)

        def over_bkg(g, e):
            return g(b)
    elif counts.bg == "gauss":
        b, b_sd = counts.mpf("b"), counts.mpf("b_sd")
        bkg_typical, bkg_spread = b, b_sd

        def over_bkg(g, e):
            cuts = pieces(b, b_sd, mp.mpf(0), mp.inf, n - e * u, sigma)
            return mp.quad(lambda x: mp.exp(-((x - b) ** 2) / (2 * b_sd * b_sd)) * g(x), cuts)
    else:
        off, tau = counts.int("off"), counts.mpf("tau")
        bkg_typical, bkg_spread = (off + 1) / tau, mp.sqrt(off + 1) / tau
        bkg_top = off * mp.log(off / tau) - off if off else 0

        def over_bkg(g, e):
            cuts = pieces(off / tau, mp.sqrt(off + 1) / tau, mp.mpf(0), mp.inf, n - e * u, sigma)

            def density(x):
                if x == 0:
                    return mp.mpf(off == 0)
                return mp.exp(off * mp.log(x) - tau * x - bkg_top)

            return mp.quad(lambda x: density(x) * g(x), cuts)

    if counts.ef == "known":
        eff = counts.mpf("eff")
        return over_bkg(lambda x: f(x, eff), eff) / eff
    centre = width = None
    if u > 0:
        centre, width = (n - bkg_typical) / u, mp.sqrt(sigma**2 + bkg_spread**2) / u
    if counts.ef == "gauss":
        eff, sd = counts.mpf("eff"), counts.mpf("eff_sd")
        shape, rate = (eff / sd) ** 2, eff / sd**2
        mode = (shape - 1) / rate
        top = (shape - 2) * mp.log(mode) - rate * mode

        def weight(e):
            return mp.exp((shape - 2) * mp.log(e) - rate * e - top)

        cuts = pieces(mode, sd, mp.mpf(0), mp.inf, centre, width)
    else:
        k, m = counts.int("eff_k"), counts.int("eff_m")
        log_weight = efficiency_prior(counts, 2, 4).log_density
        # mpmath.quad's error control is absolute: the weight peaks at 1.
        top = log_weight(mp.mpf(1) / 2 if m == 1 else mp.mpf(k - 1) / (m - 1))

        def weight(e):
            return mp.exp(log_weight(e) - top)

        cuts = pieces(e_typical, e_spread + mp.mpf(1) / (m + 2), mp.mpf(0), mp.mpf(1), centre, width)
    return mp.quad(lambda e: weight(e) * over_bkg(lambda x: f(x, e), e), cuts)


def _bayes_by_quad(job):
    """How far the upper limit moves when the posterior tail is integrated by mpmath.quad."""
    counts, cl, _, ends = job
    u = ends[0]
    dps = 30 if counts.bg == "known" or counts.ef == "known" else 20
    with mp.workdps(dps):
        a = counts.n + 1
        tail = _prior_integral(counts, lambda x, e: mp.gammainc(a, e * u + x, regularized=True), u)
        whole = _prior_integral(counts, lambda x, e: mp.gammainc(a, x, regularized=True))
        post = Posterior(counts)
        slope = post.tail(u)[1] / post.at_zero
        return abs((tail / whole - (1 - mp.mpf(cl))) / slope / u)


def _bayes_finer(job):
    """How far the upper limit moves on rules with pieces half as wide and 24 nodes each, at 40
    digits: the tail at the tabled u, its gap to 1 - cl turned into a shift of u."""
    counts, cl, _, ends = job
    with mp.workdps(40):
        post = Posterior(counts, h=1, points=24, spacing=mp.mpf(0.75))
        value, slope = post.tail(ends[0])
        return abs((value / post.at_zero - (1 - mp.mpf(cl))) / (slope / post.at_zero) / ends[0])


def check():
    """Precision evidence for the committed tables."""
    began = time.time()
    profile = list(read_cases("profile_cases.tsv"))
    bayes = list(read_cases("bayes_cases.tsv"))
    with Pool(2) as pool:
        subset = profile[: len(PUBLISHED)] + profile[len(PUBLISHED)::6]
        moved = pool.map(_profile_finer, subset, chunksize=1)
        print(f"profile, {len(subset)} rows again at 70 digits with tolerances 1e-62 / 1e-45: "
              f"largest relative change {mp.nstr(max(moved), 3)} ({time.time() - began:.0f} s)")

        one = [j for j in bayes if j[0].bg == "known" or j[0].ef == "known"]
        two = [j for j in bayes if j not in one]
        moved = pool.map(_bayes_by_quad, one, chunksize=1)
        print(f"bayes, {len(one)} rows with at most one uncertain nuisance, by mpmath.quad at 30 "
              f"digits: largest relative move {mp.nstr(max(moved), 3)} ({time.time() - began:.0f} s)")
        moved = pool.map(_bayes_finer, one, chunksize=1)
        print(f"bayes, the same rows on finer rules at 40 digits: largest relative move "
              f"{mp.nstr(max(moved), 3)} ({time.time() - began:.0f} s)")
        # Rows with n in the hundreds take minutes each on the finer rules: left out here.
        some = [j for j in two if j[0].n <= 100][::3]
        moved = pool.map(_bayes_finer, some, chunksize=1)
        print(f"bayes, {len(some)} of the {len(two)} rows with both uncertain on finer rules at 40 "
              f"digits: largest relative move {mp.nstr(max(moved), 3)} ({time.time() - began:.0f} s)")
        some = two[::9]
        moved = pool.map(_bayes_by_quad, some, chunksize=1)
        print(f"bayes, {len(some)} rows with both uncertain by nested mpmath.quad at 20 digits: "
              f"largest relative move {mp.nstr(max(moved), 3)} ({time.time() - began:.0f} s)")

    with mp.workdps(40):
        worst = mp.mpf(0)
        for n in (0, 7, 100, 1000):
            for x in (n / 3 + 1, n + 0.5, 2 * n + 5):
                x = mp.mpf(x)
                term, total = mp.exp(-x), mp.mpf(0)
                for k in range(n + 1):
                    total += term
                    term = term * x / (k + 1)
                worst = max(worst, _relative(mp.gammainc(n + 1, x, regularized=True), total))
        print(f"Q(n + 1, x) against the Poisson sum, n up to 1000: largest relative difference "
              f"{mp.nstr(worst, 3)}")

    # The identity behind T(u): integrate the posterior density over s directly for two rows.
    with mp.workdps(20):
        picks = [j for j in bayes if j[0].bg == "known" and j[0].ef != "known" and j[0].n > 0][:1]
        picks += [j for j in bayes if j[0].bg != "known" and j[0].ef == "known" and j[0].n > 0][:1]
        for counts, cl, _, ends in picks:
            n = counts.n
            u = ends[0]

            def density(s):
                return _prior_integral(counts, lambda x, e: e * mp.exp(
                    n * mp.log(e * s + x) - e * s - x - mp.loggamma(n + 1)), s)

            inside = mp.quad(density, [0, u / 2, u])
            beyond = mp.quad(density, [u, 2 * u, 4 * u, mp.inf])
            print(f"{counts} cl={cl}: P(s <= u) from the density over s differs from cl by "
                  f"{mp.nstr(inside / (inside + beyond) - mp.mpf(cl), 3)}")
    print(f"check took {time.time() - began:.0f} s")
    return 0


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "generate":
        generate()
    elif command == "published":
        return published()
    elif command == "check":
        return check()
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
