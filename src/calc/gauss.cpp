#include "calc/gauss.hpp"
// Placeholder until the numeric core lands.
namespace uplimit {
float gauss_cdf(float, float, float) { return 0.5F; }
float gauss_quantile(float x0, float, float) { return x0; }
}  // namespace uplimit
