// The rounding points: storing as a Real, the checked division, and the single rounding of a
// wide value times a Real, against an exact quad-precision oracle.
#include "core/exact/real.hpp"
#include "support/fault_of.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace uplimit {
namespace {

using test::fault_of;

TEST(StoreReal, RoundsToNearestEvenWithSubnormalsAndNoFault) {
  struct Case {
    double v;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {3.4028235E38, 0x7F7FFFFF},             // rounds to the largest Real
      {0x1.ffffffp127 - 0x1p75, 0x7F7FFFFF},  // one double below the overflow bound
      {-3.4028235E38, 0xFF7FFFFF},
      {1.0E-40, 0x000116C2},        // a subnormal Real
      {1.0E-46, 0x00000000},        // below half the smallest subnormal: zero
      {0x1p-150, 0x00000000},       // exactly half the smallest subnormal: ties to even
      {0x1.8p-149, 0x00000002},     // 1.5 units: ties to even, up
      {1.0 + 0x1p-24, 0x3F800000},  // halfway between 1 and its successor: even
      {1.0 + 0x1.8p-23, 0x3F800002},
      {-0.0, 0x80000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(c.bits, std::bit_cast<std::uint32_t>(store_real(c.v)));
  }
}

TEST(StoreReal, OverflowIsAFaultFromTheRoundingBoundOn) {
  for (double v : {1.0E39, 0x1.ffffffp127, -0x1.ffffffp127, 1.0E300, HUGE_VAL}) {
    SCOPED_TRACE(v);
    const FaultSignal s = fault_of([v] { (void)store_real(v); });
    EXPECT_EQ(s.kind, FaultSignal::Kind::arith);
    EXPECT_EQ(s.arith, ArithFault::overflow);
  }
}

TEST(CheckedDivision, ZeroDivisorFaultsBeforeDividing) {
  EXPECT_EQ(fault_of([] { (void)d_div(0.0, 0.0); }).arith, ArithFault::invalid_operation);
  EXPECT_EQ(fault_of([] { (void)d_div(-0.0, 0.0); }).arith, ArithFault::invalid_operation);
  EXPECT_EQ(fault_of([] { (void)d_div(1.0, 0.0); }).arith, ArithFault::division_by_zero);
  EXPECT_EQ(fault_of([] { (void)d_div(-1e-300, -0.0); }).arith, ArithFault::division_by_zero);
  EXPECT_EQ(0.5, d_div(1.0, 2.0));
  EXPECT_EQ(0.0, d_div(0.0, 5.0));
}

// ---- round_product_to_double -----------------------------------------------------------------

// Where long double is itself quad precision (aarch64), there is no separate __float128.
#if LDBL_MANT_DIG == 113
using Quad = long double;
#else
__extension__ using Quad = __float128;
#endif

// 64 x 24 bits fit the 113-bit quad significand exactly; the conversion to double then rounds
// once, to nearest even, also into the subnormal range.
double oracle(Wide w, Real r) {
  return static_cast<double>(static_cast<Quad>(w) * static_cast<Quad>(r));
}

void expect_single_rounding(Wide w, Real r) {
  const double got = round_product_to_double(w, r);
  const double want = oracle(w, r);
  ASSERT_EQ(std::bit_cast<std::uint64_t>(want), std::bit_cast<std::uint64_t>(got))
      << std::hexfloat << "w=" << w << " r=" << r << " want " << want << " got " << got;
}

Wide random_wide(std::mt19937_64& rng, int min_exp, int max_exp) {
  const std::uint64_t m = rng() | 0x8000000000000000ULL;
  const int e = std::uniform_int_distribution<int>(min_exp, max_exp)(rng);
  const Wide v = std::ldexp(static_cast<Wide>(m), e - 63);
  return (rng() & 1) != 0 ? -v : v;
}

Real random_real(std::mt19937_64& rng) {
  // Any finite non-zero Real, subnormals included.
  for (;;) {
    const auto b = static_cast<std::uint32_t>(rng());
    const Real r = std::bit_cast<Real>(b);
    if (std::isfinite(r) && r != 0.0F) return r;
  }
}

TEST(RoundProductToDouble, MatchesExactOracleOnRandomOperands) {
  std::mt19937_64 rng(20261211);
  for (int i = 0; i < 1000000; ++i) {
    // Mostly in the normal double range, a share reaching into subnormals and zero.
    const Wide w = i % 4 == 0 ? random_wide(rng, -1200, -900) : random_wide(rng, -200, 200);
    expect_single_rounding(w, random_real(rng));
  }
}

// The cases below build wide values of 64 significant bits (and their x87 encodings); a
// build whose wide type is narrower has no such values.
constexpr bool wide_has_64_bits = std::numeric_limits<Wide>::digits == 64;

TEST(RoundProductToDouble, HalfwayCasesTieToEven) {
  if (!wide_has_64_bits) GTEST_SKIP() << "the wide type has fewer than 64 bits";
  // w * r lands exactly halfway between two doubles; a long double product converted to
  // double gets these right only by chance, and a sticky bit below the half breaks the tie.
  struct Case {
    long double w;
    Real r;
  };
  const Case cases[] = {
      {1.0L + 0x1p-53L, 1.0F},                  // halfway, even below: down
      {1.0L + 0x3p-53L, 1.0F},                  // halfway, odd below: up
      {1.0L + 0x1p-53L + 0x1p-63L, 1.0F},       // just above halfway: up
      {1.0L + 0x1p-53L - 0x1p-64L, 1.0F},       // just below halfway: down
      {(1.0L + 0x1p-52L) * 3.0L, 1.0F / 3.0F},  // a product whose low bits decide
      {0x1p-1075L, 1.0F},                       // half the smallest subnormal: zero
      {0x3p-1075L, 1.0F},                       // 1.5 units of 2^-1074: up to 2
      {0x1p-1075L + 0x1p-1130L, 1.0F},          // just above half: the smallest subnormal
      {0x1.fffffffffffffffep-1023L, 1.0F},      // rounds up to the smallest normal
      {0x1p-1000L, 0x1p-100F},                  // exact subnormal
      {0x1p-1100L, 0x1p-100F},                  // far below: zero
      {-0x1p-1075L, 1.0F},                      // negative zero
      {0x1.fffffffffffffffep+1023L, 1.0F},      // rounds beyond the double range
  };
  for (const auto& c : cases) expect_single_rounding(static_cast<Wide>(c.w), c.r);
  // Constructed ties: a 53-bit odd significand plus exactly half a unit, times powers of two
  // and odd Reals whose product keeps the tie.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t m53 = (rng() >> 11) | (1ULL << 52);
    const Wide tie = std::ldexp(static_cast<Wide>(2 * m53 + 1), -53 - 1);  // in [1, 2)
    const int scale = std::uniform_int_distribution<int>(-1100, 1000)(rng);
    expect_single_rounding(std::ldexp(tie, scale), 1.0F);
    expect_single_rounding(std::ldexp(tie, scale), (rng() & 1) != 0 ? -3.0F : 0x1p-140F);
  }
}

// The inverse of an odd number modulo 2^64 (Newton's iteration doubles the correct low bits).
std::uint64_t odd_inverse(std::uint64_t a) {
  std::uint64_t x = a;  // correct to 3 bits
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}

TEST(RoundProductToDouble, ConstructedTiesOfFullSignificandsTieToEven) {
  if (!wide_has_64_bits) GTEST_SKIP() << "the wide type has fewer than 64 bits";
  // w and r with 64- and 24-bit significands whose exact product lies exactly halfway between
  // two doubles, or one unit of the product's last bit to either side. An odd r significand mr
  // has an inverse modulo 2^k, so a w significand congruent to half * inverse puts exactly the
  // half in the k dropped bits (k = 34 or 35, by where the product's leading bit falls). The
  // results range over the whole normal range and its edges: the smallest normal, a carry to
  // infinity, and the neighbouring subnormal results.
  __extension__ using u128 = unsigned __int128;
  std::mt19937_64 rng(20261212);
  int ties = 0;
  for (int i = 0; i < 400000; ++i) {
    const int top = static_cast<int>(rng() & 1);  // the product's leading bit at 2^86 + top
    const int dropped = 34 + top;
    const std::uint64_t mr = (rng() & 0x7FFFFF) | 0x800001;  // odd, 24 bits
    const std::uint64_t low_mask = (std::uint64_t{1} << dropped) - 1;
    const std::uint64_t residue =
        ((std::uint64_t{1} << (dropped - 1)) * odd_inverse(mr)) & low_mask;
    const int offset = static_cast<int>(rng() % 3) - 1;  // at, just above or just below the tie
    const std::uint64_t mw = ((rng() & ~low_mask) | residue | (std::uint64_t{1} << 63)) + offset;
    const u128 product = static_cast<u128>(mw) * mr;
    if (static_cast<int>(product >> 87) != top) continue;
    if (offset == 0) {
      ASSERT_EQ(static_cast<std::uint64_t>(product) & low_mask, std::uint64_t{1} << (dropped - 1));
      ++ties;
    }
    // The leading bit of the product's value: mostly across the normal range, a share at its
    // two ends.
    const int lead = i % 8 == 0 ? static_cast<int>(rng() % 8) - 1026 + (rng() & 1) * 2046
                                : std::uniform_int_distribution<int>(-1022, 1023)(rng);
    const int er = std::uniform_int_distribution<int>(-126, 127)(rng);
    const int ew = lead - er - top;
    const Real r = std::ldexp(static_cast<Real>(mr), er - 23) * ((rng() & 1) != 0 ? -1.0F : 1.0F);
    const Wide w = std::ldexp(static_cast<Wide>(mw), ew - 63) * ((rng() & 1) != 0 ? -1 : 1);
    expect_single_rounding(w, r);
  }
  EXPECT_GT(ties, 50000);  // a third of the attempts, half of which have the leading bit wanted
}

// round_product_in_range: positive normal operands with a normal product, where it must give
// the single rounding too. Its leading-bit test compares the wide significand with a bound
// derived from r, so the cases sit on both sides of that bound, include r a power of two
// (the bound 2^64, never reached) and exact ties.
TEST(RoundProductInRange, MatchesExactOracleOnBothSidesOfTheLeadingBitBound) {
  std::mt19937_64 rng(20261211);
  auto check = [](std::uint64_t mw, int ew, Real r) {
    const Wide w = std::ldexp(static_cast<Wide>(mw), ew - 63);
    const double want = oracle(w, r);
    const double got = round_product_in_range(w, r);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(want), std::bit_cast<std::uint64_t>(got))
        << std::hexfloat << "w=" << w << " r=" << r;
  };
  // The program's coefficients, and random Reals, with random and bound-adjacent significands.
  const Real coefficients[] = {0.189269F, 0.001308F,     0.010328F, 1.0F,
                               0x1p-100F, 0x1.fffffep0F, 1.5F};
  for (int i = 0; i < 200000; ++i) {
    const Real r = i < 70000 ? coefficients[i % 7]
                             : std::ldexp(static_cast<Real>((rng() & 0x7FFFFF) | 0x800000),
                                          std::uniform_int_distribution<int>(-126, 127)(rng) - 23);
    const std::uint64_t mr = (std::bit_cast<std::uint32_t>(r) & 0x7FFFFF) | 0x800000;
    __extension__ using u128 = unsigned __int128;
    const u128 bound = ((u128{1} << 87) + mr - 1) / mr;
    std::uint64_t mw = rng() | 0x8000000000000000ULL;
    if (i % 4 == 1 && bound <= ~std::uint64_t{0})
      mw = static_cast<std::uint64_t>(bound) - (rng() % 3);
    if (i % 4 == 2 && mr == 0x800000) mw = (mw & ~std::uint64_t{0x7FF}) | 0x400;  // an exact tie
    if (mw < 0x8000000000000000ULL) continue;
    check(mw, std::uniform_int_distribution<int>(-800, 800)(rng), r);
  }
}

