// The median discovery significance of a signal s over a background b, from the Asimov data set
// (G. Cowan, K. Cranmer, E. Gross, O. Vitells, Eur. Phys. J. C 71 (2011) 1554, eq. 97; with
// the background known to within b_sd, the counting experiment's profile likelihood with that
// uncertainty, G. Cowan, "Discovery sensitivity for a counting experiment with background
// uncertainty", 2012):
//   Z^2 / 2 = (s + b) ln[(s + b)(b + sigma^2) / (b^2 + (s + b) sigma^2)]
//             - (b^2 / sigma^2) ln[1 + sigma^2 s / (b (b + sigma^2))],   sigma = b_sd,
// which at sigma = 0 is (s + b) ln(1 + s / b) - s.
//
// With r = b / sigma^2 (infinite at sigma = 0) both logarithms are log1p of small forms, and the
// second term is s / (1 + 1/r) ln(1 + v) / v with v = s / (b (r + 1)), so that no product
// overflows and sigma = 0, a sigma too small to square and a huge sigma all take the one
// formula. Near s = 0 the two terms (each about s) cancel to s^2 / (2 (b + sigma^2)): Z, about
// s / sqrt(b + sigma^2), is within some u sqrt(b + sigma^2) absolutely (u = 2^-53; 1e-13 at
// b = 1e6) and otherwise within a few units of its last place.
#pragma once

#include <cmath>

#include "core/common/rules.hpp"

namespace uplimit {

// The first rule (s, b, b_sd) breaks: finite, the signal, the background, its uncertainty.
[[nodiscard]] inline Rule asimov_rule(double s, double b, double b_sd) {
  if (!std::isfinite(s) || !std::isfinite(b) || !std::isfinite(b_sd)) return Rule::finite;
  if (!(s >= 0.0)) return Rule::signal;
  if (!(b > 0.0)) return Rule::asimov_background;
  if (!(b_sd >= 0.0)) return Rule::background_sd;
  return Rule::none;
}

// Z_A for valid arguments (asimov_rule).
[[nodiscard]] inline double asimov_z(double s, double b, double b_sd) {
  if (s == 0.0) return 0.0;
  const double r = b / (b_sd * b_sd);  // infinite where sigma^2 is 0
  const double u = s / (b + (s + b) / r);
  const double v = s / b / (r + 1.0);
  const double log_ratio = v == 0.0 ? 1.0 : std::log1p(v) / v;
  const double half_square = (s + b) * std::log1p(u) - s / (1.0 + 1.0 / r) * log_ratio;
  return std::sqrt(2.0 * std::fmax(half_square, 0.0));
}

}  // namespace uplimit
