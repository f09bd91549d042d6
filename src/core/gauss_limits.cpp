// PLACEHOLDER, to be replaced.
#include <limits>

#include "core/limits.hpp"

namespace uplimit {

double gauss_classical(double, double, double) { return std::numeric_limits<double>::quiet_NaN(); }
double gauss_bayes(double, double, double) { return std::numeric_limits<double>::quiet_NaN(); }
Expected gauss_expected(Method, double, double) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan, nan, nan, nan, nan};
}

}  // namespace uplimit
