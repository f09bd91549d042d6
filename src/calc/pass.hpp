// One pass of the calculation: the two upper limits from CL, X0 and sigma.
#pragma once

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
// before it have no effect anywhere.
[[nodiscard]] PassResult compute_pass(Real cl, Real x0, Real sigma);

}  // namespace uplimit
