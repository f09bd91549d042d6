// The unified interval for a Poisson count n over a known background b.
//
// The construction. For a signal s >= 0 (mean x = s + b) the acceptance set holds the counts m
// of largest R(m, s) = P(m | x) / P(m | max(0, m - b) + b) until their probability reaches cl;
// n is accepted at s when the counts ranked strictly above it weigh less than cl. With
// c_m = m log mu_m - mu_m, mu_m = max(b, m) (0 log 0 = 0),
//   log R(m, s) = m log x - x - c_m,
// and c is convex in m (linear below b, m log m - m above, their tangents agreeing at b). So
// log R is concave in m, and the counts ranked above n form an interval on one side of n. Two
// counts m != n swap order exactly once, at log x = t_m = (c_m - c_n) / (m - n), and t_m
// (a chord slope of a convex function) does not decrease with m. So, as x grows:
//   left pieces, l = 0 .. n - 1:  t_{l-1} <= log x < t_l, counts above n: [l, n - 1],
//                                 S = P(l <= N <= n - 1), S' = P(l - 1 | x) - P(n - 1 | x);
//   the empty piece:              t_{n-1} <= log x <= t_{n+1}, nothing above n, S = 0;
//   right pieces, h = n + 1 ..:   t_h < log x <= t_{h+1}, counts above n: [n + 1, h],
//                                 S = P(n < N <= h), S' = P(n | x) - P(h | x).
// Pieces are indexed j = 0, 1, ... in that order (j = l, j = n the empty one, j = h). Inside a
// piece S' changes sign once, from + to -, at a closed-form x (P(n | x) = P(h | x) gives
// x^(h - n) = h! / n!), so S rises then falls: {S < cl} in a piece is found from the two ends
// and at most one root on the rising or falling side. S is formed as
// cl - S = (1 - cl) - P(N <= n) - P(N > h) (and the like on the left): two small terms of
// poisson.hpp, no term sums and no cancellation against 1. Counts up to b all tie at s = 0
// (t_m = log b whenever both m and n are below b): those pieces have no width above s = 0 and
// the first piece that does is j0 = 0 for n > b and max(n, floor(b)) for n <= b. Ties of R at
// s > 0 are single points and change neither end. At b = 0, c_m = m log m - m is strictly convex
// and the pieces start at x = 0.
//
// The lower end is inf{s : n accepted}, found in the first piece with an accepted point (0 when
// that is the first piece at s = 0); the upper end sup{s : n accepted}, in the last such piece:
// either the piece's right end (where the next count joins) or the root on its rising side.
// Finding those pieces without visiting each (there are n left pieces): a block of pieces
// j1..j2 on one side, x in [xl, xh], has S >= P(n < N <= j1 | xh) - P(N <= n | xl) (right) or
// S >= P(N <= n - 1 | xh) - P(N <= j2 - 1 | xl) (left), as the CDFs fall with x and the block's
// sets contain those of its first (last) piece; a block whose bound reaches cl has no accepted
// point and is skipped whole, else it is halved (the half nearer the wanted end first). The
// right pieces never end: beyond x = M none accepts, with M from Chernoff's bounds. For x above
// nb = max(n, b) the count h(x) = ceil(2x - nb) - 1 is ranked above n (e^{t_m} is a weighted
// geometric mean of b and the identric mean of max(n, b) and m, below (nb + m) / 2), so
//   1 - S <= P(N <= nb) + P(N >= 2x - nb) <= 2 exp(-x phi(1 - nb / x)),
// phi(y) = (1 + y) log(1 + y) - y, whose exponent g(x) = x phi(1 - nb / x) increases with x
// (g' = 2 log(2 - r) + r - 1 > 0 for r = nb / x < 1). Bernstein's phi(y) >= y^2 / (2 + 2y / 3)
// turns g(M) >= T = log(2 / (1 - cl)) into M = nb + 4T/3 + sqrt(16T^2/9 + 2 nb T).
//
// The tables' convention. The upper end U(b) = sup over b' >= b of the raw one. In the mean x,
// S of a piece depends on its counts alone; b' moves only the piece boundaries. For b' <= n none
// of the right pieces' boundaries depends on b', so the raw end is x* - b', falling. For b' > n,
// e^{t_{h+1}(b')} rises with b' (d t / d b' = (1 - n / b') / (h + 1 - n)) while
// e^{t_{h+1}(b')} - b' falls (checked by the tests over the documented ranges). So every
// branch of the raw end falls with b', and it rises only where a right piece h newly reaches the
// falling-side root r2_h of S_h = cl (beyond which S_h < cl again): at the b'_h with
// e^{t_{h+1}(b'_h)} = r2_h a narrow piece of accepted s appears near r2_h - b'_h. Hence
//   U(b) = max(raw end at b, sup over h with b'_h > max(b, n) of r2_h - b'_h),
// a least upper bound that need not be attained. The events lie beyond max(b, n) from some
// piece h* on (b'_h grows with h), and their values fall with h from there toward the large-b
// limit of the upper end: the supremum is the value of h*'s event. h* is found by galloping and
// halving over h (a few events, where a scan from max(n + 1, b) takes some sqrt(b)), and the
// events after it are followed while their values rise, as a guard. Both orders are tested,
// not proven: over 4,400 seeded (cl, n, b) with n, b to 1e4 this search gives the same bits as
// a scan of every event from max(n + 1, b) until 16 in a row fall short, 8 sqrt(b') beyond
// (the code before it), and the tables' end is tested against the raw end scanned over b'. At n =
// 0, cl = 0.9, b = 2 the published 1.26 is the raw end on a grid; the exact value is 1.2651, from
// the piece h = 3 appearing at b' = 2.3240.
//
// Error bound. Every evaluation of S - cl is (1 - cl) (exact for cl >= 1/2) less two tail
// probabilities, each below 1 and from poisson.hpp within its relative bound eps_P; so it is
// within about 2 eps_P + 2^-53 of the truth in absolute terms. A root x of S - cl moves by that
// over |S'| there, and the Newton iteration stops at 2^-50 relative. The
// boundaries e^{t_m} come from c_m - c_n formed as (m - n)(log m - 1) + n log1p((m - n) / n)
// (and its cases around b), a few units relative in t, so within about 5e-16 t x in x (2e-11
// at x = 1e4). For n, b <= 1e4 and |S'| >= 1e-6 at the root the ends are within 1e-10 absolute,
// plus the rounding of s = x - b; at a near-tangency of S with cl (|S'| tiny at the root) the
// end itself is ill-conditioned and the error grows to the square root of the evaluation's.
// The tests compare with an independent mpmath construction on random (n, b, cl).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/methods/count_domain.hpp"
#include "core/methods/limits.hpp"
#include "core/methods/poisson.hpp"
#include "core/methods/poisson_unified.hpp"
#include "core/methods/root.hpp"

