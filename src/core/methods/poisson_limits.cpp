// The classical and Bayesian upper limits on a signal s over a known background b from a count n.
//
// Both are one inversion of the upper incomplete gamma ratio Q(n + 1, mu) = P(N <= n | mu),
// which decreases in mu with slope -pmf(n, mu):
//   classical:  Q(n + 1, s + b) = 1 - cl;
//   Bayesian:   Q(n + 1, s + b) = (1 - cl) Q(n + 1, b), s >= 0 (a flat prior on s >= 0: the
//               posterior probability of s' > s is Q(n+1, s+b) / Q(n+1, b)).
// The target q is given in the form that keeps its relative accuracy: as ln q where q <= 1/2
// (ln(1 - cl) + ln Q(n + 1, b), finite where Q(n + 1, b) underflows, far above the mode), and as
// its complement p = 1 - q = cl + (1 - cl) P(n + 1, b) (no cancellation) where q > 1/2, which
// only a level below 1/2 gives, as ln p: a tiny level asks for P far below the mode, where P is
// tiny and its slope tinier still. The equation solved is increasing in mu:
//   F(mu) = ln q - ln Q(n + 1, mu), F' = pmf(n, mu) / Q(n + 1, mu), or
//   F(mu) = ln P(n + 1, mu) - ln p, F' = pmf(n, mu) / P(n + 1, mu),
// by Newton's method kept inside the bracket its evaluations build, from the Wilson-Hilferty
// approximation mu0 = a (1 - 1/(9a) + z/(3 sqrt a))^3 (a = n + 1, z the normal quantile of q),
// which is within a few per cent of the root for every n where it is positive; where it is not
// (p far below the normal range for a), from the small-mu form P ~ mu^a / a!, mu0 =
// (p a!)^(1/a). F is convex in the first form and concave in the second (Q and P are
// log-concave), so after at most one step past the root Newton's method approaches it from
// one side, quadratically; the count of evaluations does not grow with n or b.
//
// Error bound. poisson.cpp gives Q and P within (18 E' + 50) u relative (u = 2^-53, E' = -ln of
// the value), so F is within dF = (18 E' + 50) u absolute in the logarithmic form and
// (18 E'_P + 50) u P in the other. The root moves by dF / F'. In the logarithmic form
// 1 / F' = Q / pmf, the Mills ratio of the count distribution, below sqrt(2 pi mu) / 2 + 1 near
// the mode and below mu / (mu - n) far above it; for cl <= 0.9999 and b <= 1e4, E' <= 9.2 + the
// E' of Q(n + 1, b) (at most about b), so mu is within (18 (9.2 + E'_b) + 50) u (sqrt(2 pi mu)/2
// + 1) <= 2e-12 absolute for mu <= 2e4 with E'_b = 0, and within 2e-10 where Q(n + 1, b) is as
// small as e^-1e4 (b = 1e4, n = 0: there the limit is -ln(1 - cl) + a subtraction of two numbers
// of size 1e4, which itself costs 1e4 u = 1.1e-12). The iteration stops once a step is below
// 2^-50 mu (9e-16 relative; quadratic convergence leaves less). s = mu - b adds one rounding,
// u max(mu, b). So for n, b <= 1e4 and 0.5 <= cl <= 0.9999 every limit is within 1e-9 absolute,
// and where s is not small against b within 1e-12 relative. Up to b = 1e6, the edge of the
// library's range (count_domain.hpp), the general figure 18 E' u is too coarse where
// Q(n + 1, b) is smallest, far above the count (x >= 2.35 a): there ln Q = ln pmf + ln S, and
// ln pmf = -n phi(x / n) - (terms of n alone, the same at b and at mu) takes about 3u E' from
// the roundings of t = (x - n) / n and of t - log1p(t) (a few units of each), so F is within
// 6u E'_b and 1 / F' = S <= 1 / (1 - n / x); E'_b / (1 - n / b) <= b, so the root is within
// 6u b = 6.7e-10 there, and nearer the mode E' <= 0.5 a keeps the general figure below 5e-10.
// The subtraction s = mu - b costs u b / 2 = 5.6e-11 more. The seeded comparisons with the
// oracle cover n, b to 1e6 (the edge cases there at 0.06 of the allowance), which the
// derivation only bounds. Levels below 1/2 (down to 2^-1074) solve in ln P, each within the
// bound of its form; the tests compare them with the oracle at b = 0 down to 4.9e-324.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "core/methods/count_domain.hpp"
#include "core/methods/limits.hpp"
#include "core/methods/normal.hpp"
#include "core/methods/poisson.hpp"
#include "core/methods/root.hpp"

