// The wide integer and real powers, exp and ln that define the pass's values, and the core's sqrt:
// worked values, accuracy of the wide results against quad precision references, and the error
// codes each function hands on.
#include "reference/elementary.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "core/exact/rounded_elementary.hpp"
#include "support/fault_of.hpp"

namespace uplimit {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

using test::fault_of;

// ---- real_pow_int ----------------------------------------------------------------------------

TEST(RealPowInt, SquaresRepeatedlyStoringEveryProduct) {
  // R(R(t*t) * R(t*t)), not three successive products (0.06772528).
  EXPECT_EQ(bits(0.067725286F), bits(real_pow_int(0.51013803F, 4)));
  const float t = 0.51013803F;
  auto r = [](double v) { return store_real(v); };
  auto x = [](float a, float b) { return static_cast<double>(a) * b; };
  const float t2 = r(x(t, t));
  EXPECT_EQ(bits(t), bits(real_pow_int(t, 1)));
  EXPECT_EQ(bits(t2), bits(real_pow_int(t, 2)));
  EXPECT_EQ(bits(r(x(t2, t))), bits(real_pow_int(t, 3)));
  EXPECT_EQ(bits(r(x(r(x(t2, t2)), t))), bits(real_pow_int(t, 5)));
  // A negative exponent stores the reciprocal first: R(1/3) cubed.
  const float third = r(1.0 / 3.0);
  EXPECT_EQ(bits(r(x(r(x(third, third)), third))), bits(real_pow_int(3.0F, -3)));
}

TEST(RealPowInt, SharesSquaresAsTheTableOfPowersOnRandomBases) {
  // t^1..t^5 as gauss_cdf writes them out: t, R(t t), R(t^2 t), R(t^2 t^2), R(t^4 t).
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) {
    const float t = std::uniform_real_distribution<float>(0.0F, 1.0F)(rng);
    const float t2 = store_real(exact_product(t, t));
    const float t4 = store_real(exact_product(t2, t2));
    ASSERT_EQ(bits(t2), bits(real_pow_int(t, 2)));
    ASSERT_EQ(bits(store_real(exact_product(t2, t))), bits(real_pow_int(t, 3)));
    ASSERT_EQ(bits(t4), bits(real_pow_int(t, 4)));
    ASSERT_EQ(bits(store_real(exact_product(t4, t))), bits(real_pow_int(t, 5)));
  }
}

TEST(RealPowInt, ZeroExponentAndZeroBase) {
  for (float b : {0.0F, -0.0F, 2.5F, -7.0F, 1.4E-45F})
    EXPECT_EQ(bits(1.0F), bits(real_pow_int(b, 0)));
  EXPECT_EQ(bits(0.0F), bits(real_pow_int(0.0F, 3)));
  EXPECT_EQ(bits(-0.0F), bits(real_pow_int(-0.0F, 3)));
  EXPECT_EQ(bits(1.0F), bits(real_pow_int(-1.0F, INT32_MIN)));
  for (float b : {0.0F, -0.0F}) {
    const FaultSignal s = fault_of([b] { (void)real_pow_int(b, -1); });
    EXPECT_EQ(s.kind, FaultSignal::Kind::numbered);
    EXPECT_EQ(s.number, 6741);
  }
}

TEST(RealPowInt, OverflowingProductIsTheStoreFault) {
  EXPECT_EQ(fault_of([] { (void)real_pow_int(1.0E20F, 2); }).arith, ArithFault::overflow);
  EXPECT_EQ(bits(0.0F), bits(real_pow_int(1.0E-30F, 2)));  // underflow is silent
}

// ---- wide results against quad references ------------------------------------------------

// Where long double is itself quad precision (aarch64), there is no separate __float128.
#if LDBL_MANT_DIG == 113
using Quad = long double;
#else
__extension__ using Quad = __float128;
#endif