namespace uplimit {
namespace {

using Count = std::int64_t;

double as_double(Count k) { return static_cast<double>(k); }

// F(x) = x log x - x, F(0) = 0.
double entropy_term(double x) { return x == 0.0 ? 0.0 : x * std::log(x) - x; }

// F(m) - F(k) for m > k >= 0, without the cancellation of the difference.
double entropy_difference(double m, double k) {
  if (k == 0.0) return entropy_term(m);
  return (m - k) * (std::log(m) - 1.0) + k * std::log1p((m - k) / k);
}

// The count n's ordering against the others at background b: the crossing points t_m.
class Ordering {
 public:
  Ordering(Count n, double b) : n_(n), b_(b), log_b_(b > 0.0 ? std::log(b) : 0.0) {}

  // log b (0 at b = 0, where every crossing lies above it).
  double log_b() const { return b_ > 0.0 ? log_b_ : -std::numeric_limits<double>::infinity(); }

  // (c_m - c_k) / (m - k) for m > k >= 0.
  double chord(Count m, Count k) const {
    const double md = as_double(m);
    const double kd = as_double(k);
    if (md <= b_) return log_b_;  // both on the straight part of c
    double d;
    if (kd >= b_) {
      d = entropy_difference(md, kd);
    } else {
      d = entropy_difference(md, b_) + (b_ > 0.0 ? (b_ - kd) * log_b_ : 0.0);
    }
    return d / (md - kd);
  }

  // t_m: log x where count m swaps order with n (m != n); -infinity for m < 0.
  double crossing(Count m) const {
    if (m < 0) return -std::numeric_limits<double>::infinity();
    return m > n_ ? chord(m, n_) : chord(n_, m);
  }

