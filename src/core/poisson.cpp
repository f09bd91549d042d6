// PLACEHOLDER, to be replaced: a plain series and continued fraction without a derived bound.
#include "core/poisson.hpp"

#include <cmath>

namespace uplimit {
namespace {

// e^-x x^a / Gamma(a + 1)
double prefactor(double a, double x) {
  if (x == 0.0) return a == 0.0 ? 1.0 : 0.0;
  return std::exp(a * std::log(x) - x - std::lgamma(a + 1.0));
}

// P(a, x) by its series, x < a + 1.
double lower_series(double a, double x) {
  double term = 1.0 / a;
  double sum = term;
  for (int k = 1; k < 100000; ++k) {
    term *= x / (a + k);
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum * prefactor(a, x) * a / x * (x == 0.0 ? 0.0 : 1.0);
}

// Q(a, x) by its continued fraction (modified Lentz), x >= a + 1.
double upper_fraction(double a, double x) {
  constexpr double tiny = 1e-300;
  double b = x + 1.0 - a;
  double c = 1.0 / tiny;
  double d = 1.0 / b;
  double h = d;
  for (int i = 1; i < 100000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 1e-16) break;
  }
  return prefactor(a, x) * a / x * h;
}

}  // namespace

double poisson_pmf(std::int64_t n, double mu) { return prefactor(static_cast<double>(n), mu); }

double poisson_cdf(std::int64_t n, double mu) {
  const double a = static_cast<double>(n) + 1.0;
  if (mu == 0.0) return 1.0;
  return mu < a + 1.0 ? 1.0 - lower_series(a, mu) : upper_fraction(a, mu);
}

double poisson_sf(std::int64_t n, double mu) {
  const double a = static_cast<double>(n) + 1.0;
  if (mu == 0.0) return 0.0;
  return mu < a + 1.0 ? lower_series(a, mu) : 1.0 - upper_fraction(a, mu);
}

}  // namespace uplimit
