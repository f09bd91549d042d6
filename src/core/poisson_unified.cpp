// PLACEHOLDER, to be replaced.
#include <limits>

#include "core/limits.hpp"

namespace uplimit {

// Ignores every argument and returns both ends of the Interval as quiet NaN, which compares
// unequal to everything, itself included.
Interval poisson_unified(double, std::int64_t, double, bool) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan};
}
// Likewise ignores its Method and values, filling all six fields of Expected with quiet NaN.
Expected poisson_expected(Method, double, double) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan, nan, nan, nan, nan};
}

}  // namespace uplimit