  // Piece j's range of log x, before clipping at x = b.
  double log_lower(Count j) const { return crossing(j <= n_ ? j - 1 : j); }
  double log_upper(Count j) const { return crossing(j < n_ ? j : j + 1); }

 private:
  Count n_;
  double b_;
  double log_b_;
};

struct Context {
  double cl;
  double alpha;  // 1 - cl
  Count n;
  double b;
  Ordering order;

  // S(x) - cl in piece j (negative where n is accepted) and its slope in x.
  // Each of the two counts' tails comes with its probability from one evaluation.
  Evaluation margin(Count j, double x) const {
    if (j == n) return {-cl, 0.0};
    if (j > n) {
      const detail::GammaTails at_n = detail::gamma_tails(n, x);
      const detail::GammaTails at_j = detail::gamma_tails(j, x);
      return {alpha - at_n.q - at_j.p, std::exp(at_n.log_pmf) - std::exp(at_j.log_pmf)};
    }
    const detail::GammaTails at_n = detail::gamma_tails(n - 1, x);
    double below = 0.0;
    double below_pmf = 0.0;
    if (j > 0) {
      const detail::GammaTails at_j = detail::gamma_tails(j - 1, x);
      below = at_j.q;
      below_pmf = std::exp(at_j.log_pmf);
    }
    return {alpha - at_n.p - below, below_pmf - std::exp(at_n.log_pmf)};
  }

  // Clipped at x = b, exactly where the piece starts at the tie of s = 0.
  double lower_x(Count j) const {
    const double t = order.log_lower(j);
    return t <= order.log_b() ? b : std::max(b, std::exp(t));
  }
  double upper_x(Count j) const { return std::exp(order.log_upper(j)); }

  // Where S peaks inside piece j (0 where it only falls): P(n | x) = P(h | x) on the right,
  // P(l - 1 | x) = P(n - 1 | x) on the left.
  double peak(Count j) const {
    if (j > n) {
      return std::exp((std::lgamma(as_double(j) + 1.0) - std::lgamma(as_double(n) + 1.0)) /
                      as_double(j - n));
    }
    if (j == 0 || j == n) return 0.0;
    return std::exp((std::lgamma(as_double(n)) - std::lgamma(as_double(j))) / as_double(n - j));
  }

  // True when no point of pieces j1..j2 (one side of n) is accepted, by the block bound; for a
  // single piece, exact.
  bool rejects(Count j1, Count j2) const {
    if (j1 <= n && n <= j2) return false;
    const double xl = lower_x(j1);
    const double xh = upper_x(j2);
    if (!(xh > xl)) return true;  // no width above s = 0
    if (j1 == j2) return margin(j1, xl).value >= 0.0 && margin(j1, xh).value >= 0.0;
    if (j1 > n) return alpha - poisson_cdf(n, xl) - poisson_sf(j1, xh) >= 0.0;
    return alpha - poisson_sf(n - 1, xh) - (j2 == 0 ? 0.0 : poisson_cdf(j2 - 1, xl)) >= 0.0;
  }

  // The first (last) piece in j1..j2 with an accepted point, or -1.
  Count first_accepted(Count j1, Count j2) const { return search(j1, j2, true); }
  Count last_accepted(Count j1, Count j2) const { return search(j1, j2, false); }

  Count search(Count j1, Count j2, bool first) const {
    if (j1 > j2) return -1;
    if (j1 < n && n <= j2) {  // keep blocks on one side of the empty piece
      const Count a = first ? search(j1, n - 1, true) : search(n, j2, false);
      if (a >= 0) return a;
      return first ? search(n, j2, true) : search(j1, n - 1, false);
    }
    if (j1 == n) {
      if (first) return n;
      const Count a = search(n + 1, j2, false);
      return a >= 0 ? a : n;
    }
    if (rejects(j1, j2)) return -1;
    if (j1 == j2) return j1;
    const Count mid = j1 + (j2 - j1) / 2;
    const Count a = first ? search(j1, mid, true) : search(mid + 1, j2, false);
    if (a >= 0) return a;
    return first ? search(mid + 1, j2, true) : search(j1, mid, false);
  }

