#include "core/methods/normal.hpp"

#include <cmath>

namespace uplimit {

// With f = Q - p, f' = -phi, f'' = z phi, Halley's step is delta / (1 + delta z / 2) with the
// Newton step delta = (Q - p) / phi.
double upper_tail_inverse(double p) {
  if (p == 0.5) return 0.0;  // exactly, so that z(1/2) = 0 starts a bracket at the boundary
  const double m = p < 0.5 ? p : 1.0 - p;
  const double t = std::sqrt(-2.0 * std::log(m));
  double z = t - (2.515517 + t * (0.802853 + t * 0.010328)) /
                     (1.0 + t * (1.432788 + t * (0.189269 + t * 0.001308)));
  if (p > 0.5) z = -z;
  for (int i = 0; i < 3; ++i) {
    const double phi = normal_density(z);
    if (phi == 0.0) break;
    const double delta = (upper_tail(z) - p) / phi;
    z += delta / (1.0 + 0.5 * delta * z);
  }
  return z;
}

double level_deviate(double cl) {
  return cl >= 0.5 ? upper_tail_inverse(1.0 - cl) : -upper_tail_inverse(cl);
}

}  // namespace uplimit
