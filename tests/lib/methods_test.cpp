// The double-precision limits through the C interface: arguments refused before any number is
// computed (and the outputs left as they were), and the C++ interface's view of the same calls.
// The numbers themselves are the core's tests'; here one published value per function shows
// that each call reaches its method.
#include <gtest/gtest.h>

#include <algorithm>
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
// A sentinel for every output: a value still equal to it after a call shows that the call wrote
// nothing there.
constexpr double kUntouched = -12345.0;

// A call through the C interface writing into outputs that start at kUntouched; returns the
// status and whether every output is still kUntouched.
struct Outcome {
  // The status the C call returned, compared with each case's expected status.
  int status;
  // True only when all eight doubles (the two limits and the six fields of the expected record)
  // still hold kUntouched after the call.
  bool untouched;
};

using Call = std::function<int(double*, double*, uplimit_expected*)>;

// Gives every call fresh outputs, so writes from one case cannot show up in the next. Each call
// gets all three pointers; the ones it ignores stay at the sentinel, so the single check covers
// every call shape.
Outcome run(const Call& call) {
  double a = kUntouched;
  double b = kUntouched;
  // Six initializers set the six fields that the check below reads back.
  uplimit_expected e{kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
  const int status = call(&a, &b, &e);
  const bool untouched = a == kUntouched && b == kUntouched && e.mean == kUntouched &&
                         e.median == kUntouched && e.minus2 == kUntouched &&
                         e.minus1 == kUntouched && e.plus1 == kUntouched && e.plus2 == kUntouched;
  return {status, untouched};
}

// Each case gives its C call and the status its refusal must carry. The run helper also requires
// that no output changed, so a refusal has to happen before any number is written.
TEST(MethodsTest, ArgumentsOutsideTheDomainAreRefusedWithNothingWritten) {
  struct Case {
    std::string what;
    Call call;
    int status;
  };
  // The cases cover cl at 0 and at 1, sigma at zero and below it, NaN and infinite arguments, null
  // outputs and method numbers out of range, for each Gaussian and Poisson entry point.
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
         // Both cl and sigma are bad here, and the status must be UPLIMIT_NOT_FINITE. So the
         // finiteness check comes before the range check, and the order of those checks must be
         // kept.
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
         // An ordering number that this call refuses, next to the UPLIMIT_FC_RAW and
         // UPLIMIT_FC_TABLES orderings used below.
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
         // The most negative count is refused just like -1, so the sign test must not depend on
         // negating n.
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
  // Each failure is reported with the case's name, for both the status and the untouched check.
  for (const Case& c : cases) {
    const Outcome o = run(c.call);
    EXPECT_EQ(o.status, c.status) << c.what;
    EXPECT_TRUE(o.untouched) << c.what;
  }
}

// One published value per function (to its printed digits), through both interfaces.
TEST(MethodsTest, EachCallReachesItsMethod) {
  // The tolerance is half a unit in the last printed digit plus 1e-12 of slack. For digits 6 that
  // is 5e-7 + 1e-12, so 1.281552 accepts results from about 1.2815515 to 1.2815525.
  auto near = [](double got, double printed, double digits) {
    return std::fabs(got - printed) <= 0.5 * std::pow(10.0, -digits) + 1e-12;
  };
  EXPECT_TRUE(near(uplimit::gauss_classical(0.9, 0.0, 1.0).value(), 1.281552, 6));
  EXPECT_TRUE(near(uplimit::gauss_bayes(0.9, -5.2, 1.0).value(), 0.412618, 6));
  // Doubling both x0 and sigma doubles the limit. Doubling the printed value also doubles its
  // rounding error (up to 1e-6), so only 5 digits are demanded: a tolerance of 5e-6.
  EXPECT_TRUE(near(uplimit::gauss_bayes(0.9, -10.4, 2.0).value(), 2 * 0.412618, 5));
  EXPECT_TRUE(near(uplimit::poisson_classical(0.9, 3, 0.0).value(), 6.68, 2));
  EXPECT_TRUE(near(uplimit::poisson_bayes(0.9, 3, 3.0).value(), 4.36, 2));
  const uplimit::Interval tables = uplimit::poisson_unified(0.9, 0, 3.0).value();
  // The trailing true selects the raw ordering instead of the tabulated one. At n 0 and b 3 the
  // upper ends differ: 0.95 against 1.08.
  const uplimit::Interval raw = uplimit::poisson_unified(0.9, 0, 3.0, true).value();
  // The lower end at n 0 must be exactly zero, not just near it.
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
  EXPECT_TRUE(near(uplimit::poisson_p(10, 3.0).value(), 0.00110248813, 11));
  EXPECT_TRUE(near(uplimit::poisson_z(10, 3.0).value(), 3.06113775, 8));
  EXPECT_TRUE(near(uplimit::z_lima(5, 1, 1).value(), 1.7061746, 7));
  EXPECT_TRUE(near(uplimit::asimov_z(50, 100, 7).value(), 3.71953, 5));
  EXPECT_TRUE(near(uplimit::z_bi(4, 5, 5).value(), 1.6643476, 7));
  // When p is 1 the z value is minus infinity, and it comes back as a value, not as an error.
  EXPECT_EQ(uplimit::z_bi(0, 5, 5).value(), -HUGE_VAL);  // p = 1: the answer, not a refusal
  EXPECT_TRUE(near(uplimit::asimov_limit(0.95, 50, 7).value(), 19.7090356, 7));
  EXPECT_EQ(uplimit::poisson_z(0, 3.0).value(), -HUGE_VAL);  // p = 1: the answer, not a refusal
  // The record starts zero-initialized, so every field not set below stays 0.
  uplimit_counts sideband{};
  sideband.n = 10;
  sideband.background = UPLIMIT_SIDEBAND;
  sideband.off = 3;
  sideband.tau = 2.5;
  sideband.efficiency = UPLIMIT_GAUSS;
  sideband.eff = 0.9;
  sideband.eff_sd = 0.05;
  // The profile interval and the Bayesian upper limit are both computed from this one sideband
  // record, so each call is checked on the same inputs.
  const uplimit::Interval profile = uplimit::profile_interval(0.95, sideband).value();
  EXPECT_TRUE(near(profile.lower, 3.88417, 5) && near(profile.upper, 18.45826, 5));
  EXPECT_TRUE(near(uplimit::bayes_upper(0.95, sideband).value(), 17.42399, 5));
  const auto refused = uplimit::poisson_bayes(0.9, -1, 0.0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), UPLIMIT_INVALID_ARGUMENT);
  // The C++ message for this refusal is the plain words of its status, without a code prefix.
  EXPECT_EQ(refused.error().message(), "an argument is outside its allowed range");
}

