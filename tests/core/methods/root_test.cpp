// The bracketed Newton iteration of the double-precision methods: it reaches the root to the
// last places that the rounding of f allows, in a handful of evaluations, whatever side the
// steps come from and wherever in the bracket the root lies.
#include "core/methods/root.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>

namespace uplimit {
namespace {

double density(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi); }
double upper_tail(double x) { return 0.5 * std::erfc(x / std::numbers::sqrt2); }

constexpr double kQuantile = 1.2815515655446004;  // Q(z) = 0.1
constexpr double kFarBelow = -37.78835773726329;

struct Case {
  const char* name;
  std::function<Evaluation(double)> f;  // increasing
  double lo, hi;
  double root;  // computed otherwise, to the last place
};

// Newton's method converges quadratically: from a start in the bracket about six evaluations
// reach the last place. More than nine means the iteration fell back to creeping or halving
// where it need not, or failed to see that it had arrived: the earlier one took 10 to 20
// evaluations on the first four and 51 where the root is on the bracket's end; without a floor
// under its tolerance, 200 among the subnormal numbers.
TEST(IncreasingRoot, FewEvaluationsToTheLastPlace) {
  // Through a volatile: the compiler would fold the tail of a constant with its own erfc,
  // which need not round as the library's does at run time.
  volatile double quantile = kQuantile;
  const double tail_there = upper_tail(quantile);
  const Case cases[] = {
      {"x^3 - 5",
       [](double x) {
         return Evaluation{x * x * x - 5.0, 3.0 * x * x};
       },
       0.0, 3.0, std::cbrt(5.0)},
      // Convex: a step from below the root leaves the bracket above it.
      {"exp(x) - 3",
       [](double x) {
         return Evaluation{std::exp(x) - 3.0, std::exp(x)};
       },
       -2.0, 5.0, std::log(3.0)},
      // Concave: a step from above the root leaves the bracket below it.
      {"0.9 - Q(x)",
       [](double x) {
         return Evaluation{(1.0 - upper_tail(x)) - 0.9, density(x)};
       },
       0.0, 5.0, kQuantile},
      // Newton's steps land far on the other side of the root, inside the bracket, and back.
      {"atan(x - 1)",
       [](double x) {
         return Evaluation{std::atan(x - 1.0), 1.0 / (1.0 + (x - 1) * (x - 1))};
       },
       -3.0, 8.22, 1.0},
      // The root on the bracket's end, to far below the rounding of f elsewhere: the difference
      // of two equal tails is exactly 0 there, and a tail far smaller is what decides its sign
      // (as in the unified interval far below zero, where the root is z(cl) itself).
      {"Q(z) - Q(x) - 1e-30",
       [&](double x) {
         return Evaluation{(tail_there - upper_tail(x)) - 1e-30, density(x)};
       },
       kQuantile, 5.0, kQuantile},
      // A root among the subnormal numbers, where 2^-50 of the root is below their spacing and
      // f moves in steps of the smallest double (the unified interval's upper end at CL 1/2
      // far below zero: P(0 < N < d) = Q(hypot(x, d)), x = -37.788).
      {"P(0 < N < d) - Q(h)",
       [](double d) {
         const double h = std::hypot(kFarBelow, d);
         return Evaluation{0.5 * std::erf(d / std::numbers::sqrt2) - upper_tail(h),
                           density(d) + density(h) * (d / h)};
       },
       0.0, 0.6744897501960818, upper_tail(-kFarBelow) * std::sqrt(2.0 * std::numbers::pi)},
  };
  for (const Case& c : cases) {
    int evaluations = 0;
    auto counted = [&](double x) {
      ++evaluations;
      return c.f(x);
    };
    const double root = increasing_root(counted, c.lo, c.f(c.lo).value, c.hi, c.f(c.hi).value);
    EXPECT_NEAR(root, c.root,
                std::fmax(4 * std::numeric_limits<double>::epsilon() * c.root, 0x1p-1072))
        << c.name;
    EXPECT_LE(evaluations, 9) << c.name;
    std::printf("%-22s %2d evaluations\n", c.name, evaluations);
  }
}

}  // namespace
}  // namespace uplimit
