// The unified interval for a Gaussian mean bounded at zero, in units of sigma.
//
// For a true mean mu >= 0 the acceptance interval [x1, x2] holds the observations x of largest
// likelihood ratio R(x) = phi(x - mu) / phi(x - max(0, x)) until its probability is cl. Writing
// d = x2 - mu and zc = z((1 + cl) / 2), zl = z(cl):
//   mu >= zc:  the interval is central, [mu - zc, mu + zc];
//   mu <  zc:  x1 < 0, and R(x1) = R(x2) gives x1 mu - mu^2 / 2 = -d^2 / 2, that is
//              x1 = (mu^2 - d^2) / (2 mu), with Q(d) + Q(mu - x1) = 1 - cl (Q the upper tail).
// Both ends grow with mu, so for an observed x the upper end of the interval is the mu with
// x1(mu) = x and the lower end the mu with x2(mu) = x (0 when x <= x2(0) = zl). Each is one
// root of one monotonic equation in one unknown, solved by Newton's method inside a bracket:
//   upper, x >= 0:      mu = x + zc;
//   upper, x < 0:       unknown d in [zl, zc]; mu = d^2 / (hypot(x, d) - x) (the root of
//                       mu^2 - 2 mu x = d^2, without cancellation), mu - x = hypot(x, d);
//                       G(d) = (1 - cl) - Q(d) - Q(hypot(x, d)) = 0, G increasing;
//   lower, x >= 2 zc:   mu = x - zc;
//   lower, zl < x < 2 zc: unknown mu in (0, min(x - zl, zc)]; d = x - mu,
//                       a = mu - x1 = (mu^2 + d^2) / (2 mu);
//                       H(mu) = (1 - cl) - Q(d) - Q(a) = 0, H decreasing.
//
// Error bound. Q(t) = erfc(t / sqrt 2) / 2 with the C library's erfc (within a few units in the
// last place) and the scaling of t (one rounding, which moves Q by at most t^2 units of 2^-53
// relative): for the t that matter here (t <= zc <= 3.9 for cl <= 0.9999; the larger
// arguments only meet terms far below the rounding of 1 - cl) Q is within 2.2e-15 relative.
// 1 - cl is exact for cl >= 1/2, and every term of G and H is at most 1 - cl, so each
// evaluation is within 4.4e-15 (1 - cl) of the true value. The slopes are bounded below:
// G'(d) >= phi(d) >= phi(zc) and -H'(mu) >= phi(d) >= phi(zc) (the term of Q(a) only adds to
// it, as a decreases with mu while x1 < 0). So a root is within
// 4.4e-15 (1 - cl) / phi(zc) = 8.8e-15 Q(zc) / phi(zc) <= 8.8e-15 / zc + ... ; the Mills ratio
// Q(z) / phi(z) is below 0.8 for every zc >= 0.67 (cl >= 0.5), so the root is within 7e-15.
// The upper end maps d to mu with slope d / hypot(x, d) <= 1, so it keeps that bound; Newton's
// method stops once a step is below 2^-50 of the unknown, after which the quadratic convergence
// leaves an error far below the step. The quantiles zl and zc come from a rational
// approximation (error below 4.5e-4) refined by three Halley steps (cubic convergence:
// 4.5e-4 -> 1e-10 -> machine precision) to within a few units in the last place. All told the
// ends are within about 2e-14 of the exact construction in units of sigma for the computed x,
// plus the rounding of the last operation of each end (x + zc, x - zc: one; d^2 / (hypot - x):
// four), which is relative; the tests check 1e-12 against a long double oracle for |x| <= 50,
// and the interface promises 1e-9 sigma there.
//
// In the data's units (unified_interval_scaled). The interface has x0 and sigma: it computes
// x = x0 / sigma, the ends in units of sigma from it, and multiplies them by sigma. The two
// roundings around the unit computation are relative, and far from zero they dominate: at
// x0 / sigma = 1e18 half a unit in the last place of x0 is 64 sigma, so an end rounded to
// nearest can fall inside the exact interval (even leave x0 itself out). So each end is widened
// outward by a bound on its whole error. With u = 2^-53, E(x) an exact end, r the end computed:
//   1. x^ = fl(x0 / sigma) = x (1 + e), |e| <= u (within 2^-1075 where it underflows).
//   2. Both ends are continuous in x with slope 0 <= E' <= 1, and |x| E'(x) <= E(x) + 2 zc.
//      Where an end is x -/+ zc this is plain. Upper end, x < 0: implicit differentiation of
//      Q(d) + Q(mu - x) = 1 - cl with d^2 = mu^2 - 2 mu x gives, with h = mu - x,
//      mu' = (phi(d) mu / d + phi(h)) / (phi(d) h / d + phi(h)), below 1 as h > mu, and
//      |x| mu' <= mu + d phi(h) / phi(d) = mu + d exp(-x^2 / 2) (h^2 - d^2 = x^2, d <= h).
//      Lower end, zl < x < 2 zc: of H = 0, mu' = N / (N + phi(a) (d^2 - mu^2) / (2 mu^2)) with
//      N = phi(d) + phi(a) d / mu > 0, below 1 as d > mu while x1 < 0; and |x| mu' < 2 zc.
//      So the rounding of x moves an end by at most u E + 2 zc u <= u E + 2e-15 (zc <= 8.3
//      for every double cl < 1).
//   3. The unit end from x^ is within 2e-14 of E(x^), plus 4 u |E^| for its last roundings.
//   4. r = fl(E^ sigma): within u |r| of E^ sigma (2^-1075 where it underflows).
// Together |r - E(x) sigma| <= 2.2e-14 sigma + 6 u |r| + 2^-1075, up to terms of order u^2.
// Where x0 / sigma overflows the ends are formed unscaled: x0 -/+ zc sigma (two roundings,
// each within u |r|, and zc's few units inside the 2.2e-14 sigma), or 0 and 0 below zero, where
// the exact upper end, below zc^2 / (2 |x|) < 1e-306 sigma, is within the same bound.
// The ends are widened by W = 2^-44 sigma + 2^-50 |r|: 5.7e-14 sigma, over twice the absolute
// part, as that part counts the quantiles' and erfc's roundings as "a few units"; 8 u |r|
// against 6 u |r| covers the rounding of W's sum. Then three steps outward, each to the next
// double: the first leaves the rounded r -/+ W at or beyond its exact value, and each of the
// other two is at least 2^-1074, together covering the three losses of at most 2^-1075 that
// underflow may cause (in r, in 2^-44 sigma and in 2^-50 |r|). A lower end below 0 is raised to 0
// (the exact one never is). For |x| <= 50 the ends move by at most 1.3e-13 sigma, far ends by about
// 11 units in the last place.
#include "core/methods/unified.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/methods/normal.hpp"
#include "core/methods/root.hpp"

