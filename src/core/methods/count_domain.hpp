// Where the count methods answer: the arguments each refuses, and why, in one place for every
// front end (the library maps each rule to a status; every front end shows the rule's words).
//
// The limits are computed as a root in the Poisson mean x = s + b and reported as s = x - b.
// That subtraction is exact to half a unit of x, u x / 2 with u = 2^-53, and the unified
// interval's piece boundaries e^t are known to about 5e-16 t x (t = ln x; see
// poisson_unified.cpp). The library's bound is 1e-9 absolute or 1e-12 relative, whichever is
// larger: where s is small against b only the absolute part helps, so b is bounded where those
// errors reach it (u x / 2 = 5.6e-11 at x = 1e6; 5e-16 t x = 5.8e-10 at x = 1e5), and the
// unified interval's crossings, which divide by the difference of two counts as doubles, need
// counts that doubles hold exactly (below 2^53). The classical and Bayesian limits take any
// 64-bit count: far above b the limit is large and held relatively; at n = 0 they have closed
// forms (-ln(1 - cl), less b for the classical one) and take any b. The expected limits sum one
// limit a count over some 16 sqrt(b) counts, within the same ranges: about a second at the
// unified interval's b = 1e5, a quarter of one at the others' 1e6 (README states the times).
//
// Backgrounds below 2^-300 are taken as 0: every limit moves by at most b (1 + |ln b|) < 1e-87
// as b goes to 0 (the crossings depend on b through b ln b), far inside the bound, and below
// about 1e-307 ln b and the tails at b would leave the double range.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/common/rules.hpp"

namespace uplimit {

inline constexpr double kCountBackgroundMax = 1e6;    // classical and Bayesian, their expected
inline constexpr double kUnifiedBackgroundMax = 1e5;  // the unified interval, its expected
inline constexpr std::int64_t kUnifiedCountEnd = std::int64_t{1} << 53;  // n below this
inline constexpr double kNegligibleBackground = 0x1p-300;

// The background a method computes with: b, or 0 where b is negligible.
[[nodiscard]] inline double effective_background(double b) {
  return b < kNegligibleBackground ? 0.0 : b;
}

// The first rule that (cl, n, b) breaks for a method, in this order: finite, the level, the
// count, the background, the level of the unified construction, then the ranges (Rule::none
// where it breaks none). `unified` for either ordering of the unified interval, `expected` for
// the expected limits (n is then not used).
[[nodiscard]] inline Rule count_rule(bool unified, bool expected, double cl, std::int64_t n,
                                     double b) {
  if (!std::isfinite(cl) || !std::isfinite(b)) return Rule::finite;
  if (!(cl > 0.0 && cl < 1.0)) return Rule::level;
  if (n < 0) return Rule::count;
  if (!(b >= 0.0)) return Rule::background;
  if (unified && cl < 0.5) return Rule::count_unified_level;
  if (unified) {
    if (b > kUnifiedBackgroundMax || (!expected && n >= kUnifiedCountEnd))
      return Rule::unified_range;
  } else if (b > kCountBackgroundMax && (expected || n != 0)) {
    return Rule::background_range;
  }
  return Rule::none;
}

}  // namespace uplimit
