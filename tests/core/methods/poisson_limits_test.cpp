// The Poisson limits: the published tables to their printed digits, and seeded sweeps against
// the inverse of the independently evaluated incomplete gamma ratio at the interface's
// promise, 1e-9 absolute or 1e-12 relative, whichever is larger; extreme arguments give numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <random>

#include "core/methods/limits.hpp"
#include "reference/function_oracle.hpp"
#include "support/sweep.hpp"

namespace uplimit {
namespace {

struct Row {
  double cl;
  double b;
  bool bayes_only;
  double limits[11];  // n = 0 .. 10
};

// At b = 0 the two methods coincide; the Bayesian row at b = 3.
const Row kPublished[] = {
    {0.90, 0.0, false, {2.30, 3.89, 5.32, 6.68, 7.99, 9.27, 10.53, 11.77, 12.99, 14.21, 15.41}},
    {0.95, 0.0, false, {3.00, 4.74, 6.30, 7.75, 9.15, 10.51, 11.84, 13.15, 14.43, 15.71, 16.96}},
    {0.90, 3.0, true, {2.30, 2.84, 3.52, 4.36, 5.34, 6.44, 7.60, 8.80, 10.00, 11.21, 12.41}},
};

TEST(PoissonLimits, PublishedTablesToTheirPrintedDigits) {
  for (const Row& row : kPublished) {
    for (int n = 0; n <= 10; ++n) {
      const double want = row.limits[n];
      EXPECT_NEAR(poisson_bayes(row.cl, n, row.b), want, 0.005) << row.cl << " " << n;
      if (!row.bayes_only) {
        EXPECT_NEAR(poisson_classical(row.cl, n, row.b), want, 0.005) << row.cl << " " << n;
      }
    }
  }
}

#ifdef UPLIMIT_HAVE_FUNCTION_ORACLE
using oracle::Long;

// The signal at which the oracle's Q(n + 1, mu) is q.
Long oracle_signal(Long q, std::int64_t n, double b) {
  const Long a = static_cast<Long>(n) + 1.0L;
  const Long mu = q <= 0.5L ? oracle::gamma_q_inv(a, q) : oracle::gamma_p_inv(a, 1.0L - q);
  return mu - b;
}

// Both limits at (cl, n, b) against the oracle; returns the larger error over the allowance.
double check_against_oracle(double cl, std::int64_t n, double b) {
  const Long alpha = 1.0L - cl;
  const Long a = static_cast<Long>(n) + 1.0L;
  const Long q_b = oracle::gamma_q(a, b);
  double worst = 0.0;
  for (bool bayes : {false, true}) {
    // Where (1 - cl) Q(n + 1, b) underflows the long double, the oracle has no answer.
    if (bayes && q_b < 1e-4000L) continue;
    const Long want = oracle_signal(bayes ? alpha * q_b : alpha, n, b);
    const double got = bayes ? poisson_bayes(cl, n, b) : poisson_classical(cl, n, b);
    const double allowed = std::fmax(1e-9, 1e-12 * std::fabs(static_cast<double>(want)));
    const double err = static_cast<double>(std::fabs(got - want));
    EXPECT_LE(err, allowed) << (bayes ? "bayes" : "classical") << " cl " << cl << " n " << n
                            << " b " << b;
    worst = std::fmax(worst, err / allowed);
  }
  return worst;
}

// n and b log-uniform to their maxima (n = 0 and b = 0 among them), cl log-uniform in 1 - cl
// over (1e-4, 1/2).
void sweep(std::uint64_t seed, int points, double n_max, double b_max) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0.0;  // error over the allowance
  for (int i = 0; i < points; ++i) {
    const auto n = static_cast<std::int64_t>(std::exp(unit(rng) * std::log(n_max + 2.0)) - 1.0);
    const double b = i % 7 == 0 ? 0.0 : std::exp(unit(rng) * std::log(b_max + 1.0)) - 1.0;
    const double cl = 1.0 - std::exp(std::log(0.5) + unit(rng) * std::log(2e-4));
    worst = std::fmax(worst, check_against_oracle(cl, n, b));
  }
  std::printf("largest error over the allowance (max(1e-9, 1e-12 |s|)): %.3g\n", worst);
}
#endif

TEST(PoissonLimits, AgainstTheOracleForCountsAndBackgroundsToTenThousand) {
#ifndef UPLIMIT_HAVE_FUNCTION_ORACLE
  GTEST_SKIP() << "no function oracle";
#else
  sweep(11, 3000, 1e4, 1e4);
#endif
}

// To the edge of the domain, b = 1e6: there the subtraction s = mu - b alone costs 5.6e-11.
TEST(PoissonLimits, AgainstTheOracleToTheBackgroundsEdge) {
#ifndef UPLIMIT_HAVE_FUNCTION_ORACLE
  GTEST_SKIP() << "no function oracle";
#else
  sweep(13, 400, 1e6, 1e6);
  // Where the count is near the background the classical limit is near zero, held absolutely;
  // far below it the Bayesian one needs Q(n + 1, b) near e^-1e6.
  double worst = 0.0;
  for (double cl : {0.5, 0.9, 0.9999}) {
    for (double k : {-40.0, -3.0, -1.3, 0.0, 1.3, 3.0, 40.0}) {
      for (double b : {9.99e5, 1e6}) {
        worst = std::fmax(worst, check_against_oracle(cl, std::llround(b + k * std::sqrt(b)), b));
      }
    }
    for (std::int64_t n : {1, 10, 1000, 100000})
      worst = std::fmax(worst, check_against_oracle(cl, n, 1e6));
  }
  std::printf("at the edge: %.3g of the allowance\n", worst);
#endif
}

TEST(PoissonLimits, SlowAgainstTheOracleToAHundredThousand) {
#ifndef UPLIMIT_HAVE_FUNCTION_ORACLE
  GTEST_SKIP() << "no function oracle";
#else
  sweep(12, test::sweep_sampled() ? 2000 : 200000, 1e5, 1e5);
#endif
}

// Levels far below 1/2 ask for P(n + 1, mu) far below the mode, tiny with a tinier slope: the
// classical limit at b = 0 against the oracle's inverse of P, to 1e-12 relative.
TEST(PoissonLimits, TinyLevelsAgainstTheOracle) {
#ifndef UPLIMIT_HAVE_FUNCTION_ORACLE
  GTEST_SKIP() << "no function oracle";
#else
  for (double cl : {4.9e-324, 1e-300, 6.8e-108, 1e-10, 0.01, 0.3, 0.49}) {
    for (std::int64_t n : {1, 25, 35, 74, 1000, 1000000}) {
      const Long want = oracle::gamma_p_inv(static_cast<Long>(n) + 1.0L, static_cast<Long>(cl));
      const double got = poisson_classical(cl, n, 0.0);
      EXPECT_LE(std::fabs(static_cast<Long>(got) - want), 1e-12L * want) << cl << " " << n;
      EXPECT_EQ(poisson_bayes(cl, n, 0.0), got) << cl << " " << n;
    }
  }
#endif
}

// The two limits' relations: the Bayesian one is never negative and at least the classical;
// the classical one may be negative, never below -b.
TEST(PoissonLimits, BayesianAtLeastClassicalAndClassicalAboveMinusB) {
  for (double cl : {0.5, 0.9, 0.9999}) {
    for (std::int64_t n : {0, 1, 5, 30, 200}) {
      for (double b : {0.0, 0.5, 10.0, 100.0, 1000.0}) {
        const double c = poisson_classical(cl, n, b);
        const double y = poisson_bayes(cl, n, b);
        EXPECT_GE(c, -b);
        EXPECT_GE(y, 0.0);
        EXPECT_GE(y, c - 1e-9 * std::fmax(1.0, std::fabs(c)));
      }
    }
  }
  // Far above the count the Bayesian limit tends to -ln(1 - cl) / (1 - n / b); at n = 0 it is
  // -ln(1 - cl) for every b, and the classical one that less b.
  for (double b : {0.0, 1e-320, 2.5, 1e4, 1e17, 1e300}) {
    EXPECT_NEAR(poisson_bayes(0.9, 0, b), std::log(10.0), 1e-15) << b;
    EXPECT_NEAR(poisson_classical(0.9, 0, b), std::log(10.0) - b, 1e-15 * (1.0 + b)) << b;
  }
  EXPECT_NEAR(poisson_bayes(0.9, 10, 1e6), std::log(10.0) / (1.0 - 1e-5), 1e-6);
}

TEST(PoissonLimits, ExtremeArgumentsGiveNumbers) {
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (double cl : {tiny, 1e-300, 0.3, 0.5, 0.9999, 1.0 - 0x1p-53}) {
    for (std::int64_t n : std::initializer_list<std::int64_t>{0, 1, 25, 1000000, big}) {
      for (double b : {0.0, 1e-300, 2.5, 1e6, 1e18, 1e300}) {
        const double c = poisson_classical(cl, n, b);
        const double y = poisson_bayes(cl, n, b);
        EXPECT_TRUE(std::isfinite(c) && c >= -b) << cl << " " << n << " " << b << ": " << c;
        EXPECT_TRUE(std::isfinite(y) && y >= 0.0) << cl << " " << n << " " << b << ": " << y;
      }
    }
  }
}

}  // namespace
}  // namespace uplimit
