// The median expected CLs upper limit on a signal s over a background b known to within b_sd, in
// the asymptotic approximation (G. Cowan, K. Cranmer, E. Gross, O. Vitells, Eur. Phys. J. C 71
// (2011) 1554, sections 3.8 and 4.2): n ~ Poisson(s + beta) in the signal region, and a
// control count m ~ Poisson(tau beta) with tau = b / b_sd^2 that measures beta to b_sd (b_sd = 0:
// beta = b, known). On the background-only Asimov data set n = b, m = tau b the best fit is
// s = 0, beta = b, and the statistic for upper limits is
//   q_A(s) = 2 [D(b, s + beta(s)) + tau D(b, beta(s))],  D(k, m) = k ln(k / m) + m - k,
// beta(s) the profiled background at s, the root of a quadratic,
//   beta^2 + (s - b) beta - c s = 0,  c = b tau / (1 + tau) = b / (1 + rho),  rho = b_sd^2 / b.
// On that data set the CLs of s is Q(sqrt(q_A)) / (1/2), so the median limit is the s with
//   sqrt(q_A(s)) = z,  z = Q^-1((1 - cl) / 2)  (Q the normal upper tail).
//
// Forms. With e = b - c = b rho / (1 + rho) and r = hypot(b - s, 2 sqrt(s c)), the two
// deviations are formed without cancellation:
//   b - beta = delta = 2 s e / ((b + s) + r)  (the quadratic's other form),
//   s + beta - b = c s / beta (the quadratic itself),
// and beta as ((b - s) + r) / 2 or 2 c s / (r + (s - b)), whichever adds terms of one sign, so
// that each D is the deviance of stirling.hpp to within 10 units relatively, and q_A within 12
// (the sum of two positive terms). tau D(b, beta) is D / rho, 0 where rho is 0 (delta is 0
// there) or infinite (no control count: tau = 0).
//
// Root. q_A increases with s (its slope is 2 (s + beta - b) / (s + beta) > 0), and
//   s^2 / (b + b_sd^2 + s) <= q_A(s) <= s^2 / b,
// (D(k, m) >= (m - k)^2 / (2 max(k, m)); beta lies in [c, b] and s + beta >= b; minimizing over
// beta leaves the left side), so the root lies in (0, s_hi], s_hi = z^2 / 2 + z hypot(z / 2,
// sqrt(b + b_sd^2)): root.hpp's increasing_root on sqrt(q_A) - z (slope
// (s + beta - b) / ((s + beta) sqrt(q_A))) from that bracket, no scan. z: from the normal
// tail's inverse of (1 - cl) / 2 (within a few units; the rounding of 1 - cl moves z by at most
// 1.4 u absolutely, a relative 1e-13 for cl >= 1e-3), and below cl = 1e-3 from the series
// sqrt(2) erfinv(cl) = sqrt(pi / 2) cl (1 + pi cl^2 / 12 + 7 pi^2 cl^4 / 480), whose next term
// is below 1e-18 of the sum, so that a tiny cl gives a tiny limit to its last digits.
//
// Error bound: sqrt(q_A) within 6 units relatively and z within a few, the root where the
// Newton steps stop (2^-50 of s) within about 10 units of s's last place in total; the
// function is smooth with a slope of about 1 / sqrt(b + b_sd^2), so that its condition number is
// near 1: the limit is within 1e-13 relatively over b in [1e-3, 1e9] and b_sd in [0, 1e3 b] (the
// tests compare 1e-10 with a 60-digit construction that profiles beta numerically).
#pragma once

#include <cmath>

#include "core/common/rules.hpp"
#include "core/methods/normal.hpp"
#include "core/methods/root.hpp"
#include "core/methods/stirling.hpp"

namespace uplimit {

// The first rule (cl, b, b_sd) breaks: finite, the level, the background, its uncertainty.
[[nodiscard]] inline Rule asimov_limit_rule(double cl, double b, double b_sd) {
  if (!std::isfinite(cl) || !std::isfinite(b) || !std::isfinite(b_sd)) return Rule::finite;
  if (!(cl > 0.0 && cl < 1.0)) return Rule::level;
  if (!(b > 0.0)) return Rule::asimov_background;
  if (!(b_sd >= 0.0)) return Rule::background_sd;
  return Rule::none;
}

namespace detail {

// sqrt(q_A(s)) and its slope in s, for s > 0.
struct AsimovStatistic {
  double b;
  double c;    // b / (1 + rho)
  double e;    // b - c = b rho / (1 + rho)
  double rho;  // b_sd^2 / b = 1 / tau

  [[nodiscard]] Evaluation operator()(double s) const {
    const double r = std::hypot(b - s, 2.0 * std::sqrt(s) * std::sqrt(c));
    const double delta = 2.0 * s * e / ((b + s) + r);  // b - beta
    const double beta = s <= b ? 0.5 * ((b - s) + r) : 2.0 * c * s / (r + (s - b));
    const double above = beta > 0.0 ? c * s / beta : s - delta;  // s + beta - b
    double half = detail::deviance(b, s + beta, above);
    if (delta != 0.0 && std::isfinite(rho)) half += detail::deviance(b, beta, -delta) / rho;
    const double root_q = std::sqrt(2.0 * half);
    const double slope = root_q > 0.0 ? above / ((s + beta) * root_q) : 1.0;
    return {root_q, slope};
  }
};

// Q^-1((1 - cl) / 2) = sqrt(2) erfinv(cl).
[[nodiscard]] inline double two_sided_deviate(double cl) {
  if (cl < 1e-3) {
    constexpr double kSqrtHalfPi = 1.25331413731550025120788264240552263;
    constexpr double kPi = 3.14159265358979323846264338327950288;
    const double c2 = cl * cl;
    return kSqrtHalfPi * cl * (1.0 + c2 * (kPi / 12.0 + c2 * (7.0 * kPi * kPi / 480.0)));
  }
  return upper_tail_inverse(0.5 * (1.0 - cl));
}

}  // namespace detail

// The median expected limit for valid arguments (asimov_limit_rule).
[[nodiscard]] inline double asimov_limit(double cl, double b, double b_sd) {
  const double z = detail::two_sided_deviate(cl);
  const double rho = b_sd / b * b_sd;
  const double inverse = 1.0 / rho;  // tau, infinite at b_sd = 0
  const detail::AsimovStatistic statistic{b, b / (1.0 + rho), b / (1.0 + inverse), rho};
  const double hi = 0.5 * z * z + z * std::hypot(0.5 * z, std::hypot(std::sqrt(b), b_sd));
  auto f = [&](double s) {
    const Evaluation e = statistic(s);
    return Evaluation{e.value - z, e.slope};
  };
  return increasing_root(f, 0.0, -z, hi, f(hi).value);
}

}  // namespace uplimit
