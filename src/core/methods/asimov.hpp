// The median discovery significance of a signal s over a background b, from the Asimov data set
// (G. Cowan, K. Cranmer, E. Gross, O. Vitells, Eur. Phys. J. C 71 (2011) 1554, eq. 97; with
// the background known to within b_sd, the counting experiment's profile likelihood with that
// uncertainty, G. Cowan, "Discovery sensitivity for a counting experiment with background
// uncertainty", 2012):
//   Z^2 / 2 = (s + b) ln[(s + b)(b + sigma^2) / (b^2 + (s + b) sigma^2)]
//             - (b^2 / sigma^2) ln[1 + sigma^2 s / (b (b + sigma^2))],   sigma = b_sd,
// which at sigma = 0 is (s + b) ln(1 + s / b) - s.
//
// That is the deviance of the Asimov counts (n, m) = (s + b, tau b), tau = b / sigma^2, from
// their fit under no signal, beta0 = (n + m) / (1 + tau) = b + s / (1 + tau):
//   Z^2 / 2 = D(s + b, beta0) + tau D(b, beta0),  D(k, m) = k ln(k / m) + m - k,
// and is computed as such, each D by stirling.hpp's deviance from its deviation, formed
// without cancellation: beta0 - (s + b) = -s tau / (1 + tau), beta0 - b = s / (1 + tau). So
// near s = 0, where the logarithms' terms (each about s) cancel to s^2 / (2 (b + sigma^2)),
// nothing is lost, and sigma = 0 (tau infinite: the second term is absent, beta0 = b), a sigma
// too small to square and a huge one take the one form. tau D is formed as (D / sigma) (b /
// sigma), so that neither tau nor the product overflows or underflows on its own, and Z as
// sqrt(2 D) from D scaled by 2^-+600 (D is homogeneous of degree one in (s, b) at a fixed tau)
// where s or b is beyond 2^1000 or both below 2^-900: every finite valid argument gives Z, finite.
//
// Error bound: Z^2 / 2 within 12 units relatively (each D within 10, its deviation within 2, the
// terms of one sign), so Z within 7 units of its last place (u = 2^-53: 8e-16 relatively). The
// tests compare the published values, a 50-digit construction and a grid of extreme arguments
// with 1e-14 relatively.
#pragma once

#include <cmath>

#include "core/common/rules.hpp"
#include "core/methods/stirling.hpp"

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
  // tau = b / b_sd^2 as tau_m 2^tau_e and rho = 1 / tau, from the arguments' own mantissas and
  // exponents: either may lie beyond the double range where the other and Z do not.
  int b_exp = 0;
  int sd_exp = 0;
  const double b_m = std::frexp(b, &b_exp);
  const double sd_m = std::frexp(b_sd, &sd_exp);
  const double tau_m = b_m / (sd_m * sd_m);
  const int tau_e = b_exp - 2 * sd_exp;
  const double tau = std::ldexp(tau_m, tau_e);         // infinite at b_sd = 0
  const double rho = std::ldexp(1.0 / tau_m, -tau_e);  // 0 at b_sd = 0
  // (s, b) scaled by an even power of 2 that takes the larger to [2^997, 2^1000).
  int exponent = 0;
  static_cast<void>(std::frexp(std::fmax(s, b), &exponent));
  int shift = 1000 - exponent;
  shift -= shift & 1;
  const double ss = std::ldexp(s, shift);
  const double bs = std::ldexp(b, shift);
  // The share of s the fit moves into the background, s / (1 + tau) = s rho / (1 + rho), and
  // the rest: each from the smaller of tau and rho, where the other may be beyond the range.
  double moved = 0.0;
  double kept = ss;
  if (b_sd != 0.0) {
    moved = tau >= 1.0 ? std::ldexp(ss / tau_m, -tau_e) / (1.0 + rho) : ss / (1.0 + tau);
    kept = tau >= 1.0 ? ss / (1.0 + rho) : std::ldexp(ss * tau_m, tau_e) / (1.0 + tau);
  }
  const double beta0 = bs + moved;
  // ln beta0 for the deviances' far branch, where the scaled b may have fallen to 0 beside s.
  constexpr double kLn2 = 0.693147180559945309417232121458176568;
  const double log_beta0 =
      beta0 > 0x1p-1000 ? std::log(beta0) : std::log(b + std::ldexp(moved, -shift)) + shift * kLn2;
  // Z = hypot(sqrt(2 first), sqrt(2 fitted tau)) 2^(-shift / 2), each root formed on its own
  // (deviance_root), and sqrt(tau) from tau's mantissa and exponent.
  // Each root is scaled back by one ldexp, so that a Z among the subnormal numbers is rounded
  // there once.
  const double first =
      std::ldexp(detail::deviance_root(ss + bs, beta0, -kept, log_beta0), -shift / 2);
  double second = 0.0;
  if (b_sd != 0.0) {
    const double fitted = detail::deviance_root(bs, beta0, moved, log_beta0);
    const int odd = tau_e & 1;
    if (fitted > 0.0) {
      second = std::ldexp(fitted * std::sqrt(std::ldexp(tau_m, odd)), (tau_e - odd - shift) / 2);
    }
  }
  return std::hypot(first, second);
}

}  // namespace uplimit
