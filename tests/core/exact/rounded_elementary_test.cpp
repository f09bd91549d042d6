// The pass's logarithm and exp-product in pairs of doubles, against the wide functions that
// define them: their roundings against quad precision references on random arguments, and the
// Reals of the quantile and the distribution function against the wide definition over the
// Real inputs (a stride by default, every one in the Exhaustive sweeps).
#include "core/exact/rounded_elementary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/exact/gauss.hpp"
#include "core/exact/real.hpp"
#include "reference/elementary.hpp"
#include "reference/gauss_by_wide.hpp"
#include "reference/pair_rounding.hpp"
#include "support/sweep.hpp"

namespace uplimit {
namespace {

using reference::DoubleRounding;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
float real_of(std::uint32_t b) { return std::bit_cast<float>(b); }

// ---- against quad precision references ---------------------------------------------------

#ifdef __SIZEOF_FLOAT128__
__extension__ using Quad = __float128;

// 2 atanh(u) by its series, to quad precision for |u| <= 0.18.
Quad atanh2(Quad u) {
  const Quad u2 = u * u;
  Quad term = u;
  Quad sum = 0;
  for (int n = 1; n < 90; n += 2) {
    sum += term / n;
    term *= u2;
  }
  return 2 * sum;
}
const Quad quad_ln2 = atanh2(Quad(1) / 3);

// log2 m for m > 0: m = 2^k f, f in [1/sqrt 2, sqrt 2).
Quad quad_log2(double m) {
  int k = 0;
  Quad f = std::frexp(m, &k);
  if (f < 0.70710678118654752) {
    f *= 2;
    --k;
  }
  return k + atanh2((f - 1) / (f + 1)) / quad_ln2;
}

// 2^y for |y| < 1100: 2^k e^(f ln 2) with |f| <= 1/2, the exponential series summed to quad
// precision.
Quad quad_exp2(Quad y) {
  const Quad half = static_cast<Quad>(0.5);
  const Quad k = static_cast<Quad>(static_cast<long long>(y < 0 ? y - half : y + half));
  const Quad u = (y - k) * quad_ln2;
  Quad term = 1;
  Quad sum = 0;
  for (int n = 1; n < 40; ++n) {
    sum += term;
    term *= u / n;
  }
  return sum * static_cast<Quad>(std::ldexp(1.0, static_cast<int>(k)));
}

// v rounded to double, and its distance to the nearest rounding boundary relative to |v|.
struct QuadRounding {
  double nearest;
  double boundary_distance;
};
QuadRounding rounding_of(Quad v) {
  const auto d = static_cast<double>(v);  // nearest, ties to even
  const double up = std::nextafter(d, HUGE_VAL);
  const double down = std::nextafter(d, -HUGE_VAL);
  const Quad above = (static_cast<Quad>(d) + up) / 2;
  const Quad below = (static_cast<Quad>(d) + down) / 2;
  const Quad distance = std::min(above - v, v - below);
  return {d, static_cast<double>(distance / (v < 0 ? -v : v))};
}

double relative_error(double got, Quad want) {
  const Quad e = (static_cast<Quad>(got) - want) / want;
  return std::fabs(static_cast<double>(e));
}

// The rounding claimed by the pair evaluation against the quad reference: away from a boundary
// the double nearest to the exact value; near one (the test's margin is about 2^-59), the
// exact value within that margin of the boundary between nearest and other.
void expect_consistent(const DoubleRounding& r, const QuadRounding& want, double arg) {
  if (!r.near_boundary) {
    EXPECT_EQ(want.nearest, r.nearest) << std::hexfloat << arg;
    EXPECT_GT(want.boundary_distance, 0x1p-61) << std::hexfloat << arg;
  } else {
    EXPECT_LT(want.boundary_distance, 0x1p-58) << std::hexfloat << arg;
    EXPECT_TRUE(want.nearest == r.nearest || want.nearest == r.other) << std::hexfloat << arg;
  }
}

// ln2_64 = 0xB17217F7D1CF79AC 2^-64: the 64-bit ln 2 that the wide logarithm multiplies by.
const Quad ln2_64 = static_cast<Quad>(0xB17217F7D1CF79ACULL) / static_cast<Quad>(0x1p64);
TEST(RoundedElementary, LnRoundsAsTheQuadReferenceOnRandomTails) {
  std::mt19937_64 rng(21);
  int near = 0;
  double worst_estimate = 0;
  for (int i = 0; i < 200000; ++i) {
    const auto b = static_cast<std::uint32_t>(rng() % bits(0.5F)) + 1;  // a Real in (0, 1/2]
    const double m = real_of(i == 0 ? bits(0.5F) : b);
    const DoubleRounding r = reference::ln_rounding(m);
    near += r.near_boundary ? 1 : 0;
    const Quad want = ln2_64 * quad_log2(m);
    expect_consistent(r, rounding_of(want), m);
    EXPECT_EQ(r.nearest, detail::ln_to_double(m));
    worst_estimate = std::max(worst_estimate, relative_error(detail::ln_estimate(m), want));
  }
  std::printf("ln: %d of 200000 near a boundary; estimate within 2^%.2f\n", near,
              std::log2(worst_estimate));
  EXPECT_LE(worst_estimate, std::exp2(-49.0));
}

#if LDBL_MANT_DIG == 64
TEST(RoundedElementary, ExpProductRoundsAsTheQuadReferenceOnRandomArguments) {
  std::mt19937_64 rng(22);
  int near = 0;
  double worst_estimate = 0;
  for (int i = 0; i < 200000; ++i) {
    // z a Real up to 37.4 (also tiny and subnormal ones), s a Real in the sum's range.
    const float z = i % 16 == 0 ? real_of(static_cast<std::uint32_t>(rng() % bits(1.0F)))
                                : std::uniform_real_distribution<float>(0.0F, 37.4F)(rng);
    const float s = std::uniform_real_distribution<float>(0.03F, 1.26F)(rng);
    const double x = -(exact_product(z, z) * 0.5);
    const DoubleRounding r = reference::exp_product_rounding(x, s);
    near += r.near_boundary ? 1 : 0;
    // The exponent x log2 e as the wide exp forms it: both rounded to 64 bits.
    const long double y = static_cast<long double>(x) * 0xB8AA3B295C17F0BCp-63L;
    const Quad power = quad_exp2(y);
    expect_consistent(r, rounding_of(power * s), x);
    EXPECT_EQ(r.nearest, detail::exp_product_to_double(x, s));
    worst_estimate = std::max(worst_estimate, relative_error(detail::exp_estimate(x), power));
  }
  std::printf("exp product: %d of 200000 near a boundary; exp estimate within 2^%.2f\n", near,
              std::log2(worst_estimate));
  EXPECT_LE(worst_estimate, std::exp2(-49.7));
  // e^0 = 1 exactly: the product is s.
  EXPECT_EQ(0.75, detail::exp_product_to_double(-0.0, 0.75F));
}
#endif
#endif

// ---- the boundary test of the estimates ---------------------------------------------------

TEST(RoundedElementary, BoundaryTestExcludesTheNeighbourhoodOfEveryMidpointBetweenReals) {
  // v at a given number of double units from the midpoint above the Real a (positive: above).
  auto around = [](float a, std::int64_t units) {
    const double mid = (static_cast<double>(a) + std::nextafter(a, 1e30F)) / 2;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(mid) + units);
  };
  struct Case {
    float real;
    std::int64_t units;
    bool clear;
  };
  const Case cases[] = {
      {1.0F, 0, false},           {1.0F, 256, false},        {1.0F, 257, true},
      {1.0F, -256, false},        {1.0F, -257, true},        {1.0F, 1 << 27, true},
      {0x1.fffffep0F, 0, false},  // the midpoint below 2: in the binade below 2
      {0x1.fffffep0F, 300, true}, {2.5066283F, -100, false}, {0x1p-126F, 0, false},
      {0x1p-126F, 1000, true},    {3.0e38F, 0, false},       {3.0e38F, -1000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.clear, detail::clear_of_real_boundary(around(c.real, c.units)))
        << c.real << " " << c.units;
  }
  EXPECT_TRUE(detail::clear_of_real_boundary(2.0));  // a Real itself: far from both midpoints
  // Below 2^-126 the midpoints are the odd multiples of 2^-150; below 2^-151 all stores to 0.
  EXPECT_FALSE(detail::clear_of_real_boundary(0x3p-150));
  EXPECT_FALSE(detail::clear_of_real_boundary(0x3p-150 * (1 + 0x1p-44)));
  EXPECT_TRUE(detail::clear_of_real_boundary(0x3p-150 * (1 + 0x1p-17)));
  EXPECT_TRUE(detail::clear_of_real_boundary(0x1p-148));
  EXPECT_FALSE(detail::clear_of_real_boundary(0x1p-150));
  EXPECT_TRUE(detail::clear_of_real_boundary(0x1.fffffp-152));
  EXPECT_TRUE(detail::clear_of_real_boundary(0x1p-600));
  EXPECT_FALSE(detail::clear_of_real_boundary(0x1.fffffep-127));  // the midpoint below 2^-126
  EXPECT_TRUE(detail::clear_of_real_boundary(0x1.fffffdp-127));
}

// ---- against the wide definition ---------------------------------------------------------

#ifdef UPLIMIT_X87
// Counts of one sweep, summed over its threads.
struct Counts {
  std::uint64_t compared = 0;
  std::uint64_t near_boundary = 0;   // the pair's rounding near a boundary
  std::uint64_t double_differs = 0;  // the wide double not where the boundary test allows
  std::uint64_t unresolved = 0;      // near a boundary, and the two doubles give different Reals
  std::uint64_t unsettled = 0;       // the plain estimate left the Real to the pairs
  std::uint64_t real_differs = 0;    // a Real of the pass differs from the definition's
  std::vector<std::string> examples;

