// The one-sided Gaussian significance of a count over a known background: the Z with
// Q(Z) = p, p = P(N >= n | b) and Q the standard normal upper tail (R. D. Cousins, J. T.
// Linnemann, J. Tucker, Nucl. Instrum. Methods A 595 (2008) 480, its Z_P).
//
// Z comes from ln p, never from p, so that it stays exact where p underflows: for p <= 1/2 it
// is upper_tail_inverse_log(ln p), ln p the logarithm of the regularized incomplete gamma
// function P(n, b) (poisson.cpp's gamma_tails); for p > 1/2 it is -upper_tail_inverse_log(ln q)
// with q = 1 - p = P(N <= n - 1 | b) computed directly, so that a Z far below zero keeps its
// digits too. ln p is within (18 E + 50) u absolutely (E = -ln p, u = 2^-53: 1.5e-11 at
// E = 9000) and Z moves by that over Z, so Z is within 1e-13 absolutely wherever E <= 9000 and
// relatively to a few units of the last place near zero (the tests check 1e-12 against a
// 60-digit construction). n = 0 gives p = 1 and Z = -inf; n >= 1 at b = 0 gives p = 0 and
// Z = +inf: both are the answer, not a refusal.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/methods/normal.hpp"
#include "core/methods/poisson.hpp"
#include "core/methods/poisson_p.hpp"

namespace uplimit {

// The rules are the p-value's.
[[nodiscard]] inline Rule z_rule(std::int64_t n, double b) { return p_rule(n, b); }

// Z for valid arguments (z_rule).
[[nodiscard]] inline double poisson_z(std::int64_t n, double b) {
  if (n == 0) return -HUGE_VAL;
  if (b == 0.0) return HUGE_VAL;
  const detail::GammaTails t = detail::gamma_tails(n - 1, b);
  if (t.p <= 0.5) return upper_tail_inverse_log(t.log_p);
  return -upper_tail_inverse_log(t.log_q);
}

}  // namespace uplimit
