// The median expected CLs limit from the Asimov data set against its published values (to
// their four decimals) and a 60-digit construction independent of this code (mpmath: the
// background profiled by bisection and Newton's method on the likelihood's derivative, the
// limit by bisection on sqrt(q_A) = z; on_off_oracle.py sweeps seeded random cases), across
// b from 1e-3 to 1e9 and b_sd from 0 to 1e3 b; and its rules.
#include "core/methods/asimov_limit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace uplimit {
namespace {

TEST(AsimovLimit, AgainstPublishedValuesAndArbitraryPrecision) {
  struct Case {
    double cl;
    double b;
    double b_sd;
    double s;
  };
  const Case cases[] = {
      {0.95, 50, 7, 19.709035555780107029},      {0.95, 100, 0.1, 20.901365139551159632},
      {0.95, 50, 50, 52.709003631975390481},     {0.9, 3, 1, 4.0602044775719563416},
      {0.95, 1e-3, 0, 1.9282943199247548468},    {0.95, 1e-3, 1.0, 1.9292874081053478737},
      {0.95, 1e9, 0, 61980.78372334331974},      {0.95, 1e9, 1e12, 1000061980.3827661268},
      {0.6827, 10, 1e-3, 3.5041163696765077224}, {1e-6, 20, 3, 6.749303472536710649e-6},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(asimov_limit(c.cl, c.b, c.b_sd), c.s, 1e-12 * c.s)
        << c.cl << " " << c.b << " " << c.b_sd;
  }
  EXPECT_NEAR(asimov_limit(0.95, 50, 7), 19.7090, 5e-5);
  EXPECT_NEAR(asimov_limit(0.95, 100, 0.1), 20.9014, 5e-5);
  EXPECT_NEAR(asimov_limit(0.95, 50, 50), 52.7090, 5e-5);
  // A tiny level gives a tiny limit, its digits kept: z = sqrt(pi / 2) cl to first order and
  // the limit z sqrt(b + b_sd^2) to within z.
  EXPECT_NEAR(asimov_limit(1e-300, 5, 1), 1.2533141373155002512e-300 * std::sqrt(6.0),
              1e-12 * 3.07e-300);
}

TEST(AsimovLimit, EachRuleRefusesItsArgument) {
  EXPECT_EQ(asimov_limit_rule(0.95, 50, 7), Rule::none);
  EXPECT_EQ(asimov_limit_rule(1.0, 50, 7), Rule::level);
  EXPECT_EQ(asimov_limit_rule(0.0, 50, 7), Rule::level);
  EXPECT_EQ(asimov_limit_rule(0.95, 0, 7), Rule::asimov_background);
  EXPECT_EQ(asimov_limit_rule(0.95, 50, -1), Rule::background_sd);
  EXPECT_EQ(asimov_limit_rule(0.95, 50, std::numeric_limits<double>::quiet_NaN()), Rule::finite);
}

}  // namespace
}  // namespace uplimit