// ln in quad precision, independent of the x87 and of libm: m = 2^k f with f in [1/sqrt2,
// sqrt2), ln m = k ln 2 + 2 atanh((f - 1) / (f + 1)), the series summed to quad precision.
Quad quad_atanh_series(Quad u) {
  const Quad u2 = u * u;
  Quad term = u, sum = 0;
  for (int n = 1; n < 80; n += 2) {  // u^2 <= 0.03: 40 terms reach 1e-60
    sum += term / n;
    term *= u2;
  }
  return 2 * sum;
}
Quad quad_ln(double m) {
  int k = 0;
  Quad f = std::frexp(m, &k);  // in [0.5, 1)
  if (f < 0.70710678118654752) {
    f *= 2;
    --k;
  }
  const Quad ln2 = quad_atanh_series(Quad(1) / 3);
  return k * ln2 + quad_atanh_series((f - 1) / (f + 1));
}

// Relative error in units of 2^-64 (the unit in the last place of a 64-bit significand at 1).
double error_in_units(Wide got, long double reference) {
  const Quad want = static_cast<Quad>(reference);
  const Quad rel = (static_cast<Quad>(got) - want) / want;
  return std::fabs(static_cast<double>(rel)) * 0x1p64;
}

TEST(WideFunctions, AccurateToAFewUnitsOfThe64thBitOverTheRangesUsed) {
#ifndef UPLIMIT_X87
  GTEST_SKIP() << "the wide functions are those of the x87 only there";
#endif
  // References in quad precision: the exact products t*t and t*t*t, and a series for ln.
  std::mt19937_64 rng(11);
  double worst_pow = 0, worst_ln = 0;
  for (int i = 0; i < 20000; ++i) {
    const float t = std::uniform_real_distribution<float>(1.17F, 14.4F)(rng);
    const Quad t2 = static_cast<Quad>(t) * t;
    const Quad t3 = t2 * t;
    const Wide p2 = real_pow_real(t, 2.0F);
    const Wide p3 = real_pow_real(t, 3.0F);
    worst_pow = std::max(
        worst_pow, std::fabs(static_cast<double>((static_cast<Quad>(p2) - t2) / t2)) * 0x1p64);
    worst_pow = std::max(
        worst_pow, std::fabs(static_cast<double>((static_cast<Quad>(p3) - t3) / t3)) * 0x1p64);
    // ln over the probabilities of the quantile, down to the smallest Real.
    const double m = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(rng),
                                -std::uniform_int_distribution<int>(1, 149)(rng));
    const Quad want = quad_ln(m);
    worst_ln = std::max(
        worst_ln,
        std::fabs(static_cast<double>((static_cast<Quad>(wide_ln(m)) - want) / want)) * 0x1p64);
  }
  std::printf("real_pow_real worst %.2f units of 2^-64, wide_ln worst %.2f\n", worst_pow, worst_ln);
  EXPECT_LT(worst_pow, 16.0);
  EXPECT_LT(worst_ln, 4.0);
}

TEST(WideFunctions, ExpAgreesWithLibmAcrossTheCdfRange) {
#ifndef UPLIMIT_X87
  GTEST_SKIP() << "the wide functions are those of the x87 only there";
#endif
  std::mt19937_64 rng(12);
  double worst = 0, worst_beyond = -1;
  for (int i = 0; i < 20000; ++i) {
    const double x = -std::uniform_real_distribution<double>(0, 700)(rng);
    const long double want = std::exp(static_cast<long double>(x));
    const double err = error_in_units(wide_exp(x), want);
    // y = x log2(e) carries the rounding of the constant and of the product, together within
    // 1.5 |y| units of 2^-64, which 2^y turns into ln2 times that relative; a few more units
    // for 2^f and for the reference.
    const double bound = 1.04 * std::fabs(x * 1.4426950408889634) + 4.0;
    worst = std::max(worst, err);
    worst_beyond = std::max(worst_beyond, err - bound);
  }
  std::printf("wide_exp worst %.1f units of 2^-64 over [-700, 0]\n", worst);
  EXPECT_LE(worst_beyond, 0.0);
  EXPECT_EQ(1.0L, wide_exp(0.0));
  EXPECT_EQ(1.0L, wide_exp(-0.0));
}