  void add(const Counts& o) {
    compared += o.compared;
    near_boundary += o.near_boundary;
    double_differs += o.double_differs;
    unresolved += o.unresolved;
    unsettled += o.unsettled;
    real_differs += o.real_differs;
    for (const std::string& e : o.examples)
      if (examples.size() < 10) examples.push_back(e);
  }
  void note(const char* what, double arg) {
    if (examples.size() < 10) {
      char text[96];
      std::snprintf(text, sizeof text, "%s at %a", what, arg);
      examples.emplace_back(text);
    }
  }
  // The rounding of the pair against the wide double: the same away from a boundary, one of
  // the two near it.
  void check(const DoubleRounding& r, double wide, double arg) {
    ++compared;
    if (r.near_boundary) ++near_boundary;
    const bool allowed = wide == r.nearest || (r.near_boundary && wide == r.other);
    if (!allowed) {
      ++double_differs;
      note("double differs", arg);
    }
  }
};

// Runs body(first, last, counts) over [begin, end) in chunks on every core.
template <class Body>
Counts run_threads(std::uint64_t begin, std::uint64_t end, Body body) {
  const unsigned n = std::max(1U, std::thread::hardware_concurrency());
  constexpr std::uint64_t chunk = 1 << 20;
  std::atomic<std::uint64_t> next{begin};
  std::mutex lock;
  Counts total;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < n; ++i) {
    threads.emplace_back([&] {
      Counts mine;
      for (;;) {
        const std::uint64_t first = next.fetch_add(chunk);
        if (first >= end) break;
        body(first, std::min(end, first + chunk), mine);
      }
      const std::lock_guard<std::mutex> guard(lock);
      total.add(mine);
    });
  }
  for (std::thread& t : threads) t.join();
  return total;
}

