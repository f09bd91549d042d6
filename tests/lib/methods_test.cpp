// The double-precision limits through the C interface: arguments refused before any number is
// computed (and the outputs left as they were), and the C++ interface's view of the same calls.
// The numbers themselves are the core's tests'; here one published value per function shows
// that each call reaches its method.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "uplimit/uplimit.h"
#include "uplimit/uplimit.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kUntouched = -12345.0;

// A call through the C interface writing into outputs that start at kUntouched; returns the
// status and whether every output is still kUntouched.
struct Outcome {
  int status;
  bool untouched;
};

using Call = std::function<int(double*, double*, uplimit_expected*)>;

Outcome run(const Call& call) {
  double a = kUntouched;
  double b = kUntouched;
  uplimit_expected e{kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
  const int status = call(&a, &b, &e);
  const bool untouched = a == kUntouched && b == kUntouched && e.mean == kUntouched &&
                         e.median == kUntouched && e.minus2 == kUntouched &&
                         e.minus1 == kUntouched && e.plus1 == kUntouched && e.plus2 == kUntouched;
  return {status, untouched};
}

TEST(MethodsTest, ArgumentsOutsideTheDomainAreRefusedWithNothingWritten) {
  struct Case {
    std::string what;
    Call call;
    int status;
  };
  const std::vector<Case> cases = {
      {"gauss cl 0",
       [](double* u, double*, uplimit_expected*) { return uplimit_gauss_classical(0.0, 0, 1, u); },
       UPLIMIT_INVALID_ARGUMENT},
      {"gauss cl 1",
       [](double* u, double*, uplimit_expected*) { return uplimit_gauss_bayes(1.0, 0, 1, u); },
       UPLIMIT_INVALID_ARGUMENT},
      {"gauss sigma 0",
       [](double* u, double*, uplimit_expected*) { return uplimit_gauss_bayes(0.9, 0, 0.0, u); },
       UPLIMIT_INVALID_ARGUMENT},
      {"gauss sigma < 0",
       [](double* u, double*, uplimit_expected*) {
         return uplimit_gauss_classical(0.9, 0, -1.0, u);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"gauss x0 NaN",
       [](double* u, double*, uplimit_expected*) { return uplimit_gauss_bayes(0.9, kNaN, 1, u); },
       UPLIMIT_NOT_FINITE},
      {"gauss sigma inf",
       [](double* u, double*, uplimit_expected*) {
         return uplimit_gauss_classical(0.9, 0, kInf, u);
       },
       UPLIMIT_NOT_FINITE},
      {"gauss cl NaN before sigma 0",
       [](double* u, double*, uplimit_expected*) {
         return uplimit_gauss_classical(kNaN, 0, 0.0, u);
       },
       UPLIMIT_NOT_FINITE},
      {"gauss null",
       [](double*, double*, uplimit_expected*) { return uplimit_gauss_bayes(0.9, 0, 1, nullptr); },
       UPLIMIT_INVALID_ARGUMENT},
      {"gauss expected unified cl 0.4",
       [](double*, double*, uplimit_expected* e) {
         return uplimit_gauss_expected(UPLIMIT_UNIFIED, 0.4, 1, e);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"gauss expected method 4",
       [](double*, double*, uplimit_expected* e) { return uplimit_gauss_expected(4, 0.9, 1, e); },
       UPLIMIT_INVALID_ARGUMENT},
      {"gauss expected method -1",
       [](double*, double*, uplimit_expected* e) { return uplimit_gauss_expected(-1, 0.9, 1, e); },
       UPLIMIT_INVALID_ARGUMENT},
      {"gauss expected null",
       [](double*, double*, uplimit_expected*) {
         return uplimit_gauss_expected(UPLIMIT_BAYES, 0.9, 1, nullptr);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"poisson n < 0",
       [](double* u, double*, uplimit_expected*) {
         return uplimit_poisson_classical(0.9, -1, 0, u);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"poisson b < 0",
       [](double* u, double*, uplimit_expected*) { return uplimit_poisson_bayes(0.9, 3, -0.5, u); },
       UPLIMIT_INVALID_ARGUMENT},
      {"poisson b inf",
       [](double* u, double*, uplimit_expected*) { return uplimit_poisson_bayes(0.9, 3, kInf, u); },
       UPLIMIT_NOT_FINITE},
      {"poisson cl 0",
       [](double* u, double*, uplimit_expected*) {
         return uplimit_poisson_classical(0.0, 3, 1, u);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"poisson cl NaN",
       [](double* u, double*, uplimit_expected*) {
         return uplimit_poisson_classical(kNaN, 3, 1, u);
       },
       UPLIMIT_NOT_FINITE},
      {"unified ordering 2",
       [](double* l, double* u, uplimit_expected*) {
         return uplimit_poisson_unified(0.9, 3, 1, 2, l, u);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"unified null lower",
       [](double*, double* u, uplimit_expected*) {
         return uplimit_poisson_unified(0.9, 3, 1, UPLIMIT_FC_RAW, nullptr, u);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"unified null upper",
       [](double* l, double*, uplimit_expected*) {
         return uplimit_poisson_unified(0.9, 3, 1, UPLIMIT_FC_TABLES, l, nullptr);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"unified cl 1",
       [](double* l, double* u, uplimit_expected*) {
         return uplimit_poisson_unified(1.0, 3, 1, UPLIMIT_FC_TABLES, l, u);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"unified n min",
       [](double* l, double* u, uplimit_expected*) {
         return uplimit_poisson_unified(0.9, INT64_MIN, 1, UPLIMIT_FC_TABLES, l, u);
       },
       UPLIMIT_INVALID_ARGUMENT},
      {"poisson expected b NaN",
       [](double*, double*, uplimit_expected* e) {
         return uplimit_poisson_expected(UPLIMIT_UNIFIED, 0.9, kNaN, e);
       },
       UPLIMIT_NOT_FINITE},
      {"poisson expected method 7",
       [](double*, double*, uplimit_expected* e) { return uplimit_poisson_expected(7, 0.9, 3, e); },
       UPLIMIT_INVALID_ARGUMENT},
      {"poisson expected null",
       [](double*, double*, uplimit_expected*) {
         return uplimit_poisson_expected(UPLIMIT_BAYES, 0.9, 3, nullptr);
       },
       UPLIMIT_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.call);
    EXPECT_EQ(o.status, c.status) << c.what;
    EXPECT_TRUE(o.untouched) << c.what;
  }
}

// One published value per function (to its printed digits), through both interfaces.
TEST(MethodsTest, EachCallReachesItsMethod) {
  auto near = [](double got, double printed, double digits) {
    return std::fabs(got - printed) <= 0.5 * std::pow(10.0, -digits) + 1e-12;
  };
  EXPECT_TRUE(near(uplimit::gauss_classical(0.9, 0.0, 1.0).value(), 1.281552, 6));
  EXPECT_TRUE(near(uplimit::gauss_bayes(0.9, -5.2, 1.0).value(), 0.412618, 6));
  EXPECT_TRUE(near(uplimit::gauss_bayes(0.9, -10.4, 2.0).value(), 2 * 0.412618, 5));
  EXPECT_TRUE(near(uplimit::poisson_classical(0.9, 3, 0.0).value(), 6.68, 2));
  EXPECT_TRUE(near(uplimit::poisson_bayes(0.9, 3, 3.0).value(), 4.36, 2));
  const uplimit::Interval tables = uplimit::poisson_unified(0.9, 0, 3.0).value();
  const uplimit::Interval raw = uplimit::poisson_unified(0.9, 0, 3.0, true).value();
  EXPECT_EQ(tables.lower, 0.0);
  EXPECT_TRUE(near(tables.upper, 1.08, 2));
  EXPECT_TRUE(near(raw.upper, 0.95, 2));
  const uplimit::Interval six = uplimit::poisson_unified(0.9, 6, 3.0).value();
  EXPECT_TRUE(near(six.lower, 0.15, 2) && near(six.upper, 8.47, 2));
  EXPECT_TRUE(
      near(uplimit::poisson_expected(uplimit::Method::unified, 0.9, 3.0).value().mean, 4.4210, 4));
  EXPECT_TRUE(near(uplimit::poisson_expected(uplimit::Method::unified_raw, 0.9, 3.0).value().mean,
                   4.4148, 4));
  // With no signal and sigma 1 the median x0 is 0: the classical limit there is z(cl).
  EXPECT_TRUE(near(uplimit::gauss_expected(uplimit::Method::classical, 0.9, 1.0).value().median,
                   1.281552, 6));
  const auto refused = uplimit::poisson_bayes(0.9, -1, 0.0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), UPLIMIT_INVALID_ARGUMENT);
  EXPECT_EQ(refused.error().message(), "an argument is outside its allowed range");
}

}  // namespace
