// The unified interval against an independent construction from its definition (nested
// bisections in long double), the published table's entries, the scaling with sigma, its
// monotonicity, and its coverage by simulation beside that of the two limits of the pass.
#include "core/methods/unified.hpp"
#include "core/methods/normal.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/exact/fault.hpp"
#include "core/exact/pass.hpp"
#include "uplimit/uplimit.h"
#include "uplimit/uplimit.hpp"

namespace uplimit {
namespace {

// --- the oracle: the construction as defined, by bisection, in long double -----------------
using Long = long double;

Long phi_cdf(Long t) { return 0.5L * std::erfc(-t / std::sqrt(2.0L)); }

// Bisection of an increasing predicate's switch point in [lo, hi]: the largest x with
// below(x), to 2^-80 of the bracket (below 1e-22 for the brackets here: far finer than the
// 1e-12 the comparisons need, and no slower where long double is a software quad).
template <class P>
Long bisect(P below, Long lo, Long hi) {
  for (int i = 0; i < 80; ++i) {
    const Long mid = 0.5L * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    (below(mid) ? lo : hi) = mid;
  }
  return 0.5L * (lo + hi);
}

struct Acceptance {
  Long x1, x2;
};

// The acceptance interval of mu: the observations of largest likelihood ratio, taken until
// their probability is cl. For a trial x2 = mu + d the ratio there is ln R = -d^2 / 2, and x1
// is where the ratio falls to the same value on the other side: mu - d while that is not
// negative, else where x mu - mu^2 / 2 = -d^2 / 2.
Acceptance acceptance(Long cl, Long mu) {
  if (mu == 0.0L) return {-INFINITY, bisect([&](Long x) { return phi_cdf(x) < cl; }, -40, 40)};
  auto x1_of = [&](Long d) { return mu - d >= 0 ? mu - d : (mu * mu - d * d) / (2 * mu); };
  const Long d = bisect([&](Long d) { return phi_cdf(d) - phi_cdf(x1_of(d) - mu) < cl; }, 0, 40);
  return {x1_of(d), mu + d};
}

// [smallest, largest] mu whose acceptance interval holds x0 (both ends grow with mu).
Acceptance oracle_interval(Long cl, Long x0) {
  const Long top = std::fmax(x0, 0.0L) + 40;
  const Long upper = bisect([&](Long mu) { return acceptance(cl, mu).x1 <= x0; }, 0, top);
  const Long lower = acceptance(cl, 0).x2 >= x0
                         ? 0.0L
                         : bisect([&](Long mu) { return acceptance(cl, mu).x2 < x0; }, 0, top);
  return {lower, upper};
}

// --- the published table, recomputed --------------------------------------------------------
const double kTableLevels[] = {0.6827, 0.90, 0.95, 0.99};

TEST(UnifiedInterval, PublishedTableAgainstTheConstruction) {
  double worst = 0.0;
  for (double cl : kTableLevels) {
    for (int k = -30; k <= 31; ++k) {
      const double x0 = k / 10.0;
      const UnifiedInterval got = unified_interval_unit(cl, x0);
      const Acceptance want = oracle_interval(cl, x0);
      const double err = std::fmax(std::fabs(got.lower - static_cast<double>(want.x1)),
                                   std::fabs(got.upper - static_cast<double>(want.x2)));
      worst = std::fmax(worst, err);
      EXPECT_LE(err, 1e-12) << "cl " << cl << " x0 " << x0;
    }
  }
  std::printf("largest difference from the construction over the table: %.3g\n", worst);
}

TEST(UnifiedInterval, PinnedEntriesRoundToThePublishedOnes) {
  struct Entry {
    double cl, x0;
    const char* shown;
  };
  const Entry entries[] = {{0.90, 0.0, "[0.00, 1.64]"},
                           {0.90, -3.0, "[0.00, 0.26]"},
                           {0.90, 3.1, "[1.46, 4.74]"},
                           {0.99, -3.0, "[0.00, 0.80]"}};
  for (const Entry& e : entries) {
    const UnifiedInterval i = unified_interval_unit(e.cl, e.x0);
    char shown[32];
    std::snprintf(shown, sizeof shown, "[%.2f, %.2f]", i.lower, i.upper);
    EXPECT_STREQ(shown, e.shown) << "cl " << e.cl << " x0 " << e.x0;
  }
}

// Random levels, observations and sigmas across the promised range, through the C interface:
// within the promised distance of the construction, and holding it.
void sweep(int n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> level(0.5, 0.9999), unit_x0(-50.0, 50.0), log_sigma(-5, 5);
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    const double cl = level(rng), x = unit_x0(rng), sigma = std::exp(log_sigma(rng));
    const double x0 = x * sigma;
    double lower = -1, upper = -1;
    ASSERT_EQ(uplimit_unified_interval(cl, x0, sigma, &lower, &upper), UPLIMIT_OK);
    const Acceptance want = oracle_interval(cl, static_cast<Long>(x0) / sigma);
    const double err = std::fmax(std::fabs(lower / sigma - static_cast<double>(want.x1)),
                                 std::fabs(upper / sigma - static_cast<double>(want.x2)));
    worst = std::fmax(worst, err);
    ASSERT_LE(err, 1e-9) << "cl " << cl << " x0 " << x0 << " sigma " << sigma;
    // Rounded outward, the ends hold the exact interval.
    ASSERT_LE(lower, want.x1 * sigma) << "cl " << cl << " x0 " << x0 << " sigma " << sigma;
    ASSERT_GE(upper, want.x2 * sigma) << "cl " << cl << " x0 " << x0 << " sigma " << sigma;
  }
  std::printf("largest difference from the construction over %d random cases: %.3g sigma\n", n,
              worst);
}

TEST(UnifiedInterval, RandomCasesAgainstTheConstruction) { sweep(300, 12); }
TEST(UnifiedInterval, SlowRandomCasesAgainstTheConstruction) { sweep(20000, 13); }

TEST(UnifiedInterval, ScalesWithSigmaAndGrowsWithX0AndCl) {
  for (double cl : {0.5, 0.6827, 0.9, 0.99, 0.9999}) {
    UnifiedInterval last = unified_interval_unit(cl, -60.0);
    for (int k = -5999; k <= 6000; ++k) {
      const double x0 = k / 100.0;
      const UnifiedInterval i = unified_interval_unit(cl, x0);
      ASSERT_LE(0.0, i.lower);
      // Never empty; at cl = 1/2 far below zero the upper end is below the smallest double.
      ASSERT_LE(i.lower, i.upper) << cl << " " << x0;
      if (cl > 0.5) {
        ASSERT_LT(i.lower, i.upper) << cl << " " << x0;
      }
      ASSERT_GE(i.lower, last.lower) << cl << " " << x0;
      ASSERT_GE(i.upper, last.upper) << cl << " " << x0;
      last = i;
      const double sigma = std::ldexp(1.0, k % 40 - 20) * 1.37;
      double lower = 0, upper = 0;
      ASSERT_EQ(uplimit_unified_interval(cl, x0 * sigma, sigma, &lower, &upper), UPLIMIT_OK);
      ASSERT_NEAR(lower / sigma, i.lower, 1e-12) << cl << " " << x0;
      ASSERT_NEAR(upper / sigma, i.upper, 1e-12) << cl << " " << x0;
    }
  }
  for (double x0 : {-50.0, -3.0, 0.0, 1.0, 3.1, 10.0}) {
    UnifiedInterval last = unified_interval_unit(0.5, x0);
    for (double cl = 0.51; cl < 0.9999; cl += 0.01) {
      const UnifiedInterval i = unified_interval_unit(cl, x0);
      EXPECT_LE(i.lower, last.lower) << cl << " " << x0;
      EXPECT_GE(i.upper, last.upper) << cl << " " << x0;
      last = i;
    }
  }
}

TEST(UnifiedInterval, InvalidArgumentsAndTheFarEnds) {
  double lower = 7, upper = 7;
  const double bad[][3] = {{0.0, 0, 1},        {1.0, 0, 1},        {0.4999, 0, 1}, {NAN, 0, 1},
                           {0.9, NAN, 1},      {0.9, INFINITY, 1}, {0.9, 0, 0},    {0.9, 0, -1},
                           {0.9, 0, INFINITY}, {0.9, 0, NAN}};
  for (const auto& b : bad) {
    EXPECT_EQ(uplimit_unified_interval(b[0], b[1], b[2], &lower, &upper), UPLIMIT_INVALID_ARGUMENT)
        << b[0] << " " << b[1] << " " << b[2];
  }
  EXPECT_EQ(lower, 7);
  EXPECT_EQ(uplimit_unified_interval(0.9, 0, 1, nullptr, &upper), UPLIMIT_INVALID_ARGUMENT);
  // x0 / sigma beyond the double range: the central interval on one side, a few units in the
  // last place around x0; on the other [0, a few units of 2^-44 sigma].
  ASSERT_EQ(uplimit_unified_interval(0.9, 1e300, 1e-300, &lower, &upper), UPLIMIT_OK);
  EXPECT_LT(lower, 1e300);
  EXPECT_GT(lower, 1e300 * (1 - 2e-15));
  EXPECT_GT(upper, 1e300);
  EXPECT_LT(upper, 1e300 * (1 + 2e-15));
  ASSERT_EQ(uplimit_unified_interval(0.9, -1e300, 1e-300, &lower, &upper), UPLIMIT_OK);
  EXPECT_EQ(lower, 0.0);
  EXPECT_GT(upper, 0.0);
  EXPECT_LT(upper, 1e-313);
  EXPECT_EQ(uplimit_unified_interval(0.9, 1.7e308, 1e308, &lower, &upper), UPLIMIT_OVERFLOW);
  // Far below zero the upper end tends to z(cl)^2 / (2 |x0|).
  ASSERT_EQ(uplimit_unified_interval(0.9, -1e6, 1, &lower, &upper), UPLIMIT_OK);
  const double z = upper_tail_inverse(0.1);
  EXPECT_GE(upper, z * z / 2e6 * (1 - 1e-12));
  EXPECT_NEAR(upper, z * z / 2e6, 1e-13);
}

// --- far from zero: the returned interval holds the exact one -----------------------------
// Where |x0 / sigma| >= 1e18 the exact interval is known in closed form to far below a double's
// rounding: above zero it is the central [x - zc, x + zc] sigma (x = x0 / sigma), below zero
// it is [0, U sigma] with U = zl^2 / (hypot(x, zl) - x) (the root d is zl once Q(hypot(x, d))
// is below 1e-300). What the interface returns must hold it: these ends are exactly where the
// roundings of x0 / sigma and of the ends back to the data's units could cut into it.
Long quantile(Long p) {
  return bisect([&](Long t) { return 0.5L * std::erfc(t / std::sqrt(2.0L)) > p; }, -40, 40);
}

// Whether the interface's interval holds the exact one; what it lacks in *why.
bool holds_exact_interval(double cl, double x0, double sigma, std::string* why) {
  double lower = -1, upper = -1;
  char text[200];
  if (uplimit_unified_interval(cl, x0, sigma, &lower, &upper) != UPLIMIT_OK) {
    *why = "refused";
    return false;
  }
  const Long x = static_cast<Long>(x0) / sigma;
  Long want_lower = 0, want_upper = 0;
  if (x > 0) {
    const Long zc = quantile(0.5L * (1 - static_cast<Long>(cl)));
    want_lower = (x - zc) * sigma;
    want_upper = (x + zc) * sigma;
  } else {
    const Long zl = quantile(1 - static_cast<Long>(cl));
    want_upper = zl * zl / (std::hypot(x, zl) - x) * sigma;
  }
  std::snprintf(text, sizeof text, "[%.17g, %.17g] for the exact [%.21Lg, %.21Lg]", lower, upper,
                want_lower, want_upper);
  *why = text;
  return 0 <= lower && lower <= want_lower && want_upper <= upper;
}

TEST(UnifiedInterval, HoldsTheExactIntervalFarFromZero) {
  const double cases[][3] = {
      {0.9, 1.0, 1e-18},  // x0 itself was left outside: [0.9999999999999999] twice
      {0.9, -1.0, 1e-18},      {0.9, 1e300, 1e-300},      {0.9, -1e300, 1e-300},   // x0 / sigma
      {0.9, 1.7e308, 1e-10},   {0.9, 1e300, 1e280},       {0.9, -1e300, 1e280},    // overflows
      {0.95, 1e-300, 5e-324},  {0.6827, -1e-300, 5e-324}, {0.5, 3.0, 1e-30},       // sigma tiny
      {0.9999, 1e10, 1e-9},    {0.9999, -1e10, 1e-9},     {0.99, 7e-310, 1e-320},  // or huge
      {0.9, 3.5e-290, 1e-308}, {0.9, -4e307, 2e-300}};
  for (const auto& c : cases) {
    std::string why;
    EXPECT_TRUE(holds_exact_interval(c[0], c[1], c[2], &why))
        << "cl " << c[0] << " x0 " << c[1] << " sigma " << c[2] << ": " << why;
  }
}

TEST(UnifiedInterval, NoFarCaseLeavesPartOfTheExactIntervalOut) {
  std::mt19937_64 rng(1794);
  std::uniform_real_distribution<double> level(0.5, 0.9999), log_x(18, 320), log_sigma(-320, 300);
  int cases = 0, cut = 0, x0_outside = 0;
  std::string first;
  while (cases < 2000) {
    const double cl = level(rng), sigma = std::pow(10.0, log_sigma(rng));
    const double x0 = (rng() % 2 != 0 ? -1 : 1) *
                      static_cast<double>(std::pow(10.0L, static_cast<Long>(log_x(rng))) * sigma);
    if (!(sigma > 0) || !std::isfinite(x0) || x0 == 0 ||
        std::fabs(static_cast<Long>(x0) / sigma) < 1e18L)
      continue;
    ++cases;
    std::string why;
    if (holds_exact_interval(cl, x0, sigma, &why)) continue;
    ++cut;
    double lower = 0, upper = 0;
    (void)uplimit_unified_interval(cl, x0, sigma, &lower, &upper);
    x0_outside += x0 > 0 && !(lower <= x0 && x0 <= upper) ? 1 : 0;
    if (first.empty()) first = why;
  }
  EXPECT_EQ(cut, 0) << "first: " << first;
  EXPECT_EQ(x0_outside, 0);
  std::printf("%d of %d far cases cut into the exact interval, %d of them leave X0 out\n", cut,
              cases, x0_outside);
}

TEST(UpperTail, InverseToTheLastPlaces) {
  for (double p : {0.5, 0.25, 0.1, 0.05, 0.01, 5e-5, 1e-10, 1e-16, 1e-300}) {
    const double z = upper_tail_inverse(p);
    const Long want =
        bisect([&](Long t) { return 0.5L * std::erfc(t / std::sqrt(2.0L)) > p; }, -40, 40);
    EXPECT_NEAR(z, static_cast<double>(want),
                8 * std::numeric_limits<double>::epsilon() * std::fmax(1.0, std::fabs(z)))
        << p;
  }
}

// --- the array call ---------------------------------------------------------------------------
// A seeded column meeting every branch and status: mostly the four usual levels, which the
// array call prepares once each; twelve levels in turn and random ones, more than it keeps, so
// that dropped levels come back; the far and overflowing ends; every refused argument.
struct Column {
  std::vector<double> cl, x0, sigma;
};

Column mixed_column(std::size_t n, std::uint64_t seed) {
  const double usual[] = {0.6827, 0.9, 0.95, 0.99};
  const double odd[][3] = {{0.4999, 0, 1},          {1.0, 0, 1},          {NAN, 0, 1},
                           {0.9, NAN, 1},           {0.9, INFINITY, 1},   {-0.9, 0, 1},
                           {0.9, -INFINITY, 1},     {0.9, 0, 0},          {0.9, 0, -1},
                           {0.9, 0, INFINITY},      {0.9, 0, NAN},        {0.9, 1.7e308, 1e308},
                           {0.95, -1.7e308, 1e308}, {0.9, 1e300, 1e-300}, {0.99, -1e300, 1e-300},
                           {0.5, -40.0, 1.0}};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> level(0.5, 0.9999), x(-6.0, 11.0), log_sigma(-5, 5);
  Column c;
  for (std::size_t i = 0; i < n; ++i) {
    double cl = usual[rng() % 4];
    double x0 = x(rng), sigma = std::exp(log_sigma(rng));
    switch (rng() % 16) {
      case 0: {
        const auto& o = odd[rng() % std::size(odd)];
        c.cl.push_back(o[0]);
        c.x0.push_back(o[1]);
        c.sigma.push_back(o[2]);
        continue;
      }
      case 1: cl = level(rng); break;
      case 2: cl = 0.5 + 0.04 * static_cast<double>(i % 12); break;
      default: break;
    }
    c.cl.push_back(cl);
    c.x0.push_back(x0 * sigma);
    c.sigma.push_back(sigma);
  }
  return c;
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(UnifiedArrays, EachElementAsTheScalarCallGivesIt) {
  const Column c = mixed_column(20000, 29);
  const std::size_t n = c.cl.size();
  constexpr double kUntouched = -7.0;
  std::vector<double> lower(n, kUntouched), upper(n, kUntouched);
  std::vector<int> status(n, 12345);
  const std::size_t refused = uplimit_unified_interval_n(
      n, c.cl.data(), c.x0.data(), c.sigma.data(), lower.data(), upper.data(), status.data());
  std::map<int, int> statuses;
  for (std::size_t i = 0; i < n; ++i) {
    double l = kUntouched, u = kUntouched;
    const int want = uplimit_unified_interval(c.cl[i], c.x0[i], c.sigma[i], &l, &u);
    ++statuses[want];
    ASSERT_EQ(status[i], want) << i << ": cl " << c.cl[i] << " x0 " << c.x0[i] << " sigma "
                               << c.sigma[i];
    // The same doubles, bit for bit; where refused, the ends as they were.
    ASSERT_EQ(bits(lower[i]), bits(l)) << i;
    ASSERT_EQ(bits(upper[i]), bits(u)) << i;
  }
  EXPECT_EQ(refused, n - static_cast<std::size_t>(statuses[UPLIMIT_OK]));
  EXPECT_GT(statuses[UPLIMIT_INVALID_ARGUMENT], 0);
  EXPECT_GT(statuses[UPLIMIT_OVERFLOW], 0);
  EXPECT_EQ(statuses.size(), 3U);

  // Without statuses: the same ends and the same count; through the C++ spans, the same again.
  std::vector<double> lower2(n, kUntouched), upper2(n, kUntouched);
  EXPECT_EQ(uplimit_unified_interval_n(n, c.cl.data(), c.x0.data(), c.sigma.data(), lower2.data(),
                                       upper2.data(), nullptr),
            refused);
  EXPECT_TRUE(std::memcmp(lower2.data(), lower.data(), n * sizeof(double)) == 0);
  EXPECT_TRUE(std::memcmp(upper2.data(), upper.data(), n * sizeof(double)) == 0);
  std::vector<double> lower3(n, kUntouched), upper3(n, kUntouched);
  std::vector<int> status3(n);
  EXPECT_EQ(uplimit::unified_interval(c.cl, c.x0, c.sigma, lower3, upper3, status3), refused);
  EXPECT_TRUE(status3 == status);
  EXPECT_TRUE(std::memcmp(upper3.data(), upper.data(), n * sizeof(double)) == 0);
}

// Arrays whose bytes overlap, and null arrays: an end written over an input or over another
// output would be read back or overwritten by a later element, so every such call is refused
// whole, writing nothing. Inputs may share storage, as they are only read.
TEST(UnifiedArrays, RefusedCallsWriteNothing) {
  constexpr std::size_t n = 300;
  const Column c = mixed_column(n, 31);
  // One buffer holds the three inputs at 0, in and 2 in, the ends at 3 in and 4 in and the
  // statuses at 5 in, so that any of them may be made to overlap any other.
  constexpr std::size_t in = n * sizeof(double);
  constexpr std::size_t no = static_cast<std::size_t>(-1);  // a null array
  struct Layout {
    const char* what;
    std::size_t cl, x0, sigma, lower, upper, status;  // byte offsets, or null
  };
  const Layout refused[] = {
      {"lower over cl", 0, in, 2 * in, 0, 4 * in, 5 * in},
      {"upper over sigma's last element", 0, in, 2 * in, 3 * in, 3 * in - 8, 5 * in},
      {"lower and upper one array", 0, in, 2 * in, 4 * in, 4 * in, 5 * in},
      {"upper starting in the last lower", 0, in, 2 * in, 3 * in, 4 * in - 8, 5 * in},
      {"statuses over x0", 0, in, 2 * in, 3 * in, 4 * in, in},
      {"statuses over the last upper", 0, in, 2 * in, 3 * in, 4 * in, 5 * in - 4},
      {"x0 starting in the last status", 0, 5 * in + in / 2 - 4, 2 * in, 3 * in, 4 * in, 5 * in},
      {"upper over x0 without statuses", 0, in, 2 * in, 3 * in, in + 8, no},
      {"cl null", no, in, 2 * in, 3 * in, 4 * in, 5 * in},
      {"x0 null", 0, no, 2 * in, 3 * in, 4 * in, 5 * in},
      {"sigma null", 0, in, no, 3 * in, 4 * in, 5 * in},
      {"lower null", 0, in, 2 * in, no, 4 * in, 5 * in},
      {"upper null", 0, in, 2 * in, 3 * in, no, 5 * in},
  };
  std::vector<std::uint64_t> storage(7 * n);
  auto* base = reinterpret_cast<unsigned char*>(storage.data());
  auto at = [&](std::size_t offset) { return offset == no ? nullptr : base + offset; };
  for (const Layout& l : refused) {
    SCOPED_TRACE(l.what);
    if (l.cl != no) std::memcpy(base + l.cl, c.cl.data(), in);
    if (l.x0 != no) std::memcpy(base + l.x0, c.x0.data(), in);
    if (l.sigma != no) std::memcpy(base + l.sigma, c.sigma.data(), in);
    const std::vector<std::uint64_t> before = storage;
    EXPECT_EQ(
        uplimit_unified_interval_n(
            n, reinterpret_cast<const double*>(at(l.cl)), reinterpret_cast<const double*>(at(l.x0)),
            reinterpret_cast<const double*>(at(l.sigma)), reinterpret_cast<double*>(at(l.lower)),
            reinterpret_cast<double*>(at(l.upper)), reinterpret_cast<int*>(at(l.status))),
        static_cast<size_t>(-1));
    EXPECT_TRUE(storage == before) << "nothing is written";
  }
  EXPECT_EQ(uplimit_unified_interval_n(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0U);
  // Spans of different lengths are refused by the C++ interface; empty ones are no elements.
  std::vector<double> lower(n), upper(n - 1);
  EXPECT_EQ(uplimit::unified_interval(c.cl, c.x0, c.sigma, lower, upper),
            static_cast<std::size_t>(-1));
  EXPECT_EQ(uplimit::unified_interval(std::span<const double>{}, {}, {}, {}, {}), 0U);

  // One array as all three inputs is allowed, and each element is its own interval.
  std::vector<double> same(n);
  for (std::size_t i = 0; i < n; ++i) same[i] = 0.5 + 0.4999 * static_cast<double>(i) / n;
  std::vector<double> ends(2 * n);
  std::vector<int> status(n);
  EXPECT_EQ(uplimit_unified_interval_n(n, same.data(), same.data(), same.data(), ends.data(),
                                       ends.data() + n, status.data()),
            0U);
  for (std::size_t i = 0; i < n; ++i) {
    double l = 0, u = 0;
    ASSERT_EQ(uplimit_unified_interval(same[i], same[i], same[i], &l, &u), UPLIMIT_OK);
    ASSERT_EQ(bits(ends[i]), bits(l)) << i;
    ASSERT_EQ(bits(ends[n + i]), bits(u)) << i;
  }
}

// --- coverage ---------------------------------------------------------------------------------
// The fraction of draws x ~ N(mu, 1) whose interval holds mu, for the unified interval and,
// beside it, for the upper limits of the pass (single precision, as the console computes them).
struct Coverage {
  double unified, recommended, simple;
};
Coverage coverage(double mu, double cl, int draws, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(mu, 1.0);
  int unified = 0, recommended = 0, simple = 0;
  for (int i = 0; i < draws; ++i) {
    const double x = noise(rng);
    const UnifiedInterval u = unified_interval_unit(cl, x);
    unified += u.lower <= mu && mu <= u.upper ? 1 : 0;
    const PassResult p = compute_pass(static_cast<float>(cl), static_cast<float>(x), 1.0F);
    // Where the notice takes the place of the limit nothing is quoted: not covered.
    recommended += p.p_neg < 1.0F && mu <= p.x_pdg ? 1 : 0;
    simple += mu <= p.x_simple ? 1 : 0;
  }
  return {static_cast<double>(unified) / draws, static_cast<double>(recommended) / draws,
          static_cast<double>(simple) / draws};
}

void check_coverage(int draws, bool print) {
  if (print) {
    std::printf("| mu | CL | unified | recommended limit | simple limit |\n");
    std::printf("| --- | --- | --- | --- | --- |\n");
  }
  std::uint64_t seed = 1;
  for (double mu : {0.0, 0.5, 1.0, 2.0, 4.0}) {
    for (double cl : kTableLevels) {
      const Coverage c = coverage(mu, cl, draws, seed++);
      const double se = std::sqrt(cl * (1 - cl) / draws);
      EXPECT_NEAR(c.unified, cl, 3 * se) << "mu " << mu << " cl " << cl;
      if (print)
        std::printf("| %.1f | %.4g | %.4f | %.4f | %.4f |\n", mu, cl, c.unified, c.recommended,
                    c.simple);
    }
  }
}

TEST(UnifiedCoverage, HoldsTheLevelOnASample) { check_coverage(4000, false); }
TEST(UnifiedCoverage, SlowMillionDrawsEach) { check_coverage(1'000'000, true); }

}  // namespace
}  // namespace uplimit
