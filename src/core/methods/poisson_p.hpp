// The p-value of a count over a known background: p = P(N >= n | b), the probability that the
// background alone gives n counts or more (R. D. Cousins, J. T. Linnemann, J. Tucker, Nucl.
// Instrum. Methods A 595 (2008) 480, its Z_P with the background known).
//
// p = 1 at n = 0, and otherwise the regularized lower incomplete gamma function P(n, b), the
// Poisson distribution's upper tail poisson_sf(n - 1, b) (poisson.cpp), computed without the
// complement's cancellation. Its bound carries over: within (18 E' + 50) u relative, E' = -ln p
// and u = 2^-53, so 1.4e-13 down to p = 1e-30 and 1.5e-12 at the smallest normal double; a p
// below the double range is 0 (n >= 1 at b = 0 among them, exactly), never a NaN. Any count and
// any finite b >= 0 is taken: nothing here subtracts b from a result.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/common/rules.hpp"
#include "core/methods/poisson.hpp"

namespace uplimit {

// The first rule (n, b) breaks: b finite, n a count, b not negative.
[[nodiscard]] inline Rule p_rule(std::int64_t n, double b) {
  if (!std::isfinite(b)) return Rule::finite;
  if (n < 0) return Rule::count;
  if (!(b >= 0.0)) return Rule::background;
  return Rule::none;
}

// P(N >= n | b) for valid arguments (p_rule).
[[nodiscard]] inline double poisson_p(std::int64_t n, double b) {
  return n == 0 ? 1.0 : poisson_sf(n - 1, b);
}

}  // namespace uplimit