TEST(RoundProductToDouble, WideEncodingsWithoutTheIntegerBitTakeTheGeneralPath) {
  if (!wide_has_64_bits || sizeof(Wide) < 10) GTEST_SKIP() << "the wide type is not the x87's";
  // A pseudo-denormal (exponent field 0, integer bit set) and unnormals (exponent field not 0,
  // integer bit clear) are not produced by the arithmetic, but their bits must not be taken
  // for a normal value's: they give what the general unpacking gives.
  struct Case {
    std::uint64_t significand;
    std::uint16_t sign_exponent;
  };
  const Case cases[] = {
      {0x8000000000000001ULL, 0x0000},  // pseudo-denormal
      {0x4000000000000000ULL, 0x3FFF},  // unnormal near 1
      {0x0000000000000001ULL, 0x43FF},  // unnormal with one bit
      {0x7FFFFFFFFFFFFFFFULL, 0xBFFF},
  };
  for (const auto& c : cases) {
    unsigned char bytes[sizeof(Wide)] = {};
    std::memcpy(bytes, &c.significand, 8);
    std::memcpy(bytes + 8, &c.sign_exponent, 2);
    Wide w;
    std::memcpy(&w, bytes, sizeof w);
    for (Real r : {1.0F, -3.0F, 0x1.fffffep-3F}) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(detail::round_product_general(w, r)),
                std::bit_cast<std::uint64_t>(round_product_to_double(w, r)));
    }
  }
}