void report(const char* name, const Counts& c, double seconds) {
  std::printf(
      "%s: %llu compared in %.1f s; %llu left by the estimate, %llu near a boundary, %llu "
      "unresolved; %llu doubles and %llu Reals differ\n",
      name, static_cast<unsigned long long>(c.compared), seconds,
      static_cast<unsigned long long>(c.unsettled),
      static_cast<unsigned long long>(c.near_boundary),
      static_cast<unsigned long long>(c.unresolved),
      static_cast<unsigned long long>(c.double_differs),
      static_cast<unsigned long long>(c.real_differs));
  for (const std::string& e : c.examples) ADD_FAILURE() << e;
  EXPECT_EQ(0U, c.double_differs);
  EXPECT_EQ(0U, c.unresolved);
  EXPECT_EQ(0U, c.real_differs);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every stride-th Real p in (0, 1) (the bits of 0 and 1 excluded): t from D(ln m) against the
// wide logarithm's, where m = p is a tail (p <= 1/2: every tail m is such a p), and the
// quantile's Real against the definition's for every p.
void sweep_quantile(std::uint32_t stride) {
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t count = (bits(1.0F) - 2) / stride + 1;
  const Counts c =
      run_threads(0, count, [stride](std::uint64_t first, std::uint64_t last, Counts& counts) {
        for (std::uint64_t i = first; i < last; ++i) {
          const float p = real_of(static_cast<std::uint32_t>(1 + i * stride));
          if (p <= 0.5F) {
            const double m = p;
            const DoubleRounding r = reference::ln_rounding(m);
            counts.check(r, d_wide(wide_ln(m)), m);
            const float t = detail::quantile_t(m);
            if (!detail::clear_of_real_boundary(std::sqrt(-2.0 * detail::ln_estimate(m))))
              ++counts.unsettled;
            if (r.near_boundary && bits(store_real(std::sqrt(-2.0 * r.other))) != bits(t)) {
              ++counts.unresolved;
              counts.note("t unresolved", m);
            }
            if (bits(t) != bits(reference::quantile_t_by_wide_ln(m))) {
              ++counts.real_differs;
              counts.note("t differs", m);
            }
          }
          if (bits(gauss_quantile(0.0F, 1.0F, p)) !=
              bits(reference::gauss_quantile_by_wide_ln(0, 1, p))) {
            ++counts.real_differs;
            counts.note("quantile differs", p);
          }
        }
      });
  report("quantile", c, seconds_since(start));
}

// Every stride-th Real z in (-38, 38) with each t that a quotient rounding to z can give: q from
// D(e^(-z^2/2) s) against the wide exp's, and gauss_cdf(0, 1, z) against the definition's.
void sweep_cdf(std::uint32_t stride) {
  const auto start = std::chrono::steady_clock::now();
  // Indexes 0 .. 2n: the Reals from -38 (excluded) through 0 to 38 (excluded).
  const std::uint64_t n = bits(38.0F);
  const std::uint64_t count = (2 * n - 1) / stride + 1;
  const Counts c =
      run_threads(0, count, [stride, n](std::uint64_t first, std::uint64_t last, Counts& counts) {
        for (std::uint64_t i = first; i < last; ++i) {
          const std::uint64_t index = 1 + i * stride;  // 1 .. 2n - 1
          const float magnitude =
              real_of(static_cast<std::uint32_t>(index < n ? n - index : index - n));
          const float z = index < n ? -magnitude : magnitude;
          // The quotients that store as z lie between the midpoints to its neighbours; t falls as
          // |zq| grows, so the t of the two midpoints bound those of all.
          const double below =
              (static_cast<double>(magnitude) + std::nextafter(magnitude, 0.0F)) / 2;
          const double above =
              (static_cast<double>(magnitude) + std::nextafter(magnitude, 40.0F)) / 2;
          const float t_high = detail::cdf_t(magnitude == 0.0F ? 0.0 : below);
          const float t_low = detail::cdf_t(above);
          const double x = -(exact_product(z, z) * 0.5);
          for (std::uint32_t tb = bits(t_low); tb <= bits(t_high); ++tb) {
            const float s = detail::cdf_sum(real_of(tb));
            const float q = detail::cdf_tail(z, s);
            // Below -700 (|z| > 37.4) q is zero without the pair evaluation.
            if (x >= -700.0) {
              const DoubleRounding r = reference::exp_product_rounding(x, s);
              counts.check(r, round_product_to_double(wide_exp(x), s), x);
              if (!detail::clear_of_real_boundary(detail::exp_estimate(x) / 2.5066283F * s))
                ++counts.unsettled;
              if (r.near_boundary && bits(store_real(d_div(r.other, 2.5066283F))) != bits(q)) {
                ++counts.unresolved;
                counts.note("q unresolved", x);
              }
            }
            if (bits(q) != bits(reference::cdf_tail_by_wide_exp(z, s))) {
              ++counts.real_differs;
              counts.note("q differs", x);
            }
          }
          if (bits(gauss_cdf(0.0F, 1.0F, z)) != bits(reference::gauss_cdf_by_wide_exp(0, 1, z))) {
            ++counts.real_differs;
            counts.note("cdf differs", z);
          }
        }
      });
  report("cdf", c, seconds_since(start));
}

TEST(PassAgainstWideDefinition, QuantileOnAStrideOfProbabilities) { sweep_quantile(401); }
TEST(PassAgainstWideDefinition, CdfOnAStrideOfAbscissas) { sweep_cdf(1021); }

// Beyond |z| = 37.4 q is zero without the exp; every 4099th Real z from 38 to the largest,
// on both sides, and through quotients of other sigmas.
TEST(PassAgainstWideDefinition, CdfFarOutOnAStride) {
  for (std::uint32_t b = bits(38.0F); b <= bits(3.4028235e38F); b += 4099) {
    const float z = real_of(b);
    for (float x : {z, -z}) {
      ASSERT_EQ(bits(reference::gauss_cdf_by_wide_exp(0, 1, x)), bits(gauss_cdf(0, 1, x))) << x;
      ASSERT_EQ(bits(reference::gauss_cdf_by_wide_exp(0, 3.0F, x)), bits(gauss_cdf(0, 3.0F, x)))
          << x;
    }
  }
}
TEST(PassAgainstWideDefinition, ExhaustiveQuantileOnEveryProbability) {
  sweep_quantile(test::sweep_stride(53));
}
TEST(PassAgainstWideDefinition, ExhaustiveCdfOnEveryAbscissa) {
  sweep_cdf(test::sweep_stride(127));
}
#endif

}  // namespace
}  // namespace uplimit