TEST(WideFunctions, ExpUnderflowIsSilentAndDouble) {
  const Wide e720 = wide_exp(-720.0);
  EXPECT_GT(e720, 0.0L);
  EXPECT_LT(e720, 0x1p-1022L);
  EXPECT_EQ(e720, static_cast<Wide>(static_cast<double>(e720)));  // a double subnormal
  EXPECT_EQ(static_cast<double>(std::exp(-720.0L)), static_cast<double>(e720));
  EXPECT_EQ(0.0L, wide_exp(-800.0));
  EXPECT_EQ(0.0L, wide_exp(-50000.0));
  EXPECT_EQ(0.0L, wide_exp(-HUGE_VAL));
}

TEST(WideFunctions, SquareRootIsCorrectlyRounded) {
  EXPECT_EQ(1.4142135623730951, detail::real_sqrt(2.0));
  EXPECT_EQ(3.0, detail::real_sqrt(9.0));
  EXPECT_EQ(0.0, detail::real_sqrt(0.0));
}

// ---- error codes -----------------------------------------------------------------------------

struct ErrorCase {
  const char* what;
  std::string_view function;
  MathErrorCode code;
  void (*call)();
};
const ErrorCase error_cases[] = {
    {"log of zero", "log", MathErrorCode::singularity, [] { (void)wide_ln(0.0); }},
    {"log of a negative", "log", MathErrorCode::domain, [] { (void)wide_ln(-1.0); }},
    {"sqrt of a negative", "sqrt", MathErrorCode::domain, [] { (void)detail::real_sqrt(-1.0); }},
    {"exp beyond the double range", "exp", MathErrorCode::overflow, [] { (void)wide_exp(709.79); }},
    {"exp of +inf", "exp", MathErrorCode::overflow, [] { (void)wide_exp(HUGE_VAL); }},
    {"zero to a negative power", "**", MathErrorCode::singularity,
     [] { (void)real_pow_real(0.0F, -2.0F); }},
    {"negative base, fraction", "**", MathErrorCode::domain,
     [] { (void)real_pow_real(-2.0F, 0.5F); }},
    {"power beyond doubles", "**", MathErrorCode::overflow,
     [] { (void)real_pow_real(1.0E30F, 11.0F); }},
    {"subnormal base, power -7", "**", MathErrorCode::overflow,
     [] { (void)real_pow_real(0x1p-149F, -7.0F); }},
    {"infinite base", "**", MathErrorCode::overflow, [] { (void)real_pow_real(HUGE_VALF, 2.0F); }},
};

TEST(MathErrors, EachFunctionReportsItsOwnNameAndCode) {
  for (const auto& c : error_cases) {
    SCOPED_TRACE(c.what);
    const FaultSignal s = fault_of(c.call);
    EXPECT_EQ(s.kind, FaultSignal::Kind::math);
    EXPECT_EQ(s.function, c.function);
    EXPECT_EQ(s.math, c.code);
  }
}

TEST(RealPowReal, SpecialCasesWithoutError) {
  EXPECT_EQ(1.0L, real_pow_real(0.0F, 0.0F));
  EXPECT_EQ(1.0L, real_pow_real(-3.0F, 0.0F));
  EXPECT_EQ(0.0L, real_pow_real(0.0F, 2.0F));
  EXPECT_EQ(-8.0L, real_pow_real(-2.0F, 3.0F));
  EXPECT_EQ(4.0L, real_pow_real(-2.0F, 2.0F));
  EXPECT_EQ(0x1p-40L, real_pow_real(-2.0F, -40.0F));
  // The far-out t: 2^(2 log2 1e10) is 1e20 to a few units of the 64th bit, not exactly.
  EXPECT_NEAR(1.0, static_cast<double>(real_pow_real(1.0E10F, 2.0F) / 1.0E20L),
              32 * std::numeric_limits<Wide>::epsilon());
}