// Inputs found crashing, hanging or answering wrongly at the edges of the counts' domain: each
// now gives the right number or its rule's status, quickly, with nothing written on a refusal.
TEST(MethodsTest, CountsAtTheEdgesGiveRightNumbersOrTheirRule) {
  constexpr std::int64_t kMaxCount = INT64_MAX;
  // 2^53 is where doubles stop representing every integer: 2^53 + 1 is refused below, while 2^53 -
  // 1 is accepted and checked at the end.
  constexpr std::int64_t k2to53 = std::int64_t{1} << 53;
  // At n 0 and cl 0.9 the Bayesian limit is -ln(1 - 0.9) = ln 10, and the classical one is ln 10 -
  // b.
  const double ln10 = std::log(10.0);
  // Each factory returns a Call that captures its arguments by value, so every entry in the case
  // list keeps its own numbers after the factory returns.
  auto classical = [](double cl, std::int64_t n, double b) {
    return [=](double* u, double*, uplimit_expected*) {
      return uplimit_poisson_classical(cl, n, b, u);
    };
  };
  auto bayes = [](double cl, std::int64_t n, double b) {
    return
        [=](double* u, double*, uplimit_expected*) { return uplimit_poisson_bayes(cl, n, b, u); };
  };
  auto unified = [](double cl, std::int64_t n, double b, int ordering) {
    return [=](double* l, double* u, uplimit_expected*) {
      return uplimit_poisson_unified(cl, n, b, ordering, l, u);
    };
  };
  auto expected = [](int method, double cl, double b) {
    return [=](double*, double*, uplimit_expected* e) {
      return uplimit_poisson_expected(method, cl, b, e);
    };
  };
  struct Case {
    std::string what;
    Call call;
    int status;
  };
  // The refused cases cover backgrounds too large for a method, counts or backgrounds outside the
  // unified range, and confidence levels the unified ordering does not accept. Each must carry its
  // own status, not the general UPLIMIT_INVALID_ARGUMENT.
  const std::vector<Case> refused = {
      {"expected classical b 9.2e18", expected(UPLIMIT_CLASSICAL, 0.9, 9.2e18),
       UPLIMIT_BACKGROUND_RANGE},
      {"expected bayes b 1e19", expected(UPLIMIT_BAYES, 0.9, 1e19), UPLIMIT_BACKGROUND_RANGE},
      {"expected bayes b 1e300", expected(UPLIMIT_BAYES, 0.9, 1e300), UPLIMIT_BACKGROUND_RANGE},
      {"expected classical b 1e15", expected(UPLIMIT_CLASSICAL, 0.9, 1e15),
       UPLIMIT_BACKGROUND_RANGE},
      {"expected unified b 1e5 + 1", expected(UPLIMIT_UNIFIED, 0.9, 1e5 + 1),
       UPLIMIT_UNIFIED_RANGE},
      {"unified b 1e19", unified(0.9, 0, 1e19, UPLIMIT_FC_TABLES), UPLIMIT_UNIFIED_RANGE},
      {"unified raw b 9.2e18", unified(0.9, 0, 9.2e18, UPLIMIT_FC_RAW), UPLIMIT_UNIFIED_RANGE},
      {"unified b 1e300", unified(0.9, 0, 1e300, UPLIMIT_FC_TABLES), UPLIMIT_UNIFIED_RANGE},
      {"unified n 0 b 1e14", unified(0.9, 0, 1e14, UPLIMIT_FC_TABLES), UPLIMIT_UNIFIED_RANGE},
      {"unified n 2^63 - 1", unified(0.9, kMaxCount, 0.0, UPLIMIT_FC_TABLES),
       UPLIMIT_UNIFIED_RANGE},
      {"unified n 2^53 + 1", unified(0.9, k2to53 + 1, 0.0, UPLIMIT_FC_RAW), UPLIMIT_UNIFIED_RANGE},
      {"unified n 1e16", unified(0.9, 10000000000000000, 0.0, UPLIMIT_FC_TABLES),
       UPLIMIT_UNIFIED_RANGE},
      {"unified cl 0.3", unified(0.3, 3, 1.0, UPLIMIT_FC_TABLES), UPLIMIT_UNIFIED_LEVEL},
      {"unified raw cl 0.3", unified(0.3, 3, 1.0, UPLIMIT_FC_RAW), UPLIMIT_UNIFIED_LEVEL},
      {"expected unified cl 0.49", expected(UPLIMIT_UNIFIED_RAW, 0.49, 3.0), UPLIMIT_UNIFIED_LEVEL},
      {"bayes n 1 b 1e17", bayes(0.9, 1, 1e17), UPLIMIT_BACKGROUND_RANGE},
      {"classical n 5 b 1e7", classical(0.9, 5, 1e7), UPLIMIT_BACKGROUND_RANGE},
  };
  for (const Case& c : refused) {
    const Outcome o = run(c.call);
    EXPECT_EQ(o.status, c.status) << c.what;
    EXPECT_TRUE(o.untouched) << c.what;
    // Every one of these statuses must have words under the argument kind, so a caller can always
    // show a reason.
    EXPECT_NE(uplimit_message(UPLIMIT_KIND_ARGUMENT, o.status), nullptr) << c.what;
  }

  // At n = 0 the limits have closed forms whatever b is.
  for (double b : {0.0, 1e-320, 1e6, 1e17, 1e300}) {
    double u = 0.0;
    ASSERT_EQ(uplimit_poisson_bayes(0.9, 0, b, &u), UPLIMIT_OK) << b;
    EXPECT_NEAR(u, ln10, 1e-15) << b;
    ASSERT_EQ(uplimit_poisson_classical(0.9, 0, b, &u), UPLIMIT_OK) << b;
    EXPECT_NEAR(u, ln10 - b, 1e-15 * (1.0 + b)) << b;
  }
  // Backgrounds below 2^-300, subnormal ones among them, give what b = 0 gives.
  for (std::int64_t n : {0, 1, 3}) {
    for (int ordering : {UPLIMIT_FC_TABLES, UPLIMIT_FC_RAW}) {
      double l0 = 0.0;
      double u0 = 0.0;
      // The b = 0 interval is the reference for each count and ordering.
      ASSERT_EQ(uplimit_poisson_unified(0.9, n, 0.0, ordering, &l0, &u0), UPLIMIT_OK);
      // 4.9e-324 is the smallest positive subnormal double.
      for (double b : {1e-307, 1e-308, 1e-310, 4.9e-324}) {
        double l = 0.0;
        double u = 0.0;
        ASSERT_EQ(uplimit_poisson_unified(0.9, n, b, ordering, &l, &u), UPLIMIT_OK) << n << b;
        // Exact equality is required, not nearness: tiny backgrounds must take the same path as
        // zero.
        EXPECT_EQ(l, l0) << n << " " << b;
        EXPECT_EQ(u, u0) << n << " " << b;
      }
    }
  }
  uplimit_expected zero{};
  uplimit_expected tiny{};
  ASSERT_EQ(uplimit_poisson_expected(UPLIMIT_UNIFIED, 0.9, 0.0, &zero), UPLIMIT_OK);
  // The expected-limit summary at a subnormal background must equal its value at zero, like the
  // intervals above.
  ASSERT_EQ(uplimit_poisson_expected(UPLIMIT_UNIFIED, 0.9, 1e-320, &tiny), UPLIMIT_OK);
  EXPECT_EQ(tiny.mean, zero.mean);
  EXPECT_EQ(tiny.plus2, zero.plus2);
  // Large counts at b = 0: the ends are n -/+ z sqrt(n) + O(1), z = 1.645 (cl 0.9), held to
  // 1e-12 relative.
  double l = 0.0;
  double u = 0.0;
  // The largest count below 2^53; the count just above 2^53 is refused in the list above.
  const std::int64_t big = k2to53 - 1;
  ASSERT_EQ(uplimit_poisson_unified(0.9, big, 0.0, UPLIMIT_FC_TABLES, &l, &u), UPLIMIT_OK);
  const double root_n = std::sqrt(static_cast<double>(big));
  // 1.6448536 is the one-sided normal quantile for 0.95, which leaves 5% in each tail for a
  // central 90% interval. Here sqrt(n) is about 9.49e7, so each end lies about 1.56e8 from n. The
  // extra 5 of slack covers the O(1) term.
  EXPECT_NEAR(l, static_cast<double>(big) - 1.6448536 * root_n, 1e-12 * l + 5.0);
  EXPECT_NEAR(u, static_cast<double>(big) + 1.6448536 * root_n, 1e-12 * u + 5.0);
}

