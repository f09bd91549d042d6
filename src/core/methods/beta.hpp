// The regularized incomplete beta function I_x(a, b) at x = 1 / (1 + tau) in double precision:
// the binomial tail that the on/off significance Z_Bi stands on. Pure functions of valid
// arguments (a above 0, b of at least 1, tau above 0, finite); the method and its error bound are
// in beta.cpp.
#pragma once

namespace uplimit::detail {

// I_x(a, b) and its complement 1 - I_x(a, b) = I_(1-x)(b, a), each with its logarithm computed
// from its own terms, so that the smaller of the two keeps its digits (and its logarithm stays
// finite) where it underflows.
struct BetaTails {
  double p;      // I_x(a, b)
  double q;      // 1 - I_x(a, b)
  double log_p;  // ln p
  double log_q;  // ln q
  // -sign(x - a / (a + b)) sqrt(2 D), D = a ln(a / (N x)) + b ln(b / (N (1 - x))) (N = a + b):
  // the normal deviate of the tail to within O(ln D / D) relatively, finite where D and so the
  // smaller logarithm are beyond the double range.
  double z;
};

// I_x(a, b) at x = 1 / (1 + tau) for a > 0, b >= 1, tau > 0, all finite (b >= 1 keeps the
// complement computed from I_y(b, a) from losing digits: the on/off problem's b is n_off + 1).
[[nodiscard]] BetaTails beta_tails(double a, double b, double tau);

}  // namespace uplimit::detail
