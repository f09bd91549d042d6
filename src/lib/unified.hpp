// The unified interval as the C interface gives it, for the call of one interval and the call
// over arrays alike: the same checks, the same statuses, the same doubles.
#pragma once

#include <cmath>
#include <cstddef>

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

// The levels met in one call, each prepared once. A column of measurements holds one level or
// a handful: up to kLevels are kept, and past that each new one takes the place of the one
// prepared longest ago (a column of ever new levels costs one preparation an element, as one
// call each would). Found by value, the one found last looked at first.
class Levels {
 public:
  const UnifiedLevel& at(double cl) noexcept {
    if (count_ > 0 && levels_[last_].cl == cl) return levels_[last_];
    for (std::size_t k = 0; k < count_; ++k) {
      if (levels_[k].cl == cl) {
        last_ = k;
        return levels_[k];
      }
    }
    last_ = next_;
    next_ = (next_ + 1) % kLevels;
    if (count_ < kLevels) ++count_;
    levels_[last_] = unified_level(cl);
    return levels_[last_];
  }

 private:
  static constexpr std::size_t kLevels = 8;
  UnifiedLevel levels_[kLevels]{};
  std::size_t count_ = 0;
  std::size_t next_ = 0;  // the slot the next new level takes
  std::size_t last_ = 0;  // the slot found last
};

}  // namespace uplimit::lib