namespace uplimit {
namespace {

// (1 - cl) - Q(d) for d >= 0: as written where Q(d) is small, and as (1/2 - cl) + P(0 < N < d)
// below d = 1, where Q(d) is near 1/2 and its rounding would swamp a small difference (at
// cl = 1/2 the root d can be far below 1e-16). 1/2 - cl is exact for cl >= 1/2.
double alpha_less_tail(double cl, double alpha, double d) {
  if (d < 1.0) return (0.5 - cl) + 0.5 * std::erf(d * kSqrtHalf);
  return alpha - 0.5 * std::erfc(d * kSqrtHalf);
}

// v moved outward by three doubles, toward an infinity: std::nextafter(v, toward) three times
// over, done on the bits (six library calls an interval were a seventh of its time over
// arrays). As there: a NaN stays, an infinity toward itself stays, zero of either sign steps to
// the smallest subnormal, the largest finite double to the infinity.
double three_doubles_toward(double v, double toward) {
  const bool up = toward > 0.0;
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(v) || v == toward) return v;
    if (v == 0.0) {
      v = up ? std::numeric_limits<double>::denorm_min()
             : -std::numeric_limits<double>::denorm_min();
      continue;
    }
    // Away from zero the magnitude's bits grow by one, toward it they shrink by one.
    const auto bits = std::bit_cast<std::uint64_t>(v);
    v = std::bit_cast<double>((v > 0.0) == up ? bits + 1 : bits - 1);
  }
  return v;
}

}  // namespace