namespace uplimit {
namespace {

// Q(n + 1, mu) = q, with q as ln q (upper) or as ln p, p = 1 - q = P(n + 1, mu).
struct Target {
  bool upper;
  double log_value;
};

Evaluation evaluate(std::int64_t n, double mu, const Target& target) {
  const detail::GammaTails t = detail::gamma_tails(n, mu);
  if (target.upper) return {target.log_value - t.log_q, std::exp(t.log_pmf - t.log_q)};
  return {t.log_p - target.log_value, std::exp(t.log_pmf - t.log_p)};
}

// The normal deviate z with Q(z) = q: the scale of the first guess.
double normal_deviate(const Target& target) {
  // Far out, Q(z) ~ e^(-z^2/2) / (z sqrt(2 pi)): two fixed-point steps suffice for a guess.
  auto far = [](double log_tail) {
    double z = std::sqrt(-2.0 * log_tail);
    for (int i = 0; i < 2; ++i)
      z = std::sqrt(-2.0 * log_tail - std::log(2.0 * std::numbers::pi * z * z));
    return z;
  };
  const double tail = target.log_value > -700.0 ? upper_tail_inverse(std::exp(target.log_value))
                                                : far(target.log_value);
  return target.upper ? tail : -tail;
}

// The mu > lo with Q(n + 1, mu) = q, where F(lo) < 0 (the callers' lo has Q(n + 1, lo) > q).
// Newton's method from the guess, inside the bracket that the evaluations build (its upper end
// infinite until F >= 0 is seen): a step that would leave it doubles the distance from lo while
// no upper end is known, and bisects once one is (F is never evaluated at the callers' lo, so
// there is no point of false position to fall back on).
double invert(std::int64_t n, const Target& target, double lo) {
  const double a = static_cast<double>(n) + 1.0;
  const double z = normal_deviate(target);
  const double c = 1.0 - 1.0 / (9.0 * a) + z / (3.0 * std::sqrt(a));
  double x = c > 0.0 ? a * c * c * c : std::exp((target.log_value + std::lgamma(a + 1.0)) / a);
  if (!(x > lo) || !std::isfinite(x)) x = lo + 0.1 * (1.0 + std::sqrt(lo));
  auto outside = [](const Bracket& b, double at) {
    return std::isinf(b.hi) ? at + (at - b.lo) + 1.0 : 0.5 * (b.lo + b.hi);
  };
  constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
  return newton_in_bracket([&](double mu) { return evaluate(n, mu, target); }, x,
                           Bracket{lo, unknown, HUGE_VAL, unknown}, outside, 400);
}

}  // namespace

double poisson_classical(double cl, std::int64_t n, double b) {
  b = effective_background(b);
  // Q(1, mu) = e^-mu: the root in closed form, for every level.
  if (n == 0) return -std::log1p(-cl) - b;
  const Target target = cl >= 0.5 ? Target{true, std::log1p(-cl)} : Target{false, std::log(cl)};
  return invert(n, target, 0.0) - b;
}

double poisson_bayes(double cl, std::int64_t n, double b) {
  b = effective_background(b);
  // Q(1, b + s) / Q(1, b) = e^-s whatever b is.
  if (n == 0) return -std::log1p(-cl);
  const detail::GammaTails at_b = detail::gamma_tails(n, b);
  const double alpha = 1.0 - cl;
  Target target{true, std::log1p(-cl) + at_b.log_q};
  if (alpha * at_b.q > 0.5) target = Target{false, std::log(cl + alpha * at_b.p)};
  return invert(n, target, b) - b;
}

}  // namespace uplimit
