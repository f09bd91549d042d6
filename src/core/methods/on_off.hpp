// The significance of an on/off measurement: n_on counts in the signal region, n_off in a
// background region tau times larger (Li and Ma, Astrophys. J. 272 (1983) 317, equation 17,
// alpha = 1 / tau; the profile-likelihood significance Z_PL of Cousins, Linnemann and Tucker,
// Nucl. Instrum. Methods A 595 (2008) 480):
//   Z^2 / 2 = n_on ln[(1 + tau) n_on / T] + n_off ln[(1 + 1/tau) n_off / T],  T = n_on + n_off,
// signed by the excess e = n_on - n_off / tau, with 0 ln 0 = 0 (either count may be 0, and
// neither need be whole).
//
// Computed as n_on log1p(tau e / T) + n_off log1p(-e / T): the two logarithms' arguments less
// one are formed from e, so that near no excess, where the two terms (each about tau |e|)
// cancel to tau e^2 / T, the cancellation loses only their size: the bracket is within about
// 4 u tau |e| absolutely and Z, about sqrt(2 tau / T) |e|, within u sqrt(2 tau T) plus a few
// units of its last place (u = 2^-53: 3e-12 at T = 2.6e7, tau = 11). The tests compare the
// published table and a 60-digit construction.
#pragma once

#include <cmath>

#include "core/common/rules.hpp"

namespace uplimit {

// The first rule (n_on, n_off, tau) breaks: finite, the counts, tau.
[[nodiscard]] inline Rule on_off_rule(double n_on, double n_off, double tau) {
  if (!std::isfinite(n_on) || !std::isfinite(n_off) || !std::isfinite(tau)) return Rule::finite;
  if (!(n_on >= 0.0)) return Rule::on_count;
  if (!(n_off >= 0.0)) return Rule::off_count;
  if (!(tau > 0.0)) return Rule::tau;
  return Rule::none;
}

// Z_PL for valid arguments (on_off_rule).
[[nodiscard]] inline double z_lima(double n_on, double n_off, double tau) {
  const double total = n_on + n_off;
  if (total == 0.0) return 0.0;
  const double excess = n_on - n_off / tau;
  double half_square = 0.0;
  if (n_on > 0.0) half_square += n_on * std::log1p(tau * excess / total);
  if (n_off > 0.0) half_square += n_off * std::log1p(-excess / total);
  return std::copysign(std::sqrt(2.0 * std::fmax(half_square, 0.0)), excess);
}

}  // namespace uplimit
