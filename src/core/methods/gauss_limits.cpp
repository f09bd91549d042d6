// The classical and Bayesian upper limits for a Gaussian measurement x0 +- sigma of a mean
// mu >= 0 (their expected limits are in expected.cpp). Everything is computed in units of sigma, x
// = x0 / sigma.
//
// Classical: x0 + sigma z(cl), z(cl) = Q^-1(1 - cl) for cl >= 1/2 (1 - cl exact there) and
// -Q^-1(cl) below, with Q^-1 the quantile of normal.hpp (a few units in the last place): the
// limit is within a few units of sigma z plus one rounding each for the product and the sum.
//
// Bayesian, a flat prior on mu >= 0: the posterior of mu is N(x, 1) cut at 0, so the limit
// u = x + v in units of sigma has Q(v) = (1 - cl) Q(-x).
//   x > -30: v = Q^-1((1 - cl) Q(-x)) directly: the target is a normal number (Q(30) is
//            4.9e-198, 1 - cl >= 2^-53), within 3 units relative (erfc's few units, the
//            product), so v is within 3u Q(v) / phi(v) + the quantile's few units: 2e-15
//            absolute at most. Where (1 - cl) Q(-x) > 1/2 (cl < 1/2 and x >= 0) the complement
//            cl + (1 - cl) Q(x) is inverted instead, free of cancellation. u = x0 + sigma v adds
//            two roundings: the limit is within 8u (|x| + 2) sigma + 2u |u|. Near x = -30 the
//            limit, about -ln(1 - cl) / 30 sigma, is small against the terms of that sum, so
//            the relative error grows (6e-13 at cl = 1/2, more as cl -> 0); the absolute error
//            stays below 2.8e-14 sigma.
//   x <= -30: Q(-x) would be too small for that; with y = -x and w = u / sigma the equation
//            ln Q(y) - ln Q(y + w) = L, L = -ln(1 - cl), is written with Q(t) = phi(t) S(t) / t,
//            S(t) = 1 - 1/t^2 + 3/t^4 - ... (the asymptotic series, 10 terms: its omitted part is
//            below 2e-21 at t = 30):
//              g(w) = y w + w^2 / 2 + log1p(w / y) - log1p(D / S(y)) = L,
//              D = S(y + w) - S(y) = sum_k c_k y^-2k expm1(-2k log1p(w / y)),
//            every piece formed without cancellation; g' = 1 / M(y + w) = (y + w) / S(y + w).
//            g is increasing and convex with g(w) > y w, so the root lies in (0, 2L/y]; Newton's
//            method from false position there. g is evaluated within 4u relative (its terms
//            share one sign but the last, below 1/y^2 of the first), so w is within 4u L / g' =
//            4u w relative, plus the stop at a step of 2^-50 w. As y -> inf w -> L / y; beyond
//            y = 1e150 (or where x0 / sigma overflows) the corrections, of relative size 1/y^2,
//            are below any rounding and u = L sigma (sigma / |x0|) is formed directly.
//   So the Bayesian limit is within 8u (|x| + 2) sigma + 2u |u| above x = -30 and within
//   about 6u |u| + 2^-50 |u| below, for every finite x0, sigma > 0 and 1e-300 < cl < 1 (below
//   that L itself is subnormal and the relative accuracy fades into the absolute bound): at
//   most 2.8e-14 sigma, far inside the promised 1e-9 sigma.
#include <array>
#include <cmath>

#include "core/methods/limits.hpp"
#include "core/methods/normal.hpp"
#include "core/methods/root.hpp"

namespace uplimit {
namespace {

// S(t) = t Q(t) / phi(t) by its asymptotic series, t >= 30: sum_k c_k t^-2k with
// c_k = (-1)^k (2k - 1)!!.
constexpr int mills_terms = 10;
constexpr std::array<double, mills_terms + 1> mills_coefficients = [] {
  std::array<double, mills_terms + 1> c{};
  c[0] = 1.0;
  for (int k = 1; k <= mills_terms; ++k) c[k] = -c[k - 1] * (2.0 * k - 1.0);
  return c;
}();

double mills_series(double t) {
  const double r = 1.0 / (t * t);
  double s = 0.0;
  for (int k = mills_terms; k >= 0; --k) s = s * r + mills_coefficients[k];
  return s;
}

// The Bayesian limit in units of sigma for x = -y <= -30.
double bayes_far_below(double y, double level_log) {
  const double s_y = mills_series(y);
  const double r2 = 1.0 / (y * y);
  auto g = [&](double w) {
    const double l1p = std::log1p(w / y);
    double d = 0.0;
    double power = 1.0;
    for (int k = 1; k <= mills_terms; ++k) {
      power *= r2;
      d += mills_coefficients[k] * power * std::expm1(-2.0 * k * l1p);
    }
    const double value = w * (y + 0.5 * w) + l1p - std::log1p(d / s_y) - level_log;
    return Evaluation{value, (y + w) / mills_series(y + w)};
  };
  const double hi = 2.0 * level_log / y;
  return increasing_root(g, 0.0, -level_log, hi, g(hi).value);
}

// The Bayesian limit for x = x0 / sigma, in x0's units.
double bayes(double cl, double x0, double sigma) {
  const double x = x0 / sigma;
  if (x > -30.0) {
    const double alpha = 1.0 - cl;
    double v = 0.0;
    if (x >= 0.0) {
      const double q = upper_tail(x);  // Q(-x) = 1 - q
      const double target = alpha * (1.0 - q);
      v = target <= 0.5 ? upper_tail_inverse(target) : -upper_tail_inverse(cl + alpha * q);
    } else {
      v = upper_tail_inverse(alpha * upper_tail(-x));
    }
    // The exact limit is positive: where x0 + sigma v cancels to below its rounding (a level
    // near 0, or sigma so large that v cannot hold -x), 0 is the nearer answer.
    return std::fmax(0.0, x0 + sigma * v);
  }
  const double level_log = -std::log1p(-cl);
  if (!(x >= -1e150)) return level_log * (sigma * (sigma / -x0));
  return sigma * bayes_far_below(-x, level_log);
}

}  // namespace

double gauss_classical(double cl, double x0, double sigma) {
  return x0 + sigma * level_deviate(cl);
}

double gauss_bayes(double cl, double x0, double sigma) { return bayes(cl, x0, sigma); }

}  // namespace uplimit
