// The Gaussian distribution and quantile functions: worked values bit for bit, the faults, and
// the accuracy of the two approximations against an independent long double evaluation.
#include "core/exact/gauss.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include "core/exact/real.hpp"
#include "reference/elementary.hpp"
#include "reference/gauss_by_wide.hpp"
#include "support/fault_of.hpp"
#include "support/sweep.hpp"

namespace uplimit {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

#define EXPECT_SAME_REAL(expected, actual)                                                     \
  EXPECT_EQ(bits(expected), bits(actual))                                                      \
      << "expected " << (expected) << " got " << (actual) << std::hexfloat << " (" << (actual) \
      << ")" << std::defaultfloat

// Results at x0 = 0, sigma = 1, each written as the shortest decimal of the Real.
struct CdfCase {
  float x;
  float result;
};
constexpr CdfCase cdf_cases[] = {
    {-14.173225F, 0.0F},
    {-14.173224F, 1.4E-45F},
    {-10.0F, 7.770333E-24F},
    {-5.0F, 2.8710502E-07F},
    {-3.0F, 0.0013499671F},
    {-2.0F, 0.022750063F},
    {-1.0F, 0.15865524F},
    {-0.5F, 0.30853757F},
    {0.0F, 0.49999994F},
    {0.5F, 0.6914624F},
    {1.0F, 0.8413448F},
    {2.0F, 0.9772499F},
    {3.0F, 0.99865F},
    {4.0F, 0.9999683F},
    {5.0F, 0.9999997F},
    {5.4203954F, 0.99999994F},
    {5.4203958F, 1.0F},
    {6.0F, 1.0F},
    // exp gives a double subnormal here; q stores as 0.
    {-38.0F, 0.0F},
    {-100.0F, 0.0F},
    {100.0F, 1.0F},
};

TEST(GaussCdf, ReproducesWorkedValuesBitForBit) {
  for (const auto& c : cdf_cases) {
    SCOPED_TRACE(c.x);
    EXPECT_SAME_REAL(c.result, gauss_cdf(0.0F, 1.0F, c.x));
  }
}

TEST(GaussCdf, QuotientStoringAsNegativeZeroCountsAsTheUpperSide) {
  // zq = -1.4e-75 stores as -0: t = 1, q = 0.50000006 and the result is R(1 - q).
  EXPECT_SAME_REAL(0.49999994F, gauss_cdf(0.0F, 1.0E30F, -1.4E-45F));
  EXPECT_SAME_REAL(0.49999994F, gauss_cdf(-0.0F, 1.0F, 0.0F));
}

TEST(GaussCdf, NegativeSigmaGivesTheUpperTail) {
  EXPECT_SAME_REAL(0.15865524F, gauss_cdf(0.0F, -1.0F, 1.0F));
  EXPECT_SAME_REAL(0.8413448F, gauss_cdf(1.0F, -1.0F, 0.0F));
}

TEST(GaussCdf, ExpAccurateEnoughAtTheClosestRoundingCases) {
  // Of all Reals z at x0 = z, sigma = 1, this one puts D(e s) / sqrt(2 pi) closest to a midpoint
  // of Reals: 0x1.f49b850000002p-2, two units of the double above it. An e^(-z^2/2) too small
  // by 2^-52 of itself stores the tail one Real lower (0x1.f49b84p-2), so this holds only with
  // the wide exp accurate to well beyond double precision, on every platform.
  EXPECT_SAME_REAL(0x1.f49b86p-2F, gauss_cdf(0x1.c8f6bcp-6F, 1.0F, 0.0F));
  // The closest case over all z and all t that a double quotient rounding to z can give: here
  // D(e s) / sqrt(2 pi) is 0x1.48638efffffffp-21, one unit of the double below the midpoint,
  // and an e too large by 2^-53 of itself gives 0x1.48639p-21. The quotient -0x1.3688a0b8cc3bbp+2
  // stores as z = -0x1.3688ap+2 but gives t one Real below that of z itself.
  EXPECT_SAME_REAL(0x1.48638ep-21F, gauss_cdf(0x1.3688a8p+2F, 0x1.000006p+0F, 0.0F));
}

struct QuantileCase {
  float p;
  float result;
};
constexpr QuantileCase quantile_cases[] = {
    {1.4E-45F, -14.121424F},
    {1.0E-10F, -6.360939F},
    {0.001F, -3.0905223F},
    {0.01F, -2.3267853F},
    {0.05F, -1.6452113F},
    {0.1F, -1.2817289F},
    {0.49999997F, -6.676921E-08F},
    {0.5F, -1.08620796E-07F},
    {0.50000006F, 6.676921E-08F},
    {0.9F, 1.2817285F},
    {0.95F, 1.6452113F},
    {0.99F, 2.3267858F},
    {0.999F, 3.090526F},
    {0.99999994F, 5.2944317F},
    {0.0F, -1.0E10F},
    {1.0F, 1.0E10F},
    {-1.0F, -1.0E10F},
    {2.0F, 1.0E10F},
};

TEST(GaussQuantile, ReproducesWorkedValuesBitForBit) {
  for (const auto& c : quantile_cases) {
    SCOPED_TRACE(c.p);
    EXPECT_SAME_REAL(c.result, gauss_quantile(0.0F, 1.0F, c.p));
  }
}

TEST(GaussQuantile, FarOutValueAndZeroSigma) {
  EXPECT_SAME_REAL(20000000000.0F, gauss_quantile(3.0F, 2.0F, 1.0F));
  EXPECT_SAME_REAL(-20000000000.0F, gauss_quantile(3.0F, 2.0F, 0.0F));
  for (float p : {-1.0F, 0.0F, 0.3F, 0.5F, 0.9F, 1.0F})
    EXPECT_SAME_REAL(3.0F, gauss_quantile(3.0F, 0.0F, p));
}

TEST(GaussQuantile, LogarithmExactToTheLastUnitAtTheClosestRoundingCase) {
  // Of all Reals p in (0, 1), this one puts sqrt(-2 ln m) closest to a midpoint of Reals:
  // -2 ln m rounded to double is 0x1.44c1e088e1b49p+7, whose square root 0x1.97c4ed0000001p+3
  // lies one unit of the double above the midpoint. One unit less in the logarithm's double
  // and t stores one Real lower, giving -0x1.8f02cap+3: the logarithm must round to the
  // nearest double here, whatever the platform's wide type.
  EXPECT_SAME_REAL(-0x1.8f02ccp+3F, gauss_quantile(0.0F, 1.0F, 0x1.d3698ap-118F));
}

// One pass of the dialogue computed from the two functions: p_neg set aside, then the
// quantile at cl_eff = p_neg + CL (1 - p_neg), each step rounded to double, the sum stored.
struct Pass {
  float cl, x0, sigma;
  float x_simple, p_neg, x_pdg;
};
constexpr Pass passes[] = {
    {0.9F, 0.0F, 1.0F, 1.2817285F, 0.49999994F, 1.6452113F},
    {0.95F, 0.0F, 1.0F, 1.6452113F, 0.49999994F, 1.9603943F},
    {0.9F, 1.0F, 1.0F, 2.2817285F, 0.15865524F, 2.3780227F},
    {0.9F, -1.0F, 1.0F, 0.2817285F, 0.8413448F, 1.148226F},
    {0.9F, -3.0F, 1.0F, -1.7182715F, 0.99865F, 0.6426246F},
    {0.9F, -5.0F, 1.0F, -3.7182715F, 0.9999997F, 0.2944317F},
    {0.9F, 10.0F, 1.0F, 11.281729F, 7.770333E-24F, 11.281729F},
    {0.9F, 20.0F, 1.0F, 21.281729F, 0.0F, 21.281729F},
    {0.95F, 1.5F, 0.5F, 2.3226056F, 0.0013499671F, 2.3229332F},
    {0.9F, 2.0F, 2.0F, 4.563457F, 0.15865524F, 4.7560453F},
    {0.5F, 0.0F, 1.0F, -1.08620796E-07F, 0.49999994F, 0.6741892F},
    {1.0F, 0.0F, 1.0F, 1.0E10F, 0.49999994F, 1.0E10F},
    {0.0F, 0.0F, 1.0F, -1.0E10F, 0.49999994F, -6.676921E-08F},
    {-0.1F, 0.0F, 1.0F, -1.0E10F, 0.49999994F, -0.12538122F},
    {0.9F, 1.0F, -1.0F, -0.2817285F, 0.8413448F, -1.148226F},
    {0.9F, -5.4203954F, 1.0F, -4.138667F, 0.99999994F, 1.0E10F},
};

TEST(GaussPass, ReproducesWorkedPassesBitForBit) {
  for (const auto& c : passes) {
    SCOPED_TRACE(testing::Message() << c.cl << ", " << c.x0 << ", " << c.sigma);
    const float x_simple = gauss_quantile(c.x0, c.sigma, c.cl);
    const float p_neg = gauss_cdf(c.x0, c.sigma, 0.0F);
    const float cl_eff = store_real(d_add(d_mul(d_sub(1.0, p_neg), c.cl), p_neg));
    const float x_pdg = gauss_quantile(c.x0, c.sigma, cl_eff);
    EXPECT_SAME_REAL(c.x_simple, x_simple);
    EXPECT_SAME_REAL(c.p_neg, p_neg);
    EXPECT_SAME_REAL(c.x_pdg, x_pdg);
  }
}

TEST(GaussPass, NothingLeftAboveZero) {
  // The notice passes: p_neg is exactly 1 and the PDG limit is still computed.
  EXPECT_SAME_REAL(-4.7182713F, gauss_quantile(-6.0F, 1.0F, 0.9F));
  EXPECT_SAME_REAL(1.0F, gauss_cdf(-6.0F, 1.0F, 0.0F));
  EXPECT_SAME_REAL(-4.138667F, gauss_quantile(-5.4203958F, 1.0F, 0.9F));
  EXPECT_SAME_REAL(1.0F, gauss_cdf(-5.4203958F, 1.0F, 0.0F));
  EXPECT_SAME_REAL(1.4E-45F, gauss_cdf(14.173224F, 1.0F, 0.0F));
  EXPECT_SAME_REAL(0.0F, gauss_cdf(14.173225F, 1.0F, 0.0F));
}

// ---- faults ------------------------------------------------------------------------------

using test::fault_of;

TEST(GaussFaults, ZeroSigmaInCdf) {
  auto s = fault_of([] { (void)gauss_cdf(0.0F, 0.0F, 0.0F); });
  EXPECT_EQ(s.kind, FaultSignal::Kind::arith);
  EXPECT_EQ(s.arith, ArithFault::invalid_operation);
  s = fault_of([] { (void)gauss_cdf(1.0F, 0.0F, 0.0F); });
  EXPECT_EQ(s.kind, FaultSignal::Kind::arith);
  EXPECT_EQ(s.arith, ArithFault::division_by_zero);
}

TEST(GaussFaults, OverflowAtTheStore) {
  // The far-out value 1e10 * 1e29 does not fit a Real.
  auto s = fault_of([] { (void)gauss_quantile(0.0F, 1.0E29F, 1.0F); });
  EXPECT_EQ(s.kind, FaultSignal::Kind::arith);
  EXPECT_EQ(s.arith, ArithFault::overflow);
  s = fault_of([] { (void)gauss_quantile(-1.0E30F, 1.0E29F, 1.0F); });
  EXPECT_EQ(s.arith, ArithFault::overflow);
  // z = 1e38 / 1e-38 is beyond the largest Real.
  s = fault_of([] { (void)gauss_cdf(0.0F, 1.0E-38F, 1.0E38F); });
  EXPECT_EQ(s.arith, ArithFault::overflow);
}

TEST(GaussFaults, UnderflowAndSubnormalsPassSilently) {
  // exp underflows to a double subnormal (x = -38) and to zero (x = -1000); subnormal inputs.
  EXPECT_NO_THROW((void)gauss_cdf(0.0F, 1.0F, -38.0F));
  EXPECT_NO_THROW((void)gauss_cdf(100.0F, 1.0F, 0.0F));
  EXPECT_NO_THROW((void)gauss_cdf(0.0F, 1.0F, -1.0E3F));
  EXPECT_SAME_REAL(0.49999994F, gauss_cdf(1.4E-45F, 1.0F, 1.4E-45F));
  EXPECT_NO_THROW((void)gauss_cdf(0.0F, 1.0E-30F, -1.0E-37F));
  EXPECT_NO_THROW((void)gauss_quantile(1.4E-45F, 1.4E-45F, 0.3F));
}

// ---- the quantile's tail point with exact powers -----------------------------------------

// The quantile forms t = R(sqrt(-2 ln m)) for a tail m from 2^-149 to 1/2, so t lies within
// 1.17 and 14.4, or is 1e10 outside (0, 1). The exact powers must give the Real that the wide
// real powers give at each such t; every stride-th Real from 1 to 16 is compared.
void expect_tail_points_agree(std::uint32_t stride) {
#ifndef UPLIMIT_X87
  GTEST_SKIP() << "the wide real powers define the tail point on the x87 only";
#endif
  std::uint32_t compared = 0;
  std::uint32_t differing = 0;
  auto compare = [&](float t) {
    ++compared;
    const float by_powers = reference::tail_point_by_powers(t);
    const float exact = detail::tail_point(t);
    if (bits(by_powers) != bits(exact) && ++differing <= 10)
      ADD_FAILURE() << std::hexfloat << "t = " << t << ": " << by_powers << " by powers, " << exact
                    << " exact";
  };
  for (std::uint32_t b = bits(1.0F); b <= bits(16.0F); b += stride)
    compare(std::bit_cast<float>(b));
  for (float t : {1.1774099F, 14.390057F, 16.0F, 1.0E10F}) compare(t);
  std::printf("tail points compared: %u, differing: %u\n", compared, differing);
  EXPECT_EQ(differing, 0U);
}

TEST(GaussQuantileTailPoint, ExactPowersAgreeWithWidePowersOnASample) {
  expect_tail_points_agree(101);
}

TEST(GaussQuantileTailPoint, ExhaustiveExactPowersAgreeWithWidePowers) {
  expect_tail_points_agree(test::sweep_stride(2));
}

// ---- accuracy ------------------------------------------------------------------------------

long double phi(long double x) { return 0.5L * std::erfc(-x / std::sqrt(2.0L)); }

// The normal quantile by Newton steps on phi, started from a crude tail estimate.
long double phi_inverse(long double p) {
  const bool upper = p > 0.5L;
  const long double m = upper ? 1.0L - p : p;
  long double x = -std::sqrt(-2.0L * std::log(m));  // below the true point
  for (int i = 0; i < 60; ++i) {
    const long double density =
        std::exp(-0.5L * x * x) / std::sqrt(2.0L * 3.14159265358979323846264L);
    const long double step = (phi(x) - m) / density;
    x -= step;
    if (std::fabs(step) < 1e-18L * (1.0L + std::fabs(x))) break;
  }
  return upper ? -x : x;
}

// 26.2.17 itself, without any rounding to Real: its distance to phi is the approximation error.
long double cdf_formula(long double x) {
  const long double t = 1.0L / (1.0L + 0.2316419L * std::fabs(x));
  const long double s =
      t * (0.319381530L +
           t * (-0.356563782L + t * (1.781477937L + t * (-1.821255978L + t * 1.330274429L))));
  const long double q = std::exp(-0.5L * x * x) * s / std::sqrt(2.0L * 3.14159265358979323846264L);
  return x < 0 ? q : 1.0L - q;
}

// The error budget of gauss_cdf beyond the 7.5e-8 of the approximation and the rounding of its
// result: t stored (relative 2^-24, |t ds/dt| <= 4.4), five running sums stored (each within
// 2^-24, the sums staying below 2) and q stored (within 2^-26), all but the last scaled by
// e^(-z^2/2) / sqrt(2 pi) <= 0.399: about 2.4e-7.
constexpr long double store_budget = 0.399L * (4.4L + 5.0L) * 0x1p-24L + 0x1p-26L;

struct Extremes {
  long double formula_max = 0;  // 26.2.17 in long double against phi
  long double cdf_max = 0;      // gauss_cdf against phi
  long double cdf_excess = -1;  // gauss_cdf beyond 7.5e-8 + the store budget + half an ulp
  long double quantile_max = 0;
};

// Abscissas spread evenly over [-15, 15]; probabilities geometric in the tail from 1e-30 to
// 1/2, on both sides, up to the largest Real below 1.
Extremes sweep(int cdf_points, int quantile_points, int stride = 1) {
  Extremes e;
  for (int i = 0; i <= cdf_points; i += stride) {
    const float x = static_cast<float>(-15.0 + 30.0 * i / cdf_points);
    const float r = gauss_cdf(0.0F, 1.0F, x);
    const long double exact = phi(x);
    const long double err = std::fabs(static_cast<long double>(r) - exact);
    const long double half_ulp = 0.5L * (std::nextafter(r, 2.0F) - r);
    e.formula_max = std::max(e.formula_max, std::fabs(cdf_formula(x) - exact));
    e.cdf_max = std::max(e.cdf_max, err);
    e.cdf_excess = std::max(e.cdf_excess, err - 7.5e-8L - store_budget - half_ulp);
  }
  for (int i = 0; i <= quantile_points; i += stride) {
    const double tail = std::pow(10.0, -30.0 + (30.0 - std::log10(2.0)) * i / quantile_points);
    for (float p : {static_cast<float>(tail), static_cast<float>(1.0 - tail)}) {
      if (!(p > 0.0F && p < 1.0F)) p = std::nextafter(1.0F, 0.0F);
      const long double err = std::fabs(gauss_quantile(0.0F, 1.0F, p) - phi_inverse(p));
      e.quantile_max = std::max(e.quantile_max, err);
    }
  }
  return e;
}

void expect_within_bounds(const Extremes& e) {
  std::printf(
      "26.2.17 max error %.4Le; gauss_cdf max error %.4Le (bound minus error at least %.4Le); "
      "gauss_quantile max error %.4Le\n",
      e.formula_max, e.cdf_max, -e.cdf_excess, e.quantile_max);
  EXPECT_LE(e.formula_max, 7.5e-8L);
  EXPECT_LE(e.cdf_excess, 0.0L);
  EXPECT_LE(e.quantile_max, 4.5e-4L);
}

TEST(GaussAccuracy, WithinTheApproximationBoundsOnASample) {
  expect_within_bounds(sweep(1000000, 20000));
}

TEST(GaussAccuracy, ExhaustiveDenseSweep) {
  expect_within_bounds(sweep(4000000, 1000000, static_cast<int>(test::sweep_stride(4))));
}

}  // namespace
}  // namespace uplimit
