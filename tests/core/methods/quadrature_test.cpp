// The Gauss-Kronrod quadrature: one panel integrates polynomials to degree 23 exactly (and its
// Gauss part those to degree 13, so the estimate vanishes there), and the halving reaches its
// tolerance on peaked, steep and one-sided integrands with a known integral.
#include "core/methods/quadrature.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace uplimit {
namespace {

// Horner's value and the exact integral over [a, b] of a polynomial, in long double.
struct Polynomial {
  std::array<long double, 24> c{};  // degrees 0 to 23
  int degree = 0;
  long double at(long double x) const {
    long double s = 0.0L;
    for (int k = degree; k >= 0; --k) s = s * x + c[static_cast<std::size_t>(k)];
    return s;
  }
  long double integral(long double a, long double b) const {
    long double s = 0.0L;
    for (int k = degree; k >= 0; --k) {
      const long double p = static_cast<long double>(k + 1);
      s += c[static_cast<std::size_t>(k)] * (std::pow(b, p) - std::pow(a, p)) / p;
    }
    return s;
  }
};

TEST(GaussKronrod, OnePanelIsExactToDegree23AndItsGaussPartTo13) {
  std::mt19937_64 rng(20261214);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  for (int degree = 0; degree <= 23; ++degree) {
    for (const auto& [a, b] :
         {std::pair{-1.0, 1.0}, std::pair{0.25, 1.75}, std::pair{-3.0, -0.5}}) {
      Polynomial p;
      p.degree = degree;
      for (int k = 0; k <= degree; ++k) p.c[static_cast<std::size_t>(k)] = coefficient(rng);
      auto f = [&](double x) { return std::array<double, 1>{static_cast<double>(p.at(x))}; };
      const Integral<1> r = kronrod_panel<1>(f, a, b);
      const double exact = static_cast<double>(p.integral(a, b));
      // The scale of the sum's rounding: the integral of |p| is at most this.
      double scale = 0.0;
      for (int k = 0; k <= degree; ++k)
        scale += std::fabs(static_cast<double>(p.c[static_cast<std::size_t>(k)])) *
                 std::pow(std::fmax(std::fabs(a), std::fabs(b)), k) * (b - a);
      EXPECT_NEAR(r.value[0], exact, 1e-14 * scale) << degree << " on " << a << ", " << b;
      if (degree <= 13) {
        EXPECT_LE(r.error, 1e-14 * scale) << degree;
      }
    }
  }
  // Beyond: the rule's residue on x^24 over [-1, 1], 5.73317217709e-9 in 50 digits, which a
  // wrong node or weight would move.
  const Integral<1> r =
      kronrod_panel<1>([](double x) { return std::array<double, 1>{std::pow(x, 24)}; }, -1.0, 1.0);
  EXPECT_NEAR(r.value[0] - 2.0 / 25.0, 5.73317217709e-9, 1e-15);
}

// The integrals of x^k e^(-x^2 / 2): several components over one set of panels, each exact.
TEST(GaussKronrod, HalvingReachesTheToleranceOnKnownIntegrals) {
  const double root_two_pi = std::sqrt(2.0 * std::numbers::pi);
  struct Case {
    const char* name;
    double (*f)(double);
    double a, b, exact;
  };
  const Case cases[] = {
      {"narrow Gaussian over a wide range", [](double x) { return std::exp(-0.5e6 * x * x); }, -1.0,
       1.0, std::sqrt(2.0 * std::numbers::pi / 1e6)},
      {"steep exponential", [](double x) { return std::exp(-200.0 * x); }, 0.0, 1.0,
       -std::expm1(-200.0) / 200.0},
      {"one-sided Gaussian", [](double x) { return std::exp(-0.5 * x * x); }, 0.0, 12.0,
       0.5 * root_two_pi * std::erf(12.0 / std::numbers::sqrt2)},
  };
  for (const Case& c : cases) {
    // The mode as a breakpoint, as the methods give it.
    const double mode = c.a < 0.0 ? 0.0 : c.a;
    for (const double tolerance : {1e-8, 1e-10, 1e-12}) {
      const Integral<1> r = integrate<1>([&](double x) { return std::array<double, 1>{c.f(x)}; },
                                         {c.a, mode, c.b}, tolerance);
      EXPECT_NEAR(r.value[0], c.exact, tolerance * c.exact) << c.name << " at " << tolerance;
      EXPECT_LE(r.error, tolerance * c.exact) << c.name;
      EXPECT_LT(r.panels, 128) << c.name;
    }
  }
  // Two components on the same nodes: e^(-x^2/2) and x^2 e^(-x^2/2) over (-12, 12).
  const Integral<2> r = integrate<2>(
      [](double x) {
        const double g = std::exp(-0.5 * x * x);
        return std::array<double, 2>{g, x * x * g};
      },
      {-12.0, 0.0, 12.0}, 1e-12);
  const double gauss = root_two_pi * std::erf(12.0 / std::numbers::sqrt2);
  EXPECT_NEAR(r.value[0], gauss, 1e-13);
  EXPECT_NEAR(r.value[1], gauss - 24.0 * std::exp(-72.0), 1e-13);
}

// The estimate |K15 - G7| (scaled) is the caller's guide, and far from tight: on a Gaussian
// whose panels are three of its widths it says about 1e-8 where K15 is exact to rounding.
TEST(GaussKronrod, TheEstimateOverstatesTheErrorOnSmoothBumps) {
  auto f = [](double x) { return std::array<double, 1>{std::exp(-0.5 * x * x)}; };
  double sum = 0.0;
  double estimate = 0.0;
  for (double a = -9.0; a < 9.0; a += 3.0) {
    const Integral<1> r = kronrod_panel<1>(f, a, a + 3.0);
    sum += r.value[0];
    estimate += r.error;
  }
  const double exact = std::sqrt(2.0 * std::numbers::pi) * std::erf(9.0 / std::numbers::sqrt2);
  EXPECT_GT(estimate, 1e-9);
  EXPECT_NEAR(sum, exact, 4e-16 * exact);
}

}  // namespace
}  // namespace uplimit
