// The deviance of a count from a mean, the form every likelihood ratio of counts is built from:
// phi(l) = l - 1 - ln l >= 0, and a count j against a mean x contributes
//   j phi(x / j) = x - j - j ln(x / j)   (x at j = 0: 0 ln 0 = 0),
// half the Poisson deviance, and the same for the binomial's two cells and a sideband's count.
//
// phi is formed from the deviation x - j so that near its zero at x = j, where the likelihood
// ratios are decided, it keeps its relative accuracy: phi = -log1pmx(t), t = (x - j) / j,
// within 8 units in the last place (the proof is at the top of poisson.cpp, which builds the
// Poisson probabilities on it); below x / j = 1/2 it is (x/j - 1) - ln(x/j) from x / j itself.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace uplimit {

// log1p(t) - t for t >= -1/2, to within 4 units in the last place.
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

// x - j - j ln(x / j) for a count j >= 0 and a mean x >= 0: x at j = 0, +inf at x = 0 < j.
[[nodiscard]] inline double count_deviance(double j, double x) {
  if (j == 0.0) return x;
  if (x == 0.0 || x == HUGE_VAL) return HUGE_VAL;
  return j * phi_of(x - j, x, j);
}

}  // namespace uplimit
