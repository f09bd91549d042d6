// The on/off significance against the published table (Cousins, Linnemann and Tucker, Table 1,
// to its two decimals; Li and Ma's values from an astronomy package's tests, to seven) and a
// 60-digit construction of equation 17 (mpmath, independently of this code), and its rules.
#include "core/methods/on_off.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace uplimit {
namespace {

struct Case {
  double n_on;
  double n_off;
  double tau;
  double z;  // the 60-digit construction's value
};

TEST(OnOff, AgainstThePublishedTableAndArbitraryPrecision) {
  const Case cases[] = {
      {4, 5, 5.0, 1.9473014514995273518},
      {6, 18.78, 14.44, 2.8152984528593177591},
      {50, 55, 2.0, 3.0231884069663190842},
      {200, 10, 0.1, 2.3823230166071297797},
      {498426, 493434, 1.0, 5.0124529062473841487},
      {2119449, 23650096, 11.21, 6.4047512387285546744},
      {5, 1, 1, 1.706174569123478481},
      {10, 23, 10, 3.4434155228203955985},
      {0, 5, 1, -2.6327688477341593412},
      {5, 0, 2, 3.3145320765805083567},
      {3, 30, 2, -3.2884035326353738425},
      {1e-3, 2, 0.5, -2.0923808879008820261},
      {7, 7, 1, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(z_lima(c.n_on, c.n_off, c.tau), c.z, std::max(1e-12 * std::fabs(c.z), 1e-12))
        << c.n_on << " " << c.n_off << " " << c.tau;
  }
  // The table's Z_PL column, as printed.
  const double printed[][4] = {{4, 5, 5.0, 1.95},           {6, 18.78, 14.44, 2.82},
                               {50, 55, 2.0, 3.02},         {200, 10, 0.1, 2.38},
                               {498426, 493434, 1.0, 5.01}, {2119449, 23650096, 11.21, 6.40}};
  for (const auto& p : printed)
    EXPECT_NEAR(z_lima(p[0], p[1], p[2]), p[3], 0.005) << p[0] << " " << p[1];
  EXPECT_EQ(z_lima(0, 0, 3), 0.0);
}

// Arguments at the ends of the double range, where n_off / tau, n_on + n_off or Z^2 would
// overflow and a count or the deviance would fall among the subnormal numbers: every one gives
// its finite Z (1200-digit construction of equation 17; on_off_oracle.py sweeps the grid).
TEST(OnOff, ExtremeArgumentsGiveTheirFiniteSignificance) {
  const Case cases[] = {
      {0, 5, 5e-324, -86.280940648638112904},
      {1e10, 1, 1e300, 3716922.188843374537},
      {1.7e308, 1.7e308, 7.0, 1.6765163729672283966e+154},
      {5e-324, 5e-324, 7.0, 2.8580884631638130802e-162},
      {3, 1e-300, 1e300, 64.378980788680417192},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(z_lima(c.n_on, c.n_off, c.tau), c.z, 1e-14 * std::fabs(c.z))
        << c.n_on << " " << c.n_off << " " << c.tau;
  }
}

TEST(OnOff, EachRuleRefusesItsArgument) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(on_off_rule(5, 1, 1), Rule::none);
  EXPECT_EQ(on_off_rule(-1, 1, 1), Rule::on_count);
  EXPECT_EQ(on_off_rule(5, -1, 1), Rule::off_count);
  EXPECT_EQ(on_off_rule(5, 1, 0), Rule::tau);
  EXPECT_EQ(on_off_rule(5, 1, -2), Rule::tau);
  EXPECT_EQ(on_off_rule(nan, 1, 1), Rule::finite);
  EXPECT_EQ(on_off_rule(5, 1, HUGE_VAL), Rule::finite);
}

}  // namespace
}  // namespace uplimit
