// The expected limits of every method: what the upper limit is expected to be when there is no
// signal, as the mean over the background-only outcomes and as the band of the limits at their
// quantiles Phi(k), k = -2..2. Each method's limit comes from its own file; this one holds the
// sums over outcomes and their error budgets.
//
// Gaussian measurement. With mu = 0, x0 ~ N(0, sigma^2). The band is the limit at x0 = k sigma
// for k = -2, -1, 0, 1, 2 (the quantile of Phi(k) is k). The mean is sigma times the integral of
// the limit in units, l(x), against phi(x):
//   classical: z(cl) exactly (the mean of x is 0);
//   unified:   the upper end is x + zc for x >= 0, whose part is phi(0) + zc / 2 in closed form;
//              below 0 it is smooth (an analytic root of an analytic equation) and integrated
//              numerically on [-39, 0];
//   Bayesian:  smooth on the whole line, integrated on [-39, 39].
// Beyond |x| = 39 phi is below 1e-330, so the truncated part is 0 in double precision. The
// quadrature is composite 10-point Gauss-Legendre on panels of width h = 1/2: its error on a
// panel is h^21 (10!)^4 / (21 (20!)^3) max |f^(20)| = 2.8e-37 max |f^(20)|, and with f = l phi
// analytic within distance 1 of the real axis (where |phi(x + iy)| <= 1.65 phi(x) and |l| <=
// |x| + 5) Cauchy's estimate bounds f^(20) by 20! 1.65 (|x| + 5) phi(x) on each panel, so the
// whole quadrature error is below 1e-17. The nodes come from Newton's method on the Legendre
// recurrence (to the last unit), the sum is compensated (Neumaier), and each term carries the
// error of its limit (2e-13 relative at worst, far below where phi is not tiny): the mean is
// within about 1e-14 relative. The analyticity within distance 1 is assumed, not shown; the
// tests compare with the same integral on panels half as wide and with an independent oracle.
//
// Count over a known background. mean = sum P(n | b) L(n): every method's upper limit is at
// most B(n) = nb + 4T/3 + sqrt(16T^2/9 + 2 nb T) with T = log(4 / (1 - cl)) (by the Chernoff
// bound of poisson_unified.cpp for the unified ends, and P(N <= n | B) <= (1 - cl) / 4 for the
// classical and, as P(N <= n | b) >= 1/2 for n > b, the Bayesian ones), and B(n) / n falls with
// n. So the terms
// from N up weigh at most (B(N) / N) b P(N' >= N - 1 | b), and those below N0 at most
// P(N' < N0 | b) (B(N0) + b); both cut-offs are taken where that is below 1e-13 (1 + mean).
// Each count's limit is computed once (the band's counts are among the mean's), and for the
// tables' convention each count's search for h* starts from its neighbour's, a step or two
// away: about 1,600 intervals at b = 1e4 in 0.1 s, some 16 sqrt(b) in all, each O(log n).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "core/methods/count_domain.hpp"
#include "core/methods/limits.hpp"
#include "core/methods/normal.hpp"
#include "core/methods/poisson.hpp"
#include "core/methods/poisson_unified.hpp"
#include "core/methods/unified.hpp"