TEST(RoundProductToDouble, ZerosAndInfinitiesPassThrough) {
  EXPECT_EQ(0.0, round_product_to_double(0.0L, 5.0F));
  EXPECT_TRUE(std::signbit(round_product_to_double(-0.0L, 5.0F)));
  EXPECT_TRUE(std::signbit(round_product_to_double(2.0L, -0.0F)));
  EXPECT_EQ(HUGE_VAL, round_product_to_double(HUGE_VALL, 1.0F));
  EXPECT_EQ(-HUGE_VAL, round_product_to_double(3.0L, -HUGE_VALF));
  EXPECT_TRUE(std::isnan(round_product_to_double(std::nanl(""), 1.0F)));
  EXPECT_TRUE(std::isnan(round_product_to_double(1.0L, std::nanf(""))));
}

// The portable 128-bit words (the type of builds without a compiler's own) against that type,
// where there is one: products, sums, differences, shifts, masks and comparisons of random
// operands, with the carries and borrows across the two words that they exercise.
#ifdef __SIZEOF_INT128__
TEST(PortableU128, AgreesWithTheCompilersType) {
  __extension__ using Native = unsigned __int128;
  using detail::PortableU128;
  auto same = [](PortableU128 p, Native n) {
    return p.high() == static_cast<std::uint64_t>(n >> 64) &&
           p.low() == static_cast<std::uint64_t>(n);
  };
  std::mt19937_64 rng(128);
  auto operand = [&rng] {
    // Full words, small ones and ones next to a carry.
    switch (rng() % 4) {
      case 0: return rng() % 4;
      case 1: return ~std::uint64_t{0} - rng() % 4;
      default: return rng();
    }
  };
  for (int i = 0; i < 1000000; ++i) {
    const std::uint64_t a = operand();
    const std::uint64_t b = operand();
    const std::uint64_t c = operand();
    const std::uint64_t d = operand();
    const PortableU128 p(a, b);
    const PortableU128 q(c, d);
    const Native n = (static_cast<Native>(a) << 64) | b;
    const Native m = (static_cast<Native>(c) << 64) | d;
    const int shift = static_cast<int>(rng() % 128);
    ASSERT_TRUE(same(PortableU128::product(a, c), static_cast<Native>(a) * c)) << a << " " << c;
    ASSERT_TRUE(same(p * q, n * m));
    ASSERT_TRUE(same(p + q, n + m));
    ASSERT_TRUE(same(p - q, n - m));
    ASSERT_TRUE(same(p & q, n & m));
    ASSERT_TRUE(same(p | q, n | m));
    ASSERT_TRUE(same(p << shift, n << shift)) << shift;
    ASSERT_TRUE(same(p >> shift, n >> shift)) << shift;
    ASSERT_EQ(p < q, n < m);
    ASSERT_EQ(p > q, n > m);
    ASSERT_EQ(p <= q, n <= m);
    ASSERT_EQ(p >= q, n >= m);
    ASSERT_EQ(p == q, n == m);
    ASSERT_EQ(p == p, true);
    ASSERT_EQ(static_cast<std::uint64_t>(p), b);
  }
}
#endif

}  // namespace
}  // namespace uplimit
