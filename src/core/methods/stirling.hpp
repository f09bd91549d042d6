// Loader's pieces for the probabilities of large counts ("Fast and accurate computation of
// binomial probabilities", 2000): the Stirling error ln G*(z) and the deviance k phi(m / k),
// with which a Poisson or binomial probability, or the prefactor of an incomplete gamma or beta
// ratio, is formed as e^-(deviance) times a factor near 1, without the cancellation of
// k ln m - m - ln k! (each term some 1e7 where the difference is some units: every unit lost in
// the last place of the terms would be a relative 1e-9 of the result).
//
// G*(z) = Gamma(z) / (sqrt(2 pi / z) (z / e)^z), phi(l) = l - 1 - ln l.
//
// ln G*(z): the table of G* for the integers below 20 (to the last unit); for z >= 10 its
// Stirling series to the z^-11 term, whose omitted next term (z^-13 / 156) is below 7e-16 at
// z = 10 (and the series alternates, so the error is below that term); below 10 the recurrence
// Gamma(z) = Gamma(z + k) / (z (z + 1) ... (z + k - 1)) up to w = z + k in [10, 11):
//   ln G*(z) = ln G*(w) + (w - 1/2) ln w - (z + 1/2) ln z - k - ln((z + 1) ... (z + k - 1)),
// terms of at most 25 in size for z >= 0.01 (within 2e-14 absolutely) and of -ln z / 2 for a
// smaller z (within 2e-16 |ln z| absolutely: 1.5e-13 at the smallest double).
//
// phi(m / k) from the deviation m - k formed by the caller without cancellation:
// -log1pmx(t), t = (m - k) / k, for t >= -1/2, log1pmx(t) = log1p(t) - t summed as
// -t u + 2 u^3 (1/3 + u^2/5 + ...) with u = t / (2 + t) for t <= 1 (within 4 units in the last
// place) and as log1p(t) - t above (no cancellation worth a unit); below t = -1/2 as
// (m/k - 1) - ln(m/k) from the ratio itself (a factor 5 of cancellation at most). phi to within
// 8 units relative (10 below m/k = 1/2).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "core/methods/gamma_coefficients.hpp"