namespace uplimit {
namespace {

using Count = std::int64_t;

// The 10-point Gauss-Legendre nodes and weights on [-1, 1], positive half: Newton's method on
// P_10 from the usual cosine estimates.
struct Rule {
  std::array<double, 5> node;
  std::array<double, 5> weight;
};

Rule legendre_rule() {
  constexpr int n = 10;
  Rule r{};
  for (int i = 0; i < n / 2; ++i) {
    double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
    double derivative = 1.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1.0;
      double p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / derivative;
      x -= step;
      if (std::fabs(step) <= 1e-17) break;
    }
    r.node[i] = x;
    r.weight[i] = 2.0 / ((1.0 - x * x) * derivative * derivative);
  }
  return r;
}

// Neumaier's compensated sum.
struct Sum {
  double sum = 0.0;
  double carry = 0.0;
  void add(double v) {
    const double t = sum + v;
    carry += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  [[nodiscard]] double value() const { return sum + carry; }
};

// The integral of l(x) phi(x) over [from, to] on panels of width 1/2.
template <class L>
double integrate(L limit, double from, double to) {
  const Rule rule = legendre_rule();
  constexpr double half_width = 0.25;
  Sum total;
  const auto panels = static_cast<int>(std::lround((to - from) / (2.0 * half_width)));
  for (int panel = 0; panel < panels; ++panel) {
    const double middle = from + (2.0 * panel + 1.0) * half_width;
    for (int i = 0; i < 5; ++i) {
      for (double side : {-1.0, 1.0}) {
        const double x = middle + side * half_width * rule.node[i];
        total.add(half_width * rule.weight[i] * limit(x) * normal_density(x));
      }
    }
  }
  return total.value();
}

}  // namespace

Expected gauss_expected(Method method, double cl, double sigma) {
  // The limit in units of sigma at x.
  auto unit = [&](double x) {
    switch (method) {
      case Method::classical: return x + level_deviate(cl);
      case Method::bayes: return gauss_bayes(cl, x, 1.0);
      case Method::unified:
      case Method::unified_raw: break;
    }
    return unified_interval_unit(cl, x).upper;
  };
  double mean = 0.0;
  switch (method) {
    case Method::classical: mean = level_deviate(cl); break;
    case Method::bayes: mean = integrate(unit, -39.0, 39.0); break;
    case Method::unified:
    case Method::unified_raw:
      mean =
          integrate(unit, -39.0, 0.0) + kInvSqrtTwoPi + 0.5 * upper_tail_inverse(0.5 * (1.0 - cl));
      break;
  }
  return {sigma * mean,       sigma * unit(0.0), sigma * unit(-2.0),
          sigma * unit(-1.0), sigma * unit(1.0), sigma * unit(2.0)};
}

Expected poisson_expected(Method method, double cl, double b) {
  b = effective_background(b);
  // The first piece of the tables' supremum moves by a step or two from one count to the next:
  // each count's search starts from its neighbour's.
  Count hint = 0;
  auto limit = [&](Count k) {
    switch (method) {
      case Method::classical: return poisson_classical(cl, k, b);
      case Method::bayes: return poisson_bayes(cl, k, b);
      case Method::unified: return poisson_unified_from(cl, k, b, false, &hint).upper;
      case Method::unified_raw: return poisson_unified_from(cl, k, b, true, nullptr).upper;
    }
    return std::numeric_limits<double>::quiet_NaN();
  };
  // The band: the smallest k with P(N <= k | b) >= q, by bisection on k.
  auto quantile_count = [&](double q) {
    // P(N > b + 8 sqrt(b) + 8 | b) is below Phi(-2) (Chernoff): hi is above every quantile
    // asked for, and a count for any b of the domain (a few million at most).
    Count lo = 0;
    Count hi = static_cast<Count>(b + 8.0 * std::sqrt(b) + 8.0);
    while (poisson_cdf(hi, b) < q) hi += hi / 2 + 1;
    while (lo < hi) {
      const Count mid = lo + (hi - lo) / 2;
      if (poisson_cdf(mid, b) >= q) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  };
  const double minus2 = 0.022750131948179207;  // Phi(-2)
  const double minus1 = 0.15865525393145705;   // Phi(-1)
  const Count quantiles[5] = {quantile_count(minus2), quantile_count(minus1), quantile_count(0.5),
                              quantile_count(1.0 - minus1), quantile_count(1.0 - minus2)};
  // The mean, between cut-offs where the weight beyond times a bound on the limit is below the
  // tolerance (the header's derivation), its scale that of the largest limit of the band.
  const double tolerance = 1e-13 * (1.0 + std::fabs(limit(quantiles[4])));
  Count top = std::max<Count>(2, static_cast<Count>(std::floor(b)) + 1);
  while (limit_bound(cl, top, b) / static_cast<double>(top) * b * poisson_sf(top - 2, b) >
         tolerance) {
    top += 1 + top / 8;
  }
  Count bottom = std::max<Count>(0, static_cast<Count>(std::floor(b)));
  while (bottom > 0 && poisson_cdf(bottom - 1, b) * (limit_bound(cl, bottom, b) + b) > tolerance) {
    bottom -= 1 + bottom / 8;
    bottom = std::max<Count>(0, bottom);
  }
  // Each count's limit once, in order (the band's counts lie among them).
  std::vector<double> limits;
  limits.reserve(static_cast<std::size_t>(top - bottom));
  double mean = 0.0;
  for (Count k = bottom; k < top; ++k) {
    limits.push_back(limit(k));
    mean += poisson_pmf(k, b) * limits.back();
  }
  auto at = [&](Count k) {
    return k >= bottom && k < top ? limits[static_cast<std::size_t>(k - bottom)] : limit(k);
  };
  Expected e{};
  e.mean = mean;
  e.minus2 = at(quantiles[0]);
  e.minus1 = at(quantiles[1]);
  e.median = at(quantiles[2]);
  e.plus1 = at(quantiles[3]);
  e.plus2 = at(quantiles[4]);
  return e;
}

}  // namespace uplimit