// The profile interval's record: every answer it may give (an upper end of +inf, an empty set)
// delivered with status OK, and each refusal, a null record among them, with its rule and
// nothing written.
TEST(MethodsTest, ProfileIntervalOverRecordsGivesItsOpenEndsAndRules) {
  // Zero-initialized, so each row sets only the fields its case needs.
  uplimit_counts rows[5] = {};
  rows[0].n = 3;  // a known background of 0, a known efficiency: finite
  rows[0].eff = 1.0;
  rows[1].n = 3;  // no success in 10 trials: s is free, the upper end +inf
  rows[1].efficiency = UPLIMIT_BINOMIAL;
  rows[1].eff_m = 10;
  rows[2].n = 0;  // far below its sideband: empty when unbounded
  rows[2].background = UPLIMIT_SIDEBAND;
  rows[2].off = 50;
  rows[2].tau = 1.0;
  rows[2].eff = 1.0;
  // The copy keeps the sideband of row 2 and adds b, so the row names two background forms at
  // once.
  rows[3] = rows[2];  // a sideband that also names a b: two forms
  rows[3].b = 1.0;
  rows[4] = rows[0];  // a known efficiency of 0
  rows[4].eff = 0.0;
  // One confidence level per row, read in step with the records.
  const double cl[5] = {0.9, 0.9, 0.68, 0.68, 0.9};
  double lower[5];
  double upper[5];
  std::fill(lower, lower + 5, kUntouched);
  std::fill(upper, upper + 5, kUntouched);
  int status[5];
  int rule[5];
  // The return value counts the refused rows, here rows 3 and 4. Rows 1 and 2, with an infinite
  // upper end and an empty set, still count as successes.
  EXPECT_EQ(uplimit_profile_interval_array(5, cl, rows, UPLIMIT_UNBOUNDED, lower, upper, status,
                                           rule, 1, nullptr),
            2U);
  EXPECT_EQ(status[0], UPLIMIT_OK);
  EXPECT_TRUE(std::isfinite(upper[0]));
  EXPECT_EQ(status[1], UPLIMIT_OK);
  EXPECT_EQ(upper[1], kInf);
  EXPECT_EQ(status[2], UPLIMIT_OK);
  // An empty interval comes back as NaN at both ends with status OK.
  EXPECT_TRUE(std::isnan(lower[2]) && std::isnan(upper[2]));
  EXPECT_EQ(status[3], UPLIMIT_INVALID_ARGUMENT);
  EXPECT_EQ(rule[3], UPLIMIT_RULE_BACKGROUND_FORM);
  EXPECT_EQ(status[4], UPLIMIT_INVALID_ARGUMENT);
  EXPECT_EQ(rule[4], UPLIMIT_RULE_EFFICIENCY);
  // The refused rows leave their outputs at the sentinel.
  EXPECT_TRUE(lower[3] == kUntouched && upper[4] == kUntouched);
  // Bounded flags of 2 and -1 are both refused by the single-record call.
  for (const int bounded : {2, -1}) {
    EXPECT_EQ(run([&](double* a, double* b, uplimit_expected*) {
                return uplimit_profile_interval(0.9, &rows[0], bounded, a, b);
              }).status,
              UPLIMIT_INVALID_ARGUMENT);
  }
  // A null record is refused before any output is written.
  const Outcome null_record = run([](double* a, double* b, uplimit_expected*) {
    return uplimit_profile_interval(0.9, nullptr, UPLIMIT_BOUNDED, a, b);
  });
  EXPECT_EQ(null_record.status, UPLIMIT_INVALID_ARGUMENT);
  EXPECT_TRUE(null_record.untouched);
}

}  // namespace
