// The Asimov significance against its published values (Cowan et al. and the counting note with
// a background uncertainty) and a 50-digit construction of its formula (mpmath, independently
// of this code), near s = 0 and at the extremes of sigma; and its rules.
#include "core/methods/asimov.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace uplimit {
namespace {

TEST(Asimov, AgainstPublishedValuesAndArbitraryPrecision) {
  struct Case {
    double s;
    double b;
    double b_sd;
    double z;
  };
  const Case cases[] = {
      {50, 100, 0, 4.6518310838259502083},      {50, 100, 7, 3.7195325764367519287},
      {50, 100, 10, 3.1729728607954459953},     {1e-6, 100, 0, 9.9999999833333329503e-8},
      {1e-6, 100, 3, 9.5782628349296325771e-8}, {5, 1e6, 0, 0.0049999958333420138649},
      {5, 1e6, 1e3, 0.0035355294865254830088},  {1e4, 1, 0, 405.24958756334875994},
      {1e4, 1, 0.5, 179.22937121254364429},     {3, 0.1, 1e-3, 3.9102200407128649583},
      {10, 5, 1e5, 0.000067133736340179852059},
  };
  for (const Case& c : cases) {
    // Near s = 0 the bound is absolute, u sqrt(b + b_sd^2) times a few.
    const double bound = std::max(1e-12 * c.z, 1e-15 * std::sqrt(c.b + c.b_sd * c.b_sd));
    EXPECT_NEAR(asimov_z(c.s, c.b, c.b_sd), c.z, bound) << c.s << " " << c.b << " " << c.b_sd;
  }
  // The published digits.
  EXPECT_NEAR(asimov_z(50, 100, 0), 4.65183, 5e-6);
  EXPECT_NEAR(asimov_z(50, 100, 7), 3.71953, 5e-6);
  EXPECT_NEAR(asimov_z(50, 100, 10), 3.17297, 5e-6);
  // No signal, and sigma too small to square or too large to matter: one formula.
  EXPECT_EQ(asimov_z(0, 3, 1), 0.0);
  EXPECT_EQ(asimov_z(50, 100, 1e-200), asimov_z(50, 100, 0));
  EXPECT_NEAR(asimov_z(50, 100, 1e200), 0.0, 1e-150);
}

// Arguments at the ends of the double range, where s + b, tau or Z^2 would overflow and Z may
// lie among the subnormal numbers: each gives its finite Z (a 1200-digit construction of the
// formula; on_off_oracle.py sweeps the grid).
TEST(Asimov, ExtremeArgumentsGiveTheirFiniteSignificance) {
  struct Case {
    double s;
    double b;
    double b_sd;
    double z;
  };
  const Case cases[] = {
      {1.7e308, 1, 1, 1.535154850138517449e+154},
      {1.7e308, 5e-324, 0, 7.0290593182656184877e+155},
      {1, 1.7e308, 1.7e308, 5.8823529411764707999e-309},
      {1e300, 1e-300, 1e300, 1.4142135623730950294e-300},
      {7, 1, 1e-300, 4.3898820789261953536},
  };
  for (const Case& c : cases) {
    // The subnormal result is rounded once there: a few of the smallest doubles.
    EXPECT_NEAR(asimov_z(c.s, c.b, c.b_sd), c.z, 1e-14 * c.z + 2e-323)
        << c.s << " " << c.b << " " << c.b_sd;
  }
}

TEST(Asimov, EachRuleRefusesItsArgument) {
  EXPECT_EQ(asimov_rule(50, 100, 7), Rule::none);
  EXPECT_EQ(asimov_rule(-1, 100, 7), Rule::signal);
  EXPECT_EQ(asimov_rule(50, 0, 7), Rule::asimov_background);
  EXPECT_EQ(asimov_rule(50, 100, -1), Rule::background_sd);
  EXPECT_EQ(asimov_rule(std::numeric_limits<double>::quiet_NaN(), 100, 7), Rule::finite);
}

}  // namespace
}  // namespace uplimit
