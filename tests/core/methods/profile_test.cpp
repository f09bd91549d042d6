// The profile-likelihood interval against the published values and against an independent
// 40-digit construction (profile_oracle.py: nested one-dimensional maximisations in mpmath, no
// closed form; its table profile_cases.tsv is read here), and its rules.
#include "core/methods/profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/counts_cases.hpp"

namespace uplimit {
namespace {

Counts with_sideband(std::int64_t n, std::int64_t off, double tau) {
  Counts c;
  c.n = n;
  c.background = BackgroundForm::sideband;
  c.off = off;
  c.tau = tau;
  return c;
}

Counts with_background(std::int64_t n, double b, double b_sd = 0.0) {
  Counts c;
  c.n = n;
  c.background = b_sd > 0.0 ? BackgroundForm::gauss : BackgroundForm::known;
  c.b = b;
  c.b_sd = b_sd;
  return c;
}

Counts gauss_efficiency(Counts c, double eff, double eff_sd) {
  c.efficiency = EfficiencyForm::gauss;
  c.eff = eff;
  c.eff_sd = eff_sd;
  return c;
}

Counts binomial_efficiency(Counts c, std::int64_t k, std::int64_t m) {
  c.efficiency = EfficiencyForm::binomial;
  c.eff_k = k;
  c.eff_m = m;
  return c;
}

Counts known_efficiency(Counts c, double eff) {
  c.eff = eff;
  return c;
}

bool within_bound(double got, double want) {
  if (std::isinf(want) || std::isnan(want))
    return got == want || (std::isnan(got) && std::isnan(want));
  return std::fabs(got - want) <= std::max(1e-9, 1e-10 * std::fabs(want));
}

// The published ends: the profile-likelihood tutorial's (its upper ends 1 to 3 units of the sixth
// digit high, its root search stopping early: the exact ends here, which the construction gives),
// the 3-sigma sideband ends of an astronomy paper, and the ends where the tutorial departs from
// the exact construction (a Gaussian background let below zero: 4.91504 printed, 4.42836 with
// bkg >= 0; its model 1 printing 11.5943 at a statistic of 2.48 where cl 0.90 needs 2.71).
TEST(ProfileInterval, PublishedEnds) {
  const double three_sigma = std::erf(3.0 / std::sqrt(2.0));
  struct Case {
    double cl;
    Counts counts;
    bool bounded;
    double lower;
    double upper;
    double tolerance;  // relative, to the printed digits
  };
  const Case cases[] = {
      {0.95, gauss_efficiency(with_sideband(10, 3, 2.5), 0.9, 0.05), true, 3.88417, 18.45826, 1e-6},
      {0.99, gauss_efficiency(with_background(10, 5.0, 0.5), 0.9, 0.05), true, 0.0, 17.50037, 1e-6},
      {0.68, known_efficiency(with_sideband(1, 7, 5.0), 0.25), false, 0.0, 4.088043, 1e-6},
      {0.68, known_efficiency(with_sideband(1, 7, 5.0), 0.25), true, 0.0, 4.46592, 1e-5},
      {0.90, binomial_efficiency(with_background(25, 10.0), 500, 750), true, 11.4655, 36.30320,
       1e-5},
      {0.95, gauss_efficiency(with_background(15, 10.0), 0.77, 0.15), true, 0.0, 20.17455, 1e-6},
      {0.80, known_efficiency(with_background(1, 0.0, 1.0), 0.65), true, 0.0, 4.42836, 1e-5},
      {0.90, binomial_efficiency(with_sideband(5, 10, 2.5), 50, 100), true, 0.0, 12.1019, 1e-5},
      {three_sigma, with_sideband(5, 1, 1.0), true, 0.0, 14.222831, 1e-7},
      {three_sigma, with_sideband(10, 5, 1.0 / 0.3), true, 1.1183813, 21.309229, 1e-7},
  };
  for (const Case& c : cases) {
    const Interval i = profile_interval(c.cl, c.counts, c.bounded);
    EXPECT_NEAR(i.lower, c.lower, c.tolerance * std::max(1.0, c.lower)) << c.counts.n;
    EXPECT_NEAR(i.upper, c.upper, c.tolerance * c.upper) << c.counts.n;
  }
}

// Where the statistic's limit stays below the quantile the upper end is +inf, decided before any
// search; with bounded = false and the best fit far below zero the set is empty.
TEST(ProfileInterval, OpenAndEmptySets) {
  // A Gaussian efficiency: the limit of the statistic is (eff / eff_sd)^2, here 1.78 < 2.71.
  EXPECT_EQ(profile_interval(0.9, gauss_efficiency(with_background(3, 0.0), 0.2, 0.15), true).upper,
            HUGE_VAL);
  EXPECT_LT(profile_interval(0.9, gauss_efficiency(with_background(3, 0.0), 0.2, 0.1), true).upper,
            HUGE_VAL);  // 4 > 2.71: finite
  // No success among the trials: the efficiency may be 0 and s free.
  EXPECT_EQ(profile_interval(0.9, binomial_efficiency(with_background(3, 0.0), 0, 10), true).upper,
            HUGE_VAL);
  const Interval empty = profile_interval(0.68, with_sideband(0, 50, 1.0), false);
  EXPECT_TRUE(std::isnan(empty.lower) && std::isnan(empty.upper));
  const Interval bounded = profile_interval(0.68, with_sideband(0, 50, 1.0), true);
  EXPECT_EQ(bounded.lower, 0.0);
  EXPECT_GT(bounded.upper, 0.0);
}

// n = 0 over a known background is the likelihood ratio 2 s exactly: the end is q / 2, to the
// stated 1e-13 (1 + s + n + b) (the best fit's deviance b is subtracted).
TEST(ProfileInterval, NoCountsOverAKnownBackgroundHasAClosedForm) {
  for (const double b : {0.0, 3.0, 1e4}) {
    const Interval i = profile_interval(0.9, with_background(0, b), true);
    EXPECT_EQ(i.lower, 0.0);
    EXPECT_NEAR(i.upper, 0.5 * 1.6448536269514722 * 1.6448536269514722, 1e-13 * (2.4 + b)) << b;
  }
}

// Far out in the doubles' range (a b_sd of 1e-300 or 1e300, counts to 2^62, backgrounds to
// 1e300) every bounded interval is a set of numbers: 0 <= lower <= upper, +inf an upper end at
// most, never a NaN.
TEST(ProfileInterval, ExtremeArgumentsGiveIntervals) {
  for (const std::int64_t n :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{10000}, std::int64_t{1} << 62}) {
    for (const double b : {0.0, 1e-300, 1.0, 1e10, 1e300}) {
      for (const double sd : {0.0, 1e-300, 1.0, 1e300}) {
        for (const double eff_sd : {0.0, 0.1, 1e300}) {
          const Counts c = gauss_efficiency(with_background(n, b, sd), 0.5, eff_sd);
          const Interval i = profile_interval(0.9, c, true);
          EXPECT_TRUE(i.lower >= 0.0 && i.upper >= i.lower)
              << n << " " << b << " " << sd << " " << eff_sd << ": " << i.lower << " " << i.upper;
        }
      }
    }
  }
}

// A sideband far larger than the signal region measures its background exactly: the interval
// is that of the known background off / tau, however large tau (the quadratic's (1 + tau) c
// overflowed before, and its far sidebands gave other ends).
TEST(ProfileInterval, AHugeSidebandIsAKnownBackground) {
  for (const double tau : {1e100, 1e300, 1.7e308}) {
    for (const std::int64_t off : {std::int64_t{3}, (std::int64_t{1} << 53) - 1}) {
      for (const std::int64_t n : {0, 5}) {
        const Interval side = profile_interval(0.9, with_sideband(n, off, tau), true);
        const Interval known =
            profile_interval(0.9, with_background(n, static_cast<double>(off) / tau), true);
        EXPECT_NEAR(side.lower, known.lower, 1e-12) << tau << " " << off << " " << n;
        EXPECT_NEAR(side.upper, known.upper, 1e-12) << tau << " " << off << " " << n;
      }
    }
  }
}

// Every row of the independent construction's table, to the library's bound.
TEST(ProfileInterval, AgainstTheIndependentConstruction) {
  const std::vector<testing::CountsCase> rows = testing::read_counts_cases(UPLIMIT_PROFILE_CASES);
  for (const testing::CountsCase& row : rows) {
    const std::string& line = row.line;
    ASSERT_EQ(profile_rule(row.cl, row.counts), Rule::none) << line;
    const Interval i = profile_interval(row.cl, row.counts, row.cell("bounded") == "1");
    EXPECT_TRUE(within_bound(i.lower, std::stod(row.cell("lower"))))
        << line << "\n  got " << i.lower;
    EXPECT_TRUE(within_bound(i.upper, std::stod(row.cell("upper"))))
        << line << "\n  got " << i.upper;
  }
  EXPECT_GT(rows.size(), 100U);
}

TEST(ProfileInterval, RulesInTheirOrder) {
  Counts mixed = with_sideband(3, 2, 1.0);
  mixed.b = 1.0;
  Counts half_binomial = binomial_efficiency(with_background(3, 1.0), 2, 0);
  Counts negative_sd = with_background(3, 1.0);
  negative_sd.background = BackgroundForm::gauss;
  negative_sd.b_sd = -1.0;
  Counts unknown_form = with_background(3, 1.0);
  unknown_form.background = static_cast<BackgroundForm>(7);
  struct Case {
    double cl;
    Counts counts;
    Rule rule;
  };
  const Case cases[] = {
      {NAN, with_background(3, 1.0), Rule::finite},
      {1.0, with_background(3, 1.0), Rule::level},
      {0.9, with_background(-1, 1.0), Rule::count},
      {0.9, mixed, Rule::background_form},
      {0.9, unknown_form, Rule::background_form},
      {0.9, with_sideband(3, -2, 1.0), Rule::sideband_count},
      {0.9, with_sideband(3, 2, 0.0), Rule::tau},
      {0.9, with_background(3, -1.0), Rule::background},
      {0.9, negative_sd, Rule::background_sd},
      {0.9, known_efficiency(with_background(3, 1.0), 0.0), Rule::efficiency},
      {0.9, gauss_efficiency(with_background(3, 1.0), 0.5, -0.1), Rule::efficiency_sd},
      {0.9, half_binomial, Rule::trials},
      {0.9, binomial_efficiency(with_background(3, 1.0), 5, 4), Rule::trials},
      {0.9, gauss_efficiency(binomial_efficiency(with_background(3, 1.0), 1, 4), 0.5, 0.1),
       Rule::efficiency_form},
  };
  for (const Case& c : cases) EXPECT_EQ(profile_rule(c.cl, c.counts), c.rule) << c.counts.n;
}

}  // namespace
}  // namespace uplimit