// The inline parts of the wide functions take the arguments that cannot fail or underflow
// and leave the rest to the general functions; at and around the edges of what they take,
// both give the same bits (or the same error).
// The value bytes of a wide value, in hex: 10 of the x87 format (its padding left out), all of
// any other format.
std::string wide_bits(Wide w) {
  constexpr std::size_t value_bytes = LDBL_MANT_DIG == 64 && sizeof(Wide) > 10 ? 10 : sizeof(Wide);
  unsigned char bytes[sizeof(Wide)];
  std::memcpy(bytes, &w, sizeof bytes);
  std::string text;
  for (std::size_t i = 0; i < value_bytes; ++i) text += std::to_string(bytes[i]) + ".";
  return text;
}
template <class F>
std::string outcome(F&& f) {
  try {
    return wide_bits(f());
  } catch (const FaultSignal& s) {
    return std::string("fault ") + std::string(s.function) +
           std::to_string(static_cast<int>(s.math));
  }
}

TEST(WideFunctions, InlinePathsAgreeWithTheGeneralFunctionsAtTheirEdges) {
  std::mt19937_64 rng(13);
  const float exponents[] = {
      2.0F,  3.0F,      -2.0F, 6.0F, -6.0F, std::nextafter(6.0F, 7.0F), -std::nextafter(6.0F, 7.0F),
      -7.0F, 0x1p-149F, 0.5F,  0.0F, -0.0F};
  for (int i = 0; i < 200000; ++i) {
    // Positive bases of every size, subnormals, the largest Real and infinity among them.
    const auto base_bits = static_cast<std::uint32_t>(i < 8        ? 0x7F7FFFFCU + i
                                                      : i % 4 == 1 ? rng() % 64
                                                                   : rng() % 0x7F800002U);
    const float b = std::bit_cast<float>(base_bits);
    const float e = (rng() & 1) != 0 ? exponents[rng() % std::size(exponents)]
                                     : std::uniform_real_distribution<float>(-6.5F, 6.5F)(rng);
    ASSERT_EQ(outcome([&] { return detail::real_pow_real_general(b, e); }),
              outcome([&] { return real_pow_real(b, e); }))
        << std::hexfloat << b << " ** " << e;
    // exp from beyond the underflow bound to 0, ln of positive doubles and of +inf.
    const double x = -std::uniform_real_distribution<double>(0.0, 720.0)(rng);
    ASSERT_EQ(outcome([&] { return detail::wide_exp_general(x); }),
              outcome([&] { return wide_exp(x); }))
        << x;
    const double m = std::bit_cast<double>(rng() >> 1);
    ASSERT_EQ(outcome([&] { return detail::wide_ln_general(m); }),
              outcome([&] { return wide_ln(m); }))
        << m;
  }
  for (double x :
       {-708.0, std::nextafter(-708.0, 0.0), -708.39, -708.4, -0.0, 0.0, 1e-300, -HUGE_VAL}) {
    EXPECT_EQ(outcome([&] { return detail::wide_exp_general(x); }),
              outcome([&] { return wide_exp(x); }))
        << x;
  }
  for (double m : {0.5, 0x1p-1074, HUGE_VAL, 1.0}) {
    EXPECT_EQ(outcome([&] { return detail::wide_ln_general(m); }),
              outcome([&] { return wide_ln(m); }))
        << m;
  }
  // A power of two to an integral power is exact: 2^(-6 * -149).
  EXPECT_EQ(0x1p894L, real_pow_real(0x1p-149F, -6.0F));
}

}  // namespace
}  // namespace uplimit
