// The on/off significance by the binomial ratio test (R. D. Cousins, J. T. Linnemann, J. Tucker,
// Nucl. Instrum. Methods A 595 (2008) 480, Z_Bi): given the total n_on + n_off, the count in the
// signal region is binomial with probability 1 / (1 + tau) under the background alone, and the
// p-value of n_on or more is, continued to counts that need not be whole,
//   p = I_x(n_on, n_off + 1),  x = 1 / (1 + tau)  (the regularized incomplete beta function),
// and Z = Q^-1(p), the one-sided Gaussian significance (Q the normal upper tail).
//
// As for poisson_z, Z comes from ln p (or from ln(1 - p), computed from its own terms, for
// p > 1/2), never from p, so that it keeps its digits where p underflows and far below zero.
// beta.cpp gives ln p within 10u E + 3e-12 absolutely (E = -ln p, u = 2^-53), and Z moves by
// that over Z: within 1e-11 absolutely wherever E <= 1e4 (Z up to 140), relatively 1e-15 E / Z^2
// beyond (E = Z^2 / 2 + O(ln Z)): 1e-13 relatively far out. Near Z = 0 the error of p itself,
// within 3e-12, moves Z by 2.5 times that. Where ln p is below -1e300 (counts near the top of the
// double range) Z is the deviance's sqrt(2 D), which differs from it by O(ln D / D) relatively,
// nothing at that size. The tests compare 1e-10 relatively or 1e-9 absolutely with a 60-digit
// quadrature of the beta density, at the published table's counts and on seeded random cases.
//
// n_on = 0 gives p = 1 and Z = -inf: no count can be less significant, and that is the answer,
// not a refusal (poisson_z(0, b) likewise). Every other valid argument gives a finite Z.
#pragma once

#include <cmath>

#include "core/common/rules.hpp"
#include "core/methods/beta.hpp"
#include "core/methods/normal.hpp"
#include "core/methods/on_off.hpp"

namespace uplimit {

// The rules are z_lima's (on_off_rule): finite, the counts not negative, tau above 0.

// Z_Bi for valid arguments (on_off_rule).
[[nodiscard]] inline double z_bi(double n_on, double n_off, double tau) {
  if (n_on == 0.0) return -HUGE_VAL;
  const detail::BetaTails t = detail::beta_tails(n_on, n_off + 1.0, tau);
  // Beyond ln p = -1e300 the normal tail's logarithm itself would overflow in its inverse.
  constexpr double kFar = -1e300;
  if (t.p <= 0.5) return t.log_p > kFar ? upper_tail_inverse_log(t.log_p) : t.z;
  return t.log_q > kFar ? -upper_tail_inverse_log(t.log_q) : t.z;
}

}  // namespace uplimit
