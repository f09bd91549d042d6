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

TEST(Asimov, EachRuleRefusesItsArgument) {
  EXPECT_EQ(asimov_rule(50, 100, 7), Rule::none);
  EXPECT_EQ(asimov_rule(-1, 100, 7), Rule::signal);
  EXPECT_EQ(asimov_rule(50, 0, 7), Rule::asimov_background);
  EXPECT_EQ(asimov_rule(50, 100, -1), Rule::background_sd);
  EXPECT_EQ(asimov_rule(std::numeric_limits<double>::quiet_NaN(), 100, 7), Rule::finite);
}

}  // namespace
}  // namespace uplimit
