// The unified interval as the C interface gives it, for the call of one interval and the call
// over arrays alike: the same checks, the same statuses, the same doubles.
#pragma once

#include <cmath>

#include "core/methods/unified.hpp"
#include "uplimit/uplimit.h"

namespace uplimit::lib {

// Whether the construction is defined for these arguments: cl in [0.5, 1), x0 finite, sigma
// positive and finite (UPLIMIT_INVALID_ARGUMENT where not). False for a NaN anywhere.
inline bool unified_arguments(double cl, double x0, double sigma) noexcept {
  return cl >= 0.5 && cl < 1.0 && sigma > 0.0 && std::isfinite(sigma) && std::isfinite(x0);
}

// The interval at a prepared level into *lower and *upper and UPLIMIT_OK, or UPLIMIT_OVERFLOW,
// writing nothing, where an end rounded outward lies beyond the double range.
inline int unified_ends(const UnifiedLevel& level, double x0, double sigma, double* lower,
                        double* upper) noexcept {
  const UnifiedInterval i = unified_interval_scaled(level, x0, sigma);
  if (!std::isfinite(i.lower) || !std::isfinite(i.upper)) return UPLIMIT_OVERFLOW;
  *lower = i.lower;
  *upper = i.upper;
  return UPLIMIT_OK;
}

}  // namespace uplimit::lib
