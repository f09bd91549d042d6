// One pass of the calculation: the two upper limits from CL, X0 and sigma.
#pragma once

#include "core/exact/gauss.hpp"
#include "core/exact/real.hpp"

namespace uplimit {

// The results of one pass, computed in their order.
struct PassResult {
  Real x_simple;  // the CL-quantile of N(X0, sigma)
  Real p_neg;     // the probability below zero
  Real x_pdg;     // the limit with the probability below zero set aside
};

// Pure: reads and writes nothing but its arguments and result. A fault of the arithmetic
// leaves as a FaultSignal at the operation that raised it (core/fault.hpp); the operations
// before it have no effect anywhere. Inline, so that the dialogue and the library each keep
// the results in registers between the three calls.
//
// The three steps are also named one by one, for a caller that runs the same step of several
// passes side by side (their chains of roundings are long and independent, so a processor
// overlaps them): simple_limit, then probability_below_zero, then recommended_limit.
[[nodiscard]] inline Real simple_limit(Real cl, Real x0, Real sigma) {
  return gauss_quantile(x0, sigma, cl);
}
[[nodiscard]] inline Real probability_below_zero(Real x0, Real sigma) {
  return gauss_cdf(x0, sigma, 0.0F);
}
[[nodiscard]] inline Real recommended_limit(Real cl, Real x0, Real sigma, Real p_neg) {
  // cl_eff = p_neg + CL * (1 - p_neg): each step rounded to double, the sum stored.
  const double remaining = d_sub(1.0, p_neg);
  const double share = d_mul(remaining, cl);
  // p_neg lies in [0, 1], so |share| <= |CL| and the sum exceeds the largest Real by at most 1,
  // far less than the 2^103 that would make its store overflow.
  const Real cl_eff = store_real_in_range(d_add(share, p_neg));
  // Computed in every pass, also where the notice takes its place: its overflow is still a
  // fault of the pass.
  return gauss_quantile(x0, sigma, cl_eff);
}

[[nodiscard]] inline PassResult compute_pass(Real cl, Real x0, Real sigma) {
  PassResult r{};
  r.x_simple = simple_limit(cl, x0, sigma);
  r.p_neg = probability_below_zero(x0, sigma);
  r.x_pdg = recommended_limit(cl, x0, sigma, r.p_neg);
  return r;
}

}  // namespace uplimit
