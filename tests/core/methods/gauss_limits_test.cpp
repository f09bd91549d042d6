// The Gaussian limits: the published values, the classical and Bayesian limits against the
// independently evaluated normal tail and its inverse in long double, the Bayesian limit far
// below zero against its asymptotic form, and the expected limits against the same integrals
// on panels half as wide and against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>

#include "core/methods/limits.hpp"
#include "core/methods/unified.hpp"
#include "reference/function_oracle.hpp"
#include "support/sweep.hpp"

namespace uplimit {
namespace {

TEST(GaussLimits, PublishedValuesToTheirPrintedDigits) {
  struct Case {
    double x0;
    double want;
    double digits;
  };
  for (const Case& c : {Case{-5.2, 0.412618, 5e-7}, Case{-4.0, 0.514914, 5e-7},
                        Case{-5.0, 0.426934, 5e-7}, Case{0.0, 1.644854, 5e-7}}) {
    EXPECT_NEAR(gauss_bayes(0.9, c.x0, 1.0), c.want, c.digits) << c.x0;
  }
  EXPECT_NEAR(gauss_classical(0.9, 0.0, 1.0), 1.281552, 5e-7);
  EXPECT_NEAR(gauss_classical(0.95, 1.0, 2.0), 1.0 + 2.0 * 1.644854, 1e-6);
}

#ifdef UPLIMIT_HAVE_FUNCTION_ORACLE
using oracle::Long;

// The Bayesian limit in units of sigma by its definition, where Q(-x) is a long double.
Long oracle_bayes(Long cl, Long x) {
  return x + oracle::upper_tail_inverse((1.0L - cl) * oracle::upper_tail(-x));
}

void sweep(std::uint64_t seed, int points) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0.0;
  for (int i = 0; i < points; ++i) {
    const double cl = 1.0 - std::exp(std::log(0.5) + unit(rng) * std::log(2e-4));
    const double x = 180.0 * unit(rng) - 140.0;  // Q(140) ~ 1e-4257 is still a long double
    const double sigma = std::exp(20.0 * unit(rng) - 10.0);
    const double x0 = x * sigma;
    const Long xl = static_cast<Long>(x0) / sigma;
    const Long want_c = static_cast<Long>(x0) + sigma * oracle::upper_tail_inverse(1.0L - cl);
    const Long want_b = sigma * oracle_bayes(cl, xl);
    for (bool bayes : {false, true}) {
      const Long want = bayes ? want_b : want_c;
      const double got = bayes ? gauss_bayes(cl, x0, sigma) : gauss_classical(cl, x0, sigma);
      const double allowed = std::fmax(1e-9 * sigma, 1e-12 * std::fabs(static_cast<double>(want)));
      const double err = static_cast<double>(std::fabs(got - want));
      EXPECT_LE(err, allowed) << (bayes ? "bayes" : "classical") << " cl " << cl << " x " << x;
      // Tighter than the promise: the derivation's 8u (|x| + 2) sigma + 2u |u| (with room
      // for the quantile's few units).
      if (bayes) {
        const double derived = 0x1p-53 * (8.0 * (std::fabs(x) + 2.0) * sigma +
                                          8.0 * static_cast<double>(std::fabs(want)));
        EXPECT_LE(err, derived) << "cl " << cl << " x " << x;
      }
      worst = std::fmax(worst, err / allowed);
    }
  }
  std::printf("largest error over the allowance (max(1e-9 sigma, 1e-12 |u|)): %.3g\n", worst);
}
#endif

TEST(GaussLimits, AgainstTheOracleAcrossLevelsAndObservations) {
#ifndef UPLIMIT_HAVE_FUNCTION_ORACLE
  GTEST_SKIP() << "no function oracle";
#else
  sweep(5, 20000);
#endif
}

TEST(GaussLimits, SlowAgainstTheOracle) {
#ifndef UPLIMIT_HAVE_FUNCTION_ORACLE
  GTEST_SKIP() << "no function oracle";
#else
  sweep(6, test::sweep_sampled() ? 20000 : 2000000);
#endif
}

// Far below zero u -> sigma (-ln(1 - cl)) / |x0 / sigma|, up to relative terms of
// (L / 2 + 1) / x^2 (L = -ln(1 - cl): from w^2 / 2 and from ln(y + w) in the equation); and
// where x0 / sigma overflows the limit is that form, not a NaN or 0.
TEST(GaussLimits, BayesianFarBelowZeroApproachesItsAsymptote) {
  for (double cl : {0.5, 0.9, 0.9999}) {
    const double level = -std::log1p(-cl);
    for (double x : {-1e3, -1e6, -1e10, -1e100, -1e200}) {
      EXPECT_NEAR(gauss_bayes(cl, x, 1.0) * -x / level, 1.0, (level / 2.0 + 1.5) / (x * x) + 1e-14)
          << x;
    }
    const double u = gauss_bayes(cl, -1e308, 0.1);
    EXPECT_NEAR(u / (level * 0.1 * (0.1 / 1e308)), 1.0, 1e-6);  // a subnormal: 6 digits left
  }
  // Continuous across the switch to the asymptotic series at x = -30.
  for (double cl : {0.6, 0.9, 0.9999}) {
    const double below = gauss_bayes(cl, std::nextafter(-30.0, -31.0), 1.0);
    const double above = gauss_bayes(cl, std::nextafter(-30.0, 0.0), 1.0);
    EXPECT_NEAR(below / above, 1.0, 3e-13) << cl;
  }
}

TEST(GaussLimits, ExtremeArgumentsGiveNumbers) {
  const double max = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (double cl : {tiny, 1e-300, 0.3, 0.5, 0.9999, 1.0 - 0x1p-53}) {
    for (double x0 : {-max, -1e300, -31.0, -1.0, 0.0, 1e-300, 5.0, 1e300, max}) {
      for (double sigma : {tiny, 1e-300, 1.0, 1e300, max}) {
        const double b = gauss_bayes(cl, x0, sigma);
        const double c = gauss_classical(cl, x0, sigma);
        EXPECT_FALSE(std::isnan(b)) << cl << " " << x0 << " " << sigma;
        EXPECT_FALSE(std::isnan(c)) << cl << " " << x0 << " " << sigma;
        EXPECT_GE(b, 0.0) << cl << " " << x0 << " " << sigma;
      }
    }
  }
}

// The band at x0 = k sigma is each method's limit there; the classical mean is z(cl); the
// unified methods agree; the means do not move when the quadrature's panels are halved (the
// integral is recomputed here on panels of width 1/4 with Simpson's rule on a fine grid).
TEST(GaussLimits, ExpectedBandsAndMeans) {
  const double sigma = 2.5;
  for (double cl : {0.6827, 0.9, 0.95, 0.9999}) {
    const Expected c = gauss_expected(Method::classical, cl, sigma);
    const Expected b = gauss_expected(Method::bayes, cl, sigma);
    const Expected u = gauss_expected(Method::unified, cl, sigma);
    const Expected r = gauss_expected(Method::unified_raw, cl, sigma);
    const double ks[] = {0.0, -2.0, -1.0, 1.0, 2.0};
    const double c_band[] = {c.median, c.minus2, c.minus1, c.plus1, c.plus2};
    const double b_band[] = {b.median, b.minus2, b.minus1, b.plus1, b.plus2};
    const double u_band[] = {u.median, u.minus2, u.minus1, u.plus1, u.plus2};
    const double r_band[] = {r.median, r.minus2, r.minus1, r.plus1, r.plus2};
    for (int i = 0; i < 5; ++i) {
      EXPECT_DOUBLE_EQ(c_band[i], gauss_classical(cl, ks[i] * sigma, sigma));
      EXPECT_DOUBLE_EQ(b_band[i], gauss_bayes(cl, ks[i] * sigma, sigma));
      EXPECT_DOUBLE_EQ(u_band[i], sigma * unified_interval_unit(cl, ks[i]).upper);
      EXPECT_EQ(u_band[i], r_band[i]);
    }
    EXPECT_NEAR(c.mean, gauss_classical(cl, 0.0, sigma), 1e-15 * sigma);
    EXPECT_EQ(u.mean, r.mean);

    // Simpson's rule on [-39, 39], step 1/64: error h^4 / 180 max |f''''| ~ 1e-10, with the
    // unified upper end's kink at 0 on a grid point.
    auto simpson = [&](auto limit) {
      const double h = 1.0 / 64.0;
      double s = 0.0;
      for (int i = 0; i <= 78 * 64; ++i) {
        const double x = -39.0 + i * h;
        const double w = (i == 0 || i == 78 * 64) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        s += w * limit(x) * std::exp(-0.5 * x * x);
      }
      return s * h / 3.0 / std::sqrt(2.0 * std::numbers::pi);
    };
    const double b_mean = simpson([&](double x) { return gauss_bayes(cl, x, 1.0); });
    const double u_mean = simpson([&](double x) { return unified_interval_unit(cl, x).upper; });
    EXPECT_NEAR(b.mean / sigma, b_mean, 1e-9) << cl;
    EXPECT_NEAR(u.mean / sigma, u_mean, 1e-9) << cl;
    // The Bayesian limit lies above the classical one everywhere, the mean too.
    EXPECT_GT(b.mean, c.mean);
  }
}

}  // namespace
}  // namespace uplimit
