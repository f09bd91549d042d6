// The significance of an on/off measurement: n_on counts in the signal region, n_off in a
// background region tau times larger (Li and Ma, Astrophys. J. 272 (1983) 317, equation 17,
// alpha = 1 / tau; the profile-likelihood significance Z_PL of Cousins, Linnemann and Tucker,
// Nucl. Instrum. Methods A 595 (2008) 480):
//   Z^2 / 2 = n_on ln[(1 + tau) n_on / T] + n_off ln[(1 + 1/tau) n_off / T],  T = n_on + n_off,
// signed by the excess e = n_on - n_off / tau, with 0 ln 0 = 0 (either count may be 0, and
// neither need be whole).
//
// The bracket is the deviance of (n_on, n_off) from the split of T in the ratio 1 : tau,
// (T / (1 + tau), T tau / (1 + tau)), the counts' expectations under no signal, and is computed
// as such (stirling.hpp's split_deviance): each term k phi(m / k) from the deviation
// m - k = -+(n_off - tau n_on) / (1 + tau), its numerator by one fused multiply-add, so that near
// no excess, where the two logarithms' terms cancel to a square, nothing is lost; and no
// quotient or sum of the arguments is formed where it could overflow (n_off / tau at
// tau = 5e-324, n_on + n_off near the top of the range), nor a ratio left to lose digits among
// the subnormal numbers: every finite valid argument gives Z, finite.
//
// Error bound: the bracket within 12 units relatively (each deviance within 10, the deviation
// within 2 and the two terms of one sign), so Z within 7 units of its last place (u = 2^-53:
// 8e-16 relatively), the root's rounding included. The tests compare the published table, a
// 60-digit construction and a grid of extreme arguments with 1e-14 relatively.
#pragma once

#include <cmath>

#include "core/common/rules.hpp"
#include "core/methods/stirling.hpp"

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
  if (n_on == 0.0 && n_off == 0.0) return 0.0;
  const detail::SplitDeviance split = detail::split_deviance(n_on, n_off, tau);
  // The deviation is the fitted n_on's excess over n_on: the excess's opposite.
  return split.sign > 0.0 ? -split.root : split.root;
}

}  // namespace uplimit
