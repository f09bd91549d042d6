// PLACEHOLDER, to be replaced.
#include <limits>

#include "core/limits.hpp"

namespace uplimit {

double poisson_classical(double, std::int64_t, double) {
  return std::numeric_limits<double>::quiet_NaN();
}
double poisson_bayes(double, std::int64_t, double) {
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace uplimit
