// The regularized incomplete beta function I_x(a, b) = B(a, b)^-1 int_0^x t^(a-1) (1-t)^(b-1) dt
// at x = 1 / (1 + tau), y = 1 - x = tau / (1 + tau), and its complement I_y(b, a).
//
// Prefactor. With N = a + b, G* the Stirling error and D the deviance of (a, b) from its
// expectation (N x, N y) (stirling.hpp), by Stirling's formula for each Gamma,
//   x^a y^b / B(a, b) = sqrt(a b / (2 pi N)) e^-D G*(N) / (G*(a) G*(b)),
//   D = a phi(N x / a) + b phi(N y / b),
// so that the cancellation of a ln x + b ln y against ln B(a, b) (some 1e8 each at the published
// two-million counts, where a unit in their last place is 1e-8 of the result) never happens:
// D is formed from the deviation N x - a = (b - a tau) / (1 + tau) = -(N y - b), its numerator
// by one fused multiply-add (one rounding), and every other term is of the size of a logarithm.
//
// Away from the centre: the continued fraction of I_x(a, b) / (x^a y^b / (a B(a, b))) (Abramowitz
// and Stegun 26.5.8), evaluated by the modified Lentz method, for I_x(a, b) where x is below
// (a + 1) / (N + 2) and for I_y(b, a) otherwise (the other as the complement, of a ratio at
// most 0.8 there). It needs about sqrt(min(a, b)) / 3 terms at the centre, some 150 at a
// normal deviate of 1 and fewer further out, whatever a and b (a cap of 20000 is never reached
// where it is used). Where a < 1 and x lies below that point, I_x(a, b) may lie within a of 1
// and its complement, the p-value's other side, would lose digits: there the power series of
// B_x(a, b) gives ln I_x(a, b) as a sum of terms of the size of a (small_a_tails), so that
// 1 - I_x(a, b) = -expm1(ln I_x(a, b)) keeps them.
//
// At the centre of a large distribution (min(a, b) >= 1e8, |z| <= max(1, 1e-8 min(a, b)), z the
// deviate sqrt(2 D)): Temme's uniform expansion (N. M. Temme, Special Functions, Wiley 1996,
// section 11.3.3; SIAM J. Math. Anal. 18 (1987) 1638). With eta = sign(x - a/N) sqrt(2 D / N),
//   I_x(a, b) = erfc(-eta sqrt(N / 2)) / 2 - (K / N) e^-D (c0(eta) + c1(eta) / N + ...),
//   K = Gamma(N) (a/N)^a (b/N)^b / (Gamma(a) Gamma(b)) = sqrt(a b / (2 pi N)) G*(N) / (G*(a)
//   G*(b)), c0(eta) = 1 / (x - a/N) - 1 / (eta sqrt(a b) / N),
// of which the first two terms are taken: (K / N) c0 = G* ratio / sqrt(2 pi) (w / d - 1 / s)
// with d = N x - a, w = sqrt(a b / N) and s = sign(d) sqrt(2 D), and below
// |s| = 1e-5 sqrt(min(a, b)), where w / d and 1 / s cancel, its series
//   G* ratio / sqrt(2 pi) ((a - b) / (3 sqrt(a b N)) + (N / (a b) - 1 / N) s / 12).
// Here the continued fraction would need thousands of terms and would inherit, through the
// rounding of x, an error of some 2^-53 sqrt(min(a, b)) / |z| relatively.
//
// Error bound, u = 2^-53, for a result r = e^-E:
//   - ln of the prefactor: D to within 10u relatively (phi to 8u, the deviation to 2u: 3u for
//     the quotient and the fused numerator, and the scaling), so 10u D absolutely; the
//     logarithms and Stirling errors to within 2e-16 (|ln a| + |ln b| + ln N + 25) absolutely
//     (stirling.hpp: 1.5e-13 where a is the smallest double).
//   - the continued fraction: each of its at most 3400 steps (min(a, b) < 1e8) rounds the
//     product by at most 6 units, a relative 2e-12 in all; the stop leaves less than a unit.
//     Near the centre of a large distribution the rounding of x and y adds at most some
//     u sqrt(min(a, b)) / max(|z|, 1): 1e-12 at min(a, b) = 1e8.
//   - the expansion: the omitted terms are some |eta| / min(a, b) of the result in its tails
//     and min(a, b)^-3/2 at its centre (1e-12 at the boundary min(a, b) = 1e8; the tests compare
//     both regions with a 60-digit quadrature); the series of c0 leaves some 1e-10 of a term
//     that is itself below 1e-4 of the result; erfc to within (2 z^2 + 3) u relatively.
// Together ln r within 10u E + 3e-12 absolutely (r itself within that relatively): 3e-12 where
// E is below 1000, 1.2e-11 at E = 1e4. A smaller E and a deviate up to some 40 cover every case
// of the published table; z where the logarithm overflows (E beyond 1e308) is sqrt(2 D) to the
// last unit.
#include "core/methods/beta.hpp"

