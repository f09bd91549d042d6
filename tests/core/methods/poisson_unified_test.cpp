// The Poisson unified interval and the expected limits: the published tables to their printed
// digits, the gap of the raw construction, the tables' convention against a brute scan of b',
// and the bounds the construction rests on. The independent mpmath construction is
// poisson_oracle.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/methods/limits.hpp"

namespace uplimit {
namespace {

// Rounded to `digits` decimals, as a table prints it.
double printed(double v, int digits) {
  const double scale = std::pow(10.0, digits);
  return std::round(v * scale) / scale;
}

TEST(PoissonUnified, PublishedTableWithoutBackground) {
  const std::vector<Interval> table{{0.00, 2.44},  {0.11, 4.36},  {0.53, 5.91},  {1.10, 7.42},
                                    {1.47, 8.60},  {1.84, 9.99},  {2.21, 11.47}, {3.56, 12.53},
                                    {3.96, 13.99}, {4.36, 15.30}, {5.50, 16.50}};
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(table.size()); ++n) {
    for (bool raw : {true, false}) {
      const Interval r = poisson_unified(0.9, n, 0.0, raw);
      EXPECT_EQ(printed(r.lower, 2), table[n].lower) << "n = " << n << " raw " << raw;
      EXPECT_EQ(printed(r.upper, 2), table[n].upper) << "n = " << n << " raw " << raw;
    }
  }
}

TEST(PoissonUnified, PublishedWithBackground) {
  const Interval r = poisson_unified(0.9, 6, 3.0, false);
  EXPECT_EQ(printed(r.lower, 2), 0.15);
  EXPECT_EQ(printed(r.upper, 2), 8.47);
}

// n = 0: the tables' upper end is the least upper bound over all larger backgrounds, above the
// raw one where a narrow piece of accepted signal appears at a larger b'.
TEST(PoissonUnified, TablesConventionAtZeroCount) {
  struct Case {
    double b;
    double upper;
    int digits;
  };
  for (const Case& c : {Case{2.5, 1.18, 2}, Case{3.0, 1.08, 2}, Case{3.5, 1.06, 2},
                        Case{4.0, 1.01, 2}, Case{5.0, 0.98, 2}}) {
    const Interval r = poisson_unified(0.9, 0, c.b, false);
    EXPECT_EQ(r.lower, 0.0) << "b = " << c.b;
    EXPECT_EQ(printed(r.upper, c.digits), c.upper) << "b = " << c.b;
  }
  EXPECT_EQ(printed(poisson_unified(0.9, 0, 3.0, true).upper, 2), 0.95);

  // At b = 2 the table's 1.26 is a grid's: the supremum is 1.26515..., the limit of the raw end
  // as b' falls to 2.3240, where the piece of counts 1..3 first reaches its accepted tail.
  EXPECT_NEAR(poisson_unified(0.9, 0, 2.0, false).upper, 1.26515, 1e-5);
  EXPECT_NEAR(poisson_unified(0.9, 0, 2.3241, true).upper, 1.2651, 1e-3);
  EXPECT_LT(poisson_unified(0.9, 0, 2.3239, true).upper, 1.2);
}

// The tables' upper end against a scan of the raw end over b' >= b: never below any raw end,
// and reached by the scan up to its step.
TEST(PoissonUnified, TablesConventionIsTheSupremumOverLargerBackgrounds) {
  auto check = [](double cl, std::int64_t n, double b) {
    const double tables = poisson_unified(cl, n, b, false).upper;
    double scanned = 0.0;
    for (double bp = b; bp < b + 25.0; bp += 2e-3) {
      scanned = std::max(scanned, poisson_unified(cl, n, bp, true).upper);
    }
    EXPECT_LE(scanned, tables + 1e-9) << "cl " << cl << " n " << n << " b " << b;
    EXPECT_GE(scanned, tables - 5e-3) << "cl " << cl << " n " << n << " b " << b;
  };
  for (const double cl : {0.68, 0.9, 0.99}) {
    for (const std::int64_t n : {0, 1, 3, 7}) {
      for (const double b : {0.0, 1.3, 4.0, 9.5}) check(cl, n, b);
    }
  }
  // At 99.99% the falling-side roots of the appearing pieces were once taken where the root
  // finder stopped on a short step of false position, far from the root: the end rose to 15.4
  // for n = 3, b = 5 and to 32.0 for n = 11, b = 10, where no raw end above b reaches 11.5 and
  // 19.9.
  check(0.9999, 3, 5.0);
  check(0.9999, 11, 10.0);
  // Larger counts and backgrounds, where the supremum's piece lies some sqrt(b) pieces beyond
  // the first: below, at and above the background.
  check(0.9, 50, 1000.0);
  check(0.9, 1000, 1000.0);
  check(0.95, 1030, 1000.0);
}

// Every limit tends to its value at b = 0 as b falls (the crossings depend on b through b ln b):
// at each scale of b down to the subnormal numbers, within the bound of the value at 0.
TEST(PoissonUnified, TinyBackgroundsTendToNone) {
  for (const std::int64_t n : {0, 1, 3, 10}) {
    const Interval tables = poisson_unified(0.9, n, 0.0, false);
    const Interval raw = poisson_unified(0.9, n, 0.0, true);
    const double classical = poisson_classical(0.9, n, 0.0);
    const double bayes = poisson_bayes(0.9, n, 0.0);
    for (int e = 1; e <= 324; e += 7) {
      const double b = std::pow(10.0, -e);  // 1e-323 is subnormal
      const Interval t = poisson_unified(0.9, n, b, false);
      const Interval r = poisson_unified(0.9, n, b, true);
      for (const auto& [got, want] : {std::pair{t.lower, tables.lower},
                                      {t.upper, tables.upper},
                                      {r.lower, raw.lower},
                                      {r.upper, raw.upper},
                                      {poisson_classical(0.9, n, b), classical},
                                      {poisson_bayes(0.9, n, b), bayes}}) {
        EXPECT_NEAR(got, want, 1e-9 + 10.0 * b) << "n = " << n << ", b = " << b;
      }
    }
  }
}

TEST(PoissonExpected, PublishedAverageUpperLimit) {
  EXPECT_EQ(printed(poisson_expected(Method::unified, 0.9, 3.0).mean, 4), 4.4210);
  EXPECT_EQ(printed(poisson_expected(Method::unified_raw, 0.9, 3.0).mean, 4), 4.4148);
}

// At the edge of the unified expected limits' range, b = 1e4, some 1,600 counts each with its
// supremum found from its neighbour's piece: the figures of a scan of every piece from
// max(n + 1, b) for every count (the code before that search, 16 s a call, 0.1 s now).
TEST(PoissonExpected, UnifiedAtTheEdgeAsEveryPieceScanned) {
  const Expected e = poisson_expected(Method::unified, 0.9, 1e4);
  const double scanned[] = {174.63530918936456, 165.54820656892844, 40.505597626377494,
                            81.669763369709472, 266.5472452371032,  367.04894563270864};
  const double got[] = {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], scanned[i], 1e-12 * scanned[i]) << i;
}

}  // namespace
}  // namespace uplimit
