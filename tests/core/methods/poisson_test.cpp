// The Poisson distribution against an independent evaluation of the incomplete gamma ratios, at
// the bound poisson.cpp derives: each result r = e^-E' within (18 E' + 50) u relative, checked
// where r is above 1e-300 (below that the oracle's long double and ours part ways only in the
// exponent's conditioning). Also the exact ends and the arguments at the edges of the domain.
#include "core/methods/poisson.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include "core/methods/normal.hpp"
#include "core/methods/poisson_p.hpp"
#include "core/methods/poisson_z.hpp"
#include "reference/function_oracle.hpp"
#include "support/sweep.hpp"

namespace uplimit {
namespace {

constexpr double u = 0x1p-53;

#ifdef UPLIMIT_HAVE_FUNCTION_ORACLE
struct Worst {
  double ratio = 0.0;  // error / bound
  double relative = 0.0;
};

// One comparison at the bound; returns the error over the bound.
double check(double got, oracle::Long want, const char* what, std::int64_t n, double mu) {
  if (want < 1e-300L) return 0.0;
  const double e_prime = -std::log(static_cast<double>(want));
  const double bound = (18.0 * e_prime + 50.0) * u;
  const double err = static_cast<double>(std::fabs((got - want) / want));
  EXPECT_LE(err, bound) << what << " n " << n << " mu " << mu;
  return err / bound;
}

// n log-uniform to n_max, mu around the mode (within 12 standard deviations) or spread over a
// factor e^3 either way; every function at each point.
void sweep(std::uint64_t seed, int points, double n_max) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0.0;
  double worst_near = 0.0;
  for (int i = 0; i < points; ++i) {
    const auto n = static_cast<std::int64_t>(std::exp(unit(rng) * std::log(n_max + 1.0)) - 1.0);
    const double a = static_cast<double>(n) + 1.0;
    double mu = a + std::sqrt(a) * (24.0 * unit(rng) - 12.0);
    if (i % 3 == 0) mu = a * std::exp(6.0 * unit(rng) - 3.0);
    if (!(mu > 0.0)) continue;
    const oracle::Long q = oracle::gamma_q(a, mu);
    const oracle::Long p = oracle::gamma_p(a, mu);
    const double r = std::fmax(check(poisson_cdf(n, mu), q, "cdf", n, mu),
                               check(poisson_sf(n, mu), p, "sf", n, mu));
    worst = std::fmax(worst, r);
    if (std::fabs(mu - a) < 3.0 * std::sqrt(a)) {
      worst_near = std::fmax(worst_near, std::fabs(poisson_cdf(n, mu) / q - 1.0L));
    }
    worst = std::fmax(worst,
                      check(poisson_pmf(n, mu), oracle::gamma_p_derivative(a, mu), "pmf", n, mu));
  }
  std::printf(
      "largest error / bound %.3g; relative error of the cdf within 3 sd of the mode %.3g\n", worst,
      worst_near);
}
#endif

TEST(PoissonDistribution, AgainstTheOracleAroundAndFarFromTheMode) {
#ifndef UPLIMIT_HAVE_FUNCTION_ORACLE
  GTEST_SKIP() << "no function oracle";
#else
  sweep(20240601, 20000, 2e6);
#endif
}

TEST(PoissonDistribution, SlowAgainstTheOracleToLargeCounts) {
#ifndef UPLIMIT_HAVE_FUNCTION_ORACLE
  GTEST_SKIP() << "no function oracle";
#else
  // To 2e6: beyond that the oracle's own long double evaluation loses digits (1.6e-13 at
  // n = 4.7e6, 7e-12 at n = 3.7e8; see the next test).
  sweep(77, test::sweep_sampled() ? 20000 : 2000000, 2e6);
#endif
}

// Beyond the oracle's reach: the pmf from n ln mu - mu - ln n! with Stirling's series, in 50
// decimal digits (E' = 71.9 and 73.9: bounds 1.5e-13).
TEST(PoissonDistribution, PmfAtCountsBeyondTheOraclesReach) {
  EXPECT_NEAR(poisson_pmf(4660998, 4636742.7988282964) / 5.79052557094616626e-32, 1.0, 1.5e-13);
  EXPECT_NEAR(poisson_pmf(374764798, 374547297.28948021) / 7.81493215631164530e-33, 1.0, 1.5e-13);
}

// Each of the methods near its boundaries: the small-order sums against the expansion at
// a = 20 (both sides of the switch), the expansion against the sums at |eta| = 1.
TEST(PoissonDistribution, ContinuousAcrossTheSwitchesBetweenMethods) {
  for (std::int64_t n : {18, 19, 20, 50, 1000}) {
    const double a = static_cast<double>(n) + 1.0;
    // lambda - 1 - ln lambda = 1/2 at lambda = 0.3017 and 2.3603: where |eta| = 1.
    for (double lambda : {0.30, 0.3017, 0.3018, 0.5, 1.0, 1.5, 2.36, 2.3603, 2.3604, 2.5}) {
      const double mu = a * lambda;
      const double q = poisson_cdf(n, mu);
      const double p = poisson_sf(n, mu);
      EXPECT_NEAR(p + q, 1.0, 4e-16) << n << " " << mu;
      EXPECT_GT(q, poisson_cdf(n, std::nextafter(mu, 2.0 * mu)) * (1.0 - 1e-14));
    }
  }
}

TEST(PoissonDistribution, ExactEndsAndExtremeArgumentsGiveNumbers) {
  EXPECT_EQ(poisson_cdf(0, 0.0), 1.0);
  EXPECT_EQ(poisson_sf(7, 0.0), 0.0);
  EXPECT_EQ(poisson_pmf(0, 0.0), 1.0);
  EXPECT_EQ(poisson_pmf(3, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(poisson_cdf(0, 2.5), std::exp(-2.5));
  EXPECT_NEAR(poisson_sf(0, 1e-20) / 1e-20, 1.0, 1e-13);  // 1 - e^-mu without cancellation
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const double max = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (std::int64_t n : std::initializer_list<std::int64_t>{0, 1, 19, 20, 1000000, big - 1, big}) {
    for (double mu : {tiny, 1e-300, 0.5, 30.0, 1e6, 9.2233720368547758e18, 1e300, max}) {
      const double q = poisson_cdf(n, mu);
      const double p = poisson_sf(n, mu);
      const double f = poisson_pmf(n, mu);
      EXPECT_TRUE(q >= 0.0 && q <= 1.0 && p >= 0.0 && p <= 1.0 && f >= 0.0 && f <= 1.0)
          << n << " " << mu << ": " << q << " " << p << " " << f;
    }
  }
  // At the largest counts the deviation from the mean is exact: the mode sits at one half.
  EXPECT_NEAR(poisson_cdf(big - 1, 9.2233720368547758e18), 0.5, 1e-9);
}

// The p-value P(N >= n | b) against the regularized incomplete gamma function evaluated in
// 40-digit arbitrary precision (mpmath's gammainc, independently of this code), each to the
// stated bound (18 E + 50) u, E = -ln p; and the rule of each refused argument.
TEST(PoissonP, AgainstArbitraryPrecisionWithinItsBound) {
  struct Case {
    std::int64_t n;
    double b;
    double p;
  };
  const Case cases[] = {
      {0, 3.0, 1.0},
      {1, 0.5, 0.3934693402873665764},
      {5, 5.0, 0.55950671493478758856},
      {10, 3.0, 0.0011024881301154797421},
      {30, 2.5, 2.918888692992195252e-22},
      {100, 50.0, 3.2000653245851252938e-10},
      {1000, 900.0, 0.00054990226571178292301},
      {3, 1e-10, 1.6666666665416668488e-31},
      {50, 1.0, 1.2337508979097351272e-65},
      {600, 100.0, 3.5259235414894102907e-252},
      {10, 1e3, 1.0},
      {7, 0.0, 0.0},
  };
  constexpr double u = 0x1p-53;
  for (const Case& c : cases) {
    const double got = poisson_p(c.n, c.b);
    const double bound = c.p == 0.0 ? 0.0 : (18.0 * -std::log(c.p) + 50.0) * u * c.p;
    EXPECT_NEAR(got, c.p, bound) << c.n << " " << c.b;
  }
  EXPECT_EQ(poisson_p(std::numeric_limits<std::int64_t>::max(), 1e300), 1.0);
  EXPECT_EQ(poisson_p(std::numeric_limits<std::int64_t>::max(), 1.0), 0.0);

  EXPECT_EQ(p_rule(3, 1.0), Rule::none);
  EXPECT_EQ(p_rule(-1, 1.0), Rule::count);
  EXPECT_EQ(p_rule(3, -1.0), Rule::background);
  EXPECT_EQ(p_rule(-1, std::numeric_limits<double>::quiet_NaN()), Rule::finite);
  EXPECT_EQ(p_rule(3, std::numeric_limits<double>::infinity()), Rule::finite);
}

// The significance Z against a 60-digit construction (mpmath: p from gammainc, then the root of
// ln(erfc(z / sqrt 2) / 2) = ln p, or of ln q for p > 1/2), independently of this code: within
// 1e-12 absolutely or relatively, also where p underflows (ln p = -7308) and far below zero.
TEST(PoissonZ, AgainstArbitraryPrecisionFromTheLogarithmOfP) {
  struct Case {
    std::int64_t n;
    double b;
    double z;
  };
  const Case cases[] = {
      {10, 3.0, 3.0611377499178331433},
      {1, 0.5, 0.27028802073873585392},
      {5, 5.0, -0.14971867956893130525},
      {100, 50.0, 6.1802471984763325971},
      {600, 100.0, 33.898322336462014177},
      {1000, 50.0, 63.952742049278276097},
      {3000, 100.0, 120.85335593644772261},
      {1, 10.0, -3.9139462405318930773},
      {3, 30.0, -6.4828259387411552234},
      {50, 1.0, 17.070342006303518007},
      {2, 1e-3, 4.8917696569958743813},
      // A subnormal background, and one so large that 2 |ln q| overflows.
      {2, 5e-324, 54.491393324566243892},
      {5, 5e-324, 86.274112559080264797},
      {1000, 5e-324, 1225.0258531504079996},
      {1, 1e30, -1414213562373095.0629},
      {1000000, 1e300, -1.4142135623730950859e150},
      {1, 1.7e308, -1.8439088914585774288e154},
  };
  for (const Case& c : cases) {
    const double got = poisson_z(c.n, c.b);
    EXPECT_NEAR(got, c.z, 1e-12 * std::max(1.0, std::fabs(c.z))) << c.n << " " << c.b;
  }
  EXPECT_EQ(poisson_z(0, 3.0), -HUGE_VAL);
  EXPECT_EQ(poisson_z(4, 0.0), HUGE_VAL);
  // The far ends give numbers: a count far above its background, and far below it.
  const double far_above = poisson_z(std::numeric_limits<std::int64_t>::max(), 1.0);
  const double far_below = poisson_z(1, 1e6);
  EXPECT_TRUE(std::isfinite(far_above) && far_above > 1e9) << far_above;
  EXPECT_TRUE(std::isfinite(far_below) && far_below < -1000.0) << far_below;
}

// ln Q and its inverse where Q underflows, against the same construction's digits.
TEST(NormalTail, LogarithmAndItsInverseBeyondTheDoubleRange) {
  for (const double z : {0.5, 5.0, 27.9, 28.4, 40.0, 134.2, 1e4}) {
    const double back = upper_tail_inverse_log(upper_tail_log(z));
    EXPECT_NEAR(back, z, 2e-14 * z) << z;
  }
  EXPECT_NEAR(upper_tail_log(40.0), -804.60844201375379, 1e-12);
}

}  // namespace
}  // namespace uplimit