#include <algorithm>
#include <cmath>

#include "core/methods/normal.hpp"
#include "core/methods/stirling.hpp"

namespace uplimit::detail {

namespace {

constexpr double kLnTwoPi = 1.83787706640934548356065947281123527;

// The continued fraction of I_x(a, b) / (x^a y^b / (a B(a, b))), modified Lentz. Each term's
// factors are divided before they are multiplied, so that none overflows for any finite a, b.
double continued_fraction(double a, double b, double x) {
  constexpr double kTiny = 0x1p-1000;
  constexpr int kMaxTerms = 20000;
  const double n = a + b;
  auto guard = [](double v) { return std::fabs(v) < kTiny ? kTiny : v; };
  double c = 1.0;
  double d = 1.0 / guard(1.0 - (n / (a + 1.0)) * x);
  double h = d;
  for (int i = 1; i <= kMaxTerms; ++i) {
    const double m = i;
    const double even = (m / (a - 1.0 + 2.0 * m)) * ((b - m) * x / (a + 2.0 * m));
    d = 1.0 / guard(1.0 + even * d);
    c = guard(1.0 + even / c);
    h *= d * c;
    const double odd = -((a + m) / (a + 2.0 * m)) * ((n + m) * x / (a + 1.0 + 2.0 * m));
    d = 1.0 / guard(1.0 + odd * d);
    c = guard(1.0 + odd / c);
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) <= 0x1p-52) break;
  }
  return h;
}

// ln G*(N) - ln G*(a) - ln G*(b).
double log_gamma_star_ratio(double a, double b, double n) {
  return log_gamma_star(n) - log_gamma_star(a) - log_gamma_star(b);
}

// The tails from the erfc terms and the correction (K / N) e^-D c0 = corr e^-D: the smaller
// one from the scaled erfc where e^-D would underflow.
BetaTails expansion_tails(double d, double z, double corr) {
  const double t = std::fabs(z) * kSqrtHalf;
  double small;                               // the smaller tail
  double log_small;                           // its logarithm
  const double sign = z >= 0.0 ? 1.0 : -1.0;  // p is the smaller tail where z >= 0
  if (t < 20.0) {
    small = 0.5 * std::erfc(t) - sign * corr * std::exp(-d);
    log_small = std::log(small);
  } else {
    log_small = -d + std::log(0.5 * erfc_scaled_far(t) - sign * corr);
    small = std::exp(log_small);
  }
  const double large = 1.0 - small;
  const double log_large = std::log1p(-small);
  if (z >= 0.0) return {small, large, log_small, log_large, z};
  return {large, small, log_large, log_small, z};
}