namespace uplimit::detail {

// log1p(t) - t for t >= -1/2, to within 4 units in the last place (see above).
[[nodiscard]] inline double log1p_minus(double t) {
  if (t > 1.0) return std::log1p(t) - t;
  const double u = t / (2.0 + t);
  const double u2 = u * u;
  // 1/3 + u^2/5 + u^4/7 + ...: |u^2| <= 1/9, 17 terms leave less than 9^-17 / 37. The
  // coefficients are the same correctly rounded quotients, divided once at compile time.
  static constexpr auto kOdd = [] {
    std::array<double, 18> c{};
    for (int k = 0; k < 18; ++k) c[static_cast<std::size_t>(k)] = 1.0 / (2.0 * k + 3.0);
    return c;
  }();
  double s = 0.0;
  for (int k = 17; k >= 0; --k) s = s * u2 + kOdd[static_cast<std::size_t>(k)];
  return -t * u + 2.0 * u * u2 * s;
}

// phi(x / k) = x/k - 1 - ln(x/k) from the deviation x - k formed exactly. Below x/k = 1/2 the
// deviation's relative accuracy is no help (1 + t would lose it again): there x/k itself is
// accurate, and -ln(x/k) >= 0.69 outweighs x/k - 1 >= -1 by enough (a factor 5 at most).
[[nodiscard]] inline double phi_of(double dev, double x, double k) {
  const double t = dev / k;
  if (t >= -0.5) return -log1p_minus(t);
  const double lambda = x / k;
  // Where x / k is no longer a normal double (a subnormal x) its logarithm is taken apart:
  // both logarithms then exceed 700, and their difference keeps its relative accuracy.
  if (lambda < 0x1p-1022) return (lambda - 1.0) - (std::log(x) - std::log(k));
  return (lambda - 1.0) - std::log(lambda);
}

// The deviance k phi(m / k) = k ln(k / m) + m - k for k >= 0, m > 0 and dev = m - k: as phi_of
// wherever m / k and k / m are normal doubles, else (a ratio beyond 2^+-1022, where the
// logarithm outweighs everything) as dev - k (ln m - ln k), so that neither ratio overflows nor
// loses digits below the normal range; log_m is ln m, given where m itself may be subnormal. At
// k = 0 it is m (k ln k -> 0); below |m - k| = 1e-150 k it is (m - k)^2 / (2 k), formed so that
// the square does not underflow.
[[nodiscard]] inline double deviance(double k, double m, double dev, double log_m) {
  if (k == 0.0) return m;
  const double t = dev / k;
  // k t^2 / 2 to within t of itself, without t^2 underflowing first.
  if (std::fabs(t) < 1e-150) return 0.5 * dev * t;
  if (std::isfinite(t) && t >= -0.5 && t <= 0x1p1022) return k * -log1p_minus(t);
  const double lambda = m / k;
  if (lambda >= 0x1p-1022 && lambda <= 0x1p1022) return k * ((lambda - 1.0) - std::log(lambda));
  return dev - k * (log_m - std::log(k));
}

[[nodiscard]] inline double deviance(double k, double m, double dev) {
  return deviance(k, m, dev, std::log(m));
}

// The deviance of a count j >= 0 from a mean x >= 0 where the caller has no deviation of its
// own: x - j - j ln(x / j), +inf at x = 0 < j and for an infinite x.
[[nodiscard]] inline double count_deviance(double j, double x) {
  if (x == HUGE_VAL) return HUGE_VAL;
  return deviance(j, x, x - j);
}

// sqrt(2 deviance(k, m, dev, log_m)), which is |m - k| / sqrt(k) where the deviance itself would
// fall among the subnormal numbers (|m - k| below 1e-150 k).
[[nodiscard]] inline double deviance_root(double k, double m, double dev, double log_m) {
  if (k != 0.0 && std::fabs(dev / k) < 1e-150) return std::fabs(dev) / std::sqrt(k);
  return std::sqrt(2.0 * deviance(k, m, dev, log_m));
}

// The deviance of (a, b) from the split of their sum N in the ratio 1 : tau, (N x, N y) with
// x = 1 / (1 + tau), y = tau / (1 + tau):
//   D = a ln(a / (N x)) + b ln(b / (N y)) = deviance(a, N x) + deviance(b, N y),
// from the deviation N x - a = (b - a tau) / (1 + tau) = -(N y - b), its numerator by one fused
// multiply-add (one rounding; where a tau overflows, b / (1 + tau) - a y, nothing cancelling),
// so that D keeps its relative accuracy (10 units) at no excess too, where its terms are
// about the deviation while D is about its square. D is homogeneous of degree one in (a, b),
// and it is formed for (a, b) scaled by an even power of 2 that takes the larger to
// [2^997, 2^1000): then N stays finite, N x and N y are at least 2^-27 whatever tau, D below
// 2^1011, and nothing falls among the subnormal numbers (a count far below the other that falls
// to 0 changes D by less than its rounding); D and sqrt(2 D) are scaled back at the end, once.
struct SplitDeviance {
  double d;     // D (0 or infinite where it lies beyond the double range)
  double dev;   // N x - a (0 where it underflows)
  double sign;  // the sign of N x - a, -1, 0 or 1, kept where it underflows
  double root;  // sqrt(2 D), within the double range for every finite a, b, tau
};

[[nodiscard]] inline SplitDeviance split_deviance(double a, double b, double tau) {
  int exponent = 0;
  static_cast<void>(std::frexp(std::fmax(a, b), &exponent));
  int shift = 1000 - exponent;
  shift -= shift & 1;  // even, so that sqrt(2 D) scales back by 2^(-shift / 2) exactly
  const double as = std::ldexp(a, shift);
  const double bs = std::ldexp(b, shift);
  const double one_tau = 1.0 + tau;
  const double y = tau / one_tau;
  const double numerator = std::fma(-as, tau, bs);
  const double dev = std::isfinite(numerator) ? numerator / one_tau : bs / one_tau - as * y;
  const double log_n = std::log(as + bs);
  // ln y, for N y near the subnormal numbers: from tau where it is small, 1 / tau where large.
  const double log_y = tau < 1.0 ? std::log(tau) - std::log1p(tau) : -std::log1p(1.0 / tau);
  const double nx = as / one_tau + bs / one_tau;
  const double ny = as * y + bs * y;
  const double log_nx = log_n - std::log1p(tau);
  const double log_ny = log_n + log_y;
  const double d = deviance(as, nx, dev, log_nx) + deviance(bs, ny, -dev, log_ny);
  // sqrt(2 D) from each term's root, so that a D that falls below the normal numbers (a
  // deviation some 1e-150 of the counts) still gives its root to the last unit.
  const double root =
      std::hypot(deviance_root(as, nx, dev, log_nx), deviance_root(bs, ny, -dev, log_ny));
  return {std::ldexp(d, -shift), std::ldexp(dev, -shift),
          dev > 0.0   ? 1.0
          : dev < 0.0 ? -1.0
                      : 0.0,
          std::ldexp(root, -shift / 2)};
}

// ln G*(w) by its Stirling series, for w >= 10.
[[nodiscard]] inline double log_gamma_star_series(double w) {
  const double r = 1.0 / w;
  const double r2 = r * r;
  return r *
         (1.0 / 12 + r2 * (-1.0 / 360 +
                           r2 * (1.0 / 1260 +
                                 r2 * (-1.0 / 1680 + r2 * (1.0 / 1188 + r2 * (-691.0 / 360360))))));
}

// ln G*(z) for z > 0 (see above).
[[nodiscard]] inline double log_gamma_star(double z) {
  if (z < 20.0 && z == std::floor(z)) return std::log(gamma_star_small[static_cast<int>(z)]);
  if (z >= 10.0) return log_gamma_star_series(z);
  const int steps = static_cast<int>(std::ceil(10.0 - z));  // 1 to 10
  const double k = steps;
  const double w = z + k;
  double rising = 1.0;  // (z + 1) ... (z + k - 1), below 11^9
  for (int j = 1; j < steps; ++j) rising *= z + j;
  return log_gamma_star_series(w) + (w - 0.5) * std::log(w) - (z + 0.5) * std::log(z) - k -
         std::log(rising);
}

// ln Gamma(z + a) - ln Gamma(z) for z >= 1 and 0 <= a <= 1, to within a few units of its own
// size (which is about a psi(z), however small a is), where the difference of two ln Gamma
// would be left with their rounding (some 1e-16 |ln Gamma(z)| absolutely): the recurrence
// takes z to w >= 10 (ln((z + j + a) / (z + j)) = log1p(a / (z + j)) each), and there
//   ln Gamma(w + a) - ln Gamma(w) = (w - 1/2) log1p(a / w) + a ln(w + a) - a
//                                    + ln G*(w + a) - ln G*(w),
// the Stirling errors' difference summed term by term as c_k (r1^m - r0^m), r1 - r0 =
// -a / (w (w + a)) exact to a rounding, with r = 1/w: each term of the series, to z^-11, within
// a few units of its size, and the omitted term below 1e-15 a w^-14.
[[nodiscard]] inline double log_gamma_difference(double z, double a) {
  double shift = 0.0;
  const int steps = z < 10.0 ? static_cast<int>(std::ceil(10.0 - z)) : 0;  // z >= 1: at most 9
  for (int j = 0; j < steps; ++j) shift += std::log1p(a / (z + j));
  const double w = z + steps;
  const double r0 = 1.0 / w;
  const double r1 = 1.0 / (w + a);
  const double step = -a / (w * (w + a));  // r1 - r0
  // c_k for r^(2k-1), k = 1..6.
  constexpr double c[] = {1.0 / 12,    -1.0 / 360, 1.0 / 1260,
                          -1.0 / 1680, 1.0 / 1188, -691.0 / 360360};
  double stirling = 0.0;
  for (int k = 0; k < 6; ++k) {
    // r1^m - r0^m = (r1 - r0) sum_{i < m} r1^i r0^(m-1-i), m = 2k + 1.
    const int m = 2 * k + 1;
    double sum = 0.0;
    double r1_power = 1.0;
    for (int i = 0; i < m; ++i) {
      double r0_power = 1.0;
      for (int j = 0; j < m - 1 - i; ++j) r0_power *= r0;
      sum += r1_power * r0_power;
      r1_power *= r1;
    }
    stirling += c[k] * step * sum;
  }
  return (w - 0.5) * std::log1p(a / w) + a * std::log(w + a) - a + stirling - shift;
}

}  // namespace uplimit::detail
