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
  return (lambda - 1.0) - std::log(lambda);
}

// The deviance k phi(m / k) = k ln(k / m) + m - k for k > 0, m > 0 and dev = m - k: as phi_of
// wherever m / k and k / m are normal doubles, else (a ratio beyond 2^+-1022, where the
// logarithm outweighs everything) as dev - k (ln m - ln k), so that neither ratio overflows nor
// loses digits below the normal range.
[[nodiscard]] inline double deviance(double k, double m, double dev) {
  const double t = dev / k;
  if (std::isfinite(t) && t >= -0.5 && t <= 0x1p1022) return k * -log1p_minus(t);
  const double lambda = m / k;
  if (lambda >= 0x1p-1022 && lambda <= 0x1p1022) return k * ((lambda - 1.0) - std::log(lambda));
  return dev - k * (std::log(m) - std::log(k));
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
  const double k = std::ceil(10.0 - z);
  const double w = z + k;
  double rising = 1.0;  // (z + 1) ... (z + k - 1), below 11^9
  for (double j = 1.0; j < k; j += 1.0) rising *= z + j;
  return log_gamma_star_series(w) + (w - 0.5) * std::log(w) - (z + 0.5) * std::log(z) - k -
         std::log(rising);
}

}  // namespace uplimit::detail