UnifiedLevel unified_level(double cl) {
  const double alpha = 1.0 - cl;  // exact for cl >= 1/2
  return {cl, alpha, upper_tail_inverse(alpha), upper_tail_inverse(0.5 * alpha)};
}

UnifiedInterval unified_interval_unit(double cl, double x) {
  return unified_interval_unit(unified_level(cl), x);
}

UnifiedInterval unified_interval_unit(const UnifiedLevel& level, double x) {
  const double cl = level.cl;
  const double alpha = level.alpha;
  const double zl = level.zl;
  const double zc = level.zc;

  double upper;
  if (x >= 0.0) {
    upper = x + zc;
  } else {
    auto g = [&](double d) {
      const double h = std::hypot(x, d);  // mu - x
      return Evaluation{alpha_less_tail(cl, alpha, d) - upper_tail(h),
                        normal_density(d) + normal_density(h) * (d / h)};
    };
    // Far below zero (and at cl = 1/2) Q(hypot(x, zl)) can vanish in double precision: the
    // root is then zl itself.
    const double g_zl = g(zl).value;
    const double d = g_zl >= 0.0 ? zl : increasing_root(g, zl, g_zl, zc, g(zc).value);
    upper = d * d / (std::hypot(x, d) - x);
  }

  double lower;
  if (!(x > zl)) {
    lower = 0.0;
  } else if (x >= 2.0 * zc) {
    lower = x - zc;
  } else {
    // -H, increasing in mu.
    auto minus_h = [&](double mu) {
      const double d = x - mu;
      const double a = (mu * mu + d * d) / (2.0 * mu);
      const double a_slope = (mu * mu - 2.0 * mu * d - d * d) / (2.0 * mu * mu);
      return Evaluation{upper_tail(a) - alpha_less_tail(cl, alpha, d),
                        normal_density(d) - normal_density(a) * a_slope};
    };
    const double hi = std::fmin(x - zl, zc);
    // At mu = 0 the acceptance interval reaches down to -infinity: -H(0) = Q(x) - (1 - cl).
    lower = increasing_root(minus_h, 0.0, -alpha_less_tail(cl, alpha, x), hi, minus_h(hi).value);
  }
  return {lower, upper};
}

UnifiedInterval unified_interval_scaled(double cl, double x0, double sigma) {
  return unified_interval_scaled(unified_level(cl), x0, sigma);
}

UnifiedInterval unified_interval_scaled(const UnifiedLevel& level, double x0, double sigma) {
  const double x = x0 / sigma;
  UnifiedInterval r{};
  if (std::isinf(x)) {
    // Far beyond the boundary the interval is central: x0 -/+ zc sigma, formed unscaled.
    const double zc = level.zc;
    r = x > 0 ? UnifiedInterval{x0 - zc * sigma, x0 + zc * sigma} : UnifiedInterval{0.0, 0.0};
  } else {
    const UnifiedInterval u = unified_interval_unit(level, x);
    r = {u.lower * sigma, u.upper * sigma};
  }
  constexpr double inf = std::numeric_limits<double>::infinity();
  auto widening = [&](double end) { return 0x1p-44 * sigma + 0x1p-50 * std::fabs(end); };
  const double lower = three_doubles_toward(r.lower - widening(r.lower), -inf);
  const double upper = three_doubles_toward(r.upper + widening(r.upper), inf);
  return {lower < 0.0 ? 0.0 : lower, upper};  // a NaN (from an infinite end) stays
}

}  // namespace uplimit