  // The root of S - cl in piece j between lo and hi, where it changes sign once.
  double root(Count j, double lo, double f_lo, double hi, double f_hi) const {
    if (f_lo <= 0.0 && f_hi >= 0.0) {
      return increasing_root([&](double x) { return margin(j, x); }, lo, f_lo, hi, f_hi);
    }
    auto minus = [&](double x) {
      const Evaluation e = margin(j, x);
      return Evaluation{-e.value, -e.slope};
    };
    return increasing_root(minus, lo, -f_lo, hi, -f_hi);
  }

  // inf of the accepted x in piece j (known to hold some).
  double lowest_accepted(Count j) const {
    const double xl = lower_x(j);
    const double f_xl = margin(j, xl).value;
    if (f_xl < 0.0 || j == n) return xl;
    const double xh = upper_x(j);
    const double f_xh = margin(j, xh).value;
    // S falls to below cl after its peak: the root is on the falling side.
    const double q = std::clamp(peak(j), xl, xh);
    const double f_q = margin(j, q).value;
    return f_q >= 0.0 ? root(j, q, f_q, xh, f_xh) : root(j, xl, f_xl, q, f_q);
  }

  // sup of the accepted x in piece j (known to hold some).
  double highest_accepted(Count j) const {
    const double xh = upper_x(j);
    const double f_xh = margin(j, xh).value;
    if (f_xh < 0.0 || j == n) return xh;
    const double xl = lower_x(j);
    const double f_xl = margin(j, xl).value;
    const double q = std::clamp(peak(j), xl, xh);
    const double f_q = margin(j, q).value;
    return f_q >= 0.0 ? root(j, xl, f_xl, q, f_q) : root(j, q, f_q, xh, f_xh);
  }
};

// x beyond which 1 - S <= 2 exp(-T) for every count m: the Chernoff bound of the header.
double chernoff_reach(double nb, double t) {
  t = t * (1.0 + 0x1p-40) + 0x1p-40;  // covers the roundings of this formula
  return nb + 4.0 * t / 3.0 + std::sqrt(16.0 * t * t / 9.0 + 2.0 * nb * t);
}

// The first piece with width above x = b.
Count first_piece(Count n, double b) {
  if (as_double(n) > b) return 0;
  return std::max(n, static_cast<Count>(std::floor(b)));
}

// A right piece index beyond which no piece reaches below x = reach.
Count last_piece(const Context& c, double reach) {
  Count j = std::max(c.n + 1, first_piece(c.n, c.b));
  Count step = std::max<Count>(1, static_cast<Count>(2.0 * reach) - c.n - j);
  while (c.lower_x(j) < reach) {
    j += step;
    step *= 2;
  }
  return j;
}

struct RawEnds {
  double lower_x;
  double upper_x;
  bool any;  // false when no s > 0 is accepted
};

RawEnds raw_ends(const Context& c) {
  const double nb = std::max(as_double(c.n), c.b);
  const Count j0 = first_piece(c.n, c.b);
  const Count j_end = last_piece(c, chernoff_reach(nb, std::log(2.0 / c.alpha)));
  const Count first = c.first_accepted(j0, j_end);
  if (first < 0) return {c.b, c.b, false};
  const Count last = c.last_accepted(first, j_end);
  return {c.lowest_accepted(first), c.highest_accepted(last), true};
}

Interval to_signal(const RawEnds& e, double b) {
  if (!e.any) return {0.0, 0.0};
  const double lower = e.lower_x <= b ? 0.0 : e.lower_x - b;
  return {lower, std::max(0.0, e.upper_x - b)};
}

// Piece h's event: the b'_h > lo at which its accepted points first appear, near r2_h, and the
// upper end r2_h - b'_h they give there. `beyond` is false where the piece has no accepted
// point beyond lo (S_h stays below cl, or r2_h lies past the piece, or the piece's points
// appear at a b' <= lo).
struct Event {
  bool beyond;
  double value;
};

Event event_of(const Context& piece, Count h, double lo) {
  // r2_h: S_h = cl on its falling side (S_h < cl beyond). None when S_h stays below cl.
  const double p = piece.peak(h);
  const double f_p = piece.margin(h, p).value;
  if (f_p < 0.0) return {false, 0.0};
  double hi = std::max(p, 1.0);
  double f_hi = piece.margin(h, hi).value;
  while (f_hi >= 0.0) {
    hi *= 2.0;
    f_hi = piece.margin(h, hi).value;
  }
  auto minus = [&](double x) {
    const Evaluation e = piece.margin(h, x);
    return Evaluation{-e.value, -e.slope};
  };
  const double r2 = increasing_root(minus, p, -f_p, hi, -f_hi);
  const double m = as_double(h + 1);
  if (!(r2 > 0.0 && r2 < m)) return {false, 0.0};
  // b' with t_{h+1}(b') = log r2, t increasing in b' on (n, h + 1).
  const double target = std::log(r2);
  const Count n = piece.n;
  auto t_of = [&](double bp) {
    const Ordering o(n, bp);
    return Evaluation{o.crossing(h + 1) - target, (1.0 - as_double(n) / bp) / (m - as_double(n))};
  };
  const double f_lo = t_of(lo).value;
  if (!(f_lo < 0.0)) return {false, 0.0};
  return {true, r2 - increasing_root(t_of, lo, f_lo, m, std::log(m) - target)};
}

// The supremum of the events beyond max(b, n) of the header, or -inf. The pieces' events lie
// beyond lo from some h* on (b'_h grows with h), and their values fall with h from there,
// toward the large-b' limit of the upper end: so the supremum is the value at h*, the first
// piece whose event lies beyond lo. Both orders are what the tests check over the documented
// ranges (every event of a long scan, and the tables' end against the raw end scanned over b'),
// not proven; as a guard the values after h* are followed while they rise. h* is found by
// galloping from `hint` (the h* of a neighbouring count, whose own is a step or two away) and
// halving, a few events where a scan from max(n + 1, b) would take some sqrt(b).
double appearing_pieces(double cl, Count n, double b, Count* hint) {
  const Context piece{cl, 1.0 - cl, n, b, Ordering(n, b)};
  const double lo = std::max(b, as_double(n));
  const Count first = std::max(n + 1, static_cast<Count>(std::floor(b)));
  Count h = hint != nullptr ? std::max(first, *hint) : first;
  Event at = event_of(piece, h, lo);
  // Bracket h* in (before, after]: `before` has no event beyond lo (or lies before `first`).
  Count before;
  Count after;
  Event found{false, 0.0};
  if (at.beyond) {
    after = h;
    found = at;
    Count step = 1;
    before = h - 1;
    while (before >= first) {
      const Event e = event_of(piece, before, lo);
      if (!e.beyond) break;
      after = before;
      found = e;
      before = std::max(first - 1, before - step);
      step *= 2;
    }
  } else {
    before = h;
    Count step = 1;
    for (;;) {
      // Every b'_h lies below h + 1, so some h below 2 lo + 2 has its event beyond lo; the
      // bound only keeps the search finite should a piece's roots not be found.
      if (before > 2 * first + 64) return -std::numeric_limits<double>::infinity();
      after = before + step;
      const Event e = event_of(piece, after, lo);
      if (e.beyond) {
        found = e;
        break;
      }
      before = after;
      step *= 2;
    }
  }
  while (after - before > 1) {
    const Count mid = before + (after - before) / 2;
    const Event e = event_of(piece, mid, lo);
    if (e.beyond) {
      after = mid;
      found = e;
    } else {
      before = mid;
    }
  }
  if (hint != nullptr) *hint = after;
  double best = found.value;
  for (Count k = after + 1;; ++k) {
    const Event e = event_of(piece, k, lo);
    if (!e.beyond || e.value <= best) break;
    best = e.value;
  }
  return best;
}

}  // namespace

double limit_bound(double cl, std::int64_t k, double b) {
  const double nb = std::max(as_double(k), b);
  return chernoff_reach(nb, std::log(4.0 / (1.0 - cl)));
}

Interval poisson_unified_from(double cl, std::int64_t n, double b, bool raw, std::int64_t* hint) {
  const Context c{cl, 1.0 - cl, n, b, Ordering(n, b)};
  Interval r = to_signal(raw_ends(c), b);
  if (!raw) r.upper = std::max(r.upper, appearing_pieces(cl, n, b, hint));
  return r;
}

Interval poisson_unified(double cl, std::int64_t n, double b, bool raw) {
  return poisson_unified_from(cl, n, effective_background(b), raw, nullptr);
}

}  // namespace uplimit