// I_x(a, b) for a < 1 and x (b + 1) below a + 1, where it may lie within a of 1, so that its
// complement would lose digits: from the series B_x(a, b) = x^a sum_n (1 - b)_n x^n / (n! (a + n)),
//   ln I_x(a, b) = a ln x + ln G + log1p(a T),  G = Gamma(a + b) / (Gamma(1 + a) Gamma(b)),
//   T = sum_{n >= 1} (1 - b)_n x^n / (n! (a + n)),
// every term of the size of a (ln G by log_gamma_difference), so that the complement
// -expm1(ln I) keeps its digits. Its terms are about (b x)^n / n!, b x below 2: some 30 of them.
// Below a = 1e-20 the logarithm is a F to within a^2, F its slope at a = 0 (taken at 1e-20),
// so that the complement a |F| stays exact where a itself is subnormal.
BetaTails small_a_tails(double a, double b, double tau, double z) {
  const double x = 1.0 / (1.0 + tau);
  const double log_x = -std::log1p(tau);
  constexpr double kLinear = 1e-20;
  const double at = a < kLinear ? kLinear : a;
  double t_sum = 0.0;
  double term = 1.0;
  for (int n = 1; n <= 2000; ++n) {
    const double nd = n;
    term *= (nd - b) * x / nd;
    const double add = term / (at + nd);
    t_sum += add;
    if (std::fabs(add) <= 0x1p-56 * std::fabs(t_sum) || term == 0.0) break;
  }
  const double log_g = log_gamma_difference(b, at) - log_gamma_difference(1.0, at);
  BetaTails r{};
  r.z = z;
  if (a < kLinear) {
    const double slope = log_x + (log_g + std::log1p(at * t_sum)) / at;  // below -0.1
    r.log_q = std::log(a) + std::log(-slope);
    r.q = std::exp(r.log_q);
    r.p = 1.0 - r.q;
    r.log_p = -r.q;
    return r;
  }
  r.log_p = a * log_x + log_g + std::log1p(a * t_sum);
  r.p = std::exp(r.log_p);
  r.q = -std::expm1(r.log_p);
  r.log_q = std::log(r.q);
  return r;
}

}  // namespace

BetaTails beta_tails(double a, double b, double tau) {
  const double n = a + b;
  const double least = std::fmin(a, b);
  const SplitDeviance split = split_deviance(a, b, tau);
  const double d = split.d;
  const double dev = split.dev;
  const double z_abs = split.root;
  const double z = split.sign > 0.0 ? -z_abs : z_abs;

  if (least >= 1e8 && z_abs <= std::fmax(1.0, 1e-8 * least)) {
    double corr = 0.0;  // (K / N) c0(eta); below 1e-154 of the result where N overflows
    if (std::isfinite(n)) {
      const double ratio = std::exp(log_gamma_star_ratio(a, b, n)) * kInvSqrtTwoPi;
      const double s = split.sign > 0.0 ? z_abs : -z_abs;
      if (z_abs < 1e-5 * std::sqrt(least)) {
        const double root = std::sqrt(a) * std::sqrt(b) * std::sqrt(n);
        corr = ratio * ((a - b) / (3.0 * root) + (n / a / b - 1.0 / n) * s / 12.0);
      } else {
        const double w = std::sqrt(a / n) * std::sqrt(b);
        corr = ratio * (w / dev - 1.0 / s);
      }
    }
    return expansion_tails(d, z, corr);
  }

  // ln (x^a y^b / B(a, b)).
  const double log_n = std::log(n);
  const double common =
      0.5 * (std::log(a) + std::log(b) - log_n - kLnTwoPi) - d + log_gamma_star_ratio(a, b, n);
  const double one_tau = 1.0 + tau;
  BetaTails r{};
  r.z = z;
  if ((a + 1.0) * tau > b + 1.0) {
    // x below (a + 1) / (N + 2): I_x(a, b) directly.
    if (a < 1.0) return small_a_tails(a, b, tau, z);
    r.log_p = common - std::log(a) + std::log(continued_fraction(a, b, 1.0 / one_tau));
    r.p = std::exp(r.log_p);
    r.q = 1.0 - r.p;
    r.log_q = std::log1p(-r.p);
  } else {
    r.log_q = common - std::log(b) + std::log(continued_fraction(b, a, tau / one_tau));
    r.q = std::exp(r.log_q);
    r.p = 1.0 - r.q;
    r.log_p = std::log1p(-r.q);
  }
  return r;
}

}  // namespace uplimit::detail
