// One pass of the calculation: the two upper limits from CL, X0 and sigma.
#pragma once

#include "calc/gauss.hpp"
#include "calc/real.hpp"

namespace uplimit {

// The results of one pass, computed in their order.
struct PassResult {
  Real x_simple;  // the CL-quantile of N(X0, sigma)
  Real p_neg;     // the probability below zero
  Real x_pdg;     // the limit with the probability below zero set aside
};

// Pure: reads and writes nothing but its arguments and result. A fault of the arithmetic
// leaves as a FaultSignal at the operation that raised it (calc/fault.hpp); the operations
// before it have no effect anywhere. Inline, so that the dialogue and the library each keep
// the results in registers between the three calls.
[[nodiscard]] inline PassResult compute_pass(Real cl, Real x0, Real sigma) {
  PassResult r{};
  r.x_simple = gauss_quantile(x0, sigma, cl);
  r.p_neg = gauss_cdf(x0, sigma, 0.0F);
  // cl_eff = p_neg + CL * (1 - p_neg): each step rounded to double, the sum stored.
  const double remaining = d_sub(1.0, r.p_neg);
  const double share = d_mul(remaining, cl);
  // p_neg lies in [0, 1], so |share| <= |CL| and the sum exceeds the largest Real by at most 1,
  // far less than the 2^103 that would make its store overflow.
  const Real cl_eff = store_real_in_range(d_add(share, r.p_neg));
  // Computed in every pass, also where the notice takes its place: its overflow is still a
  // fault of the pass.
  r.x_pdg = gauss_quantile(x0, sigma, cl_eff);
  return r;
}

}  // namespace uplimit
