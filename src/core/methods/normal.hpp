// The standard normal distribution in double precision: its density, its upper tail
// Q(t) = P(N(0, 1) > t) and the inverse of that tail, which every Gaussian method and the normal
// start of the count methods' root searches stand on.
//
// Q is erfc scaled (a few units in the last place, from the C library). Its inverse starts from
// the rational approximation of Abramowitz and Stegun 26.2.23 (absolute error below 4.5e-4) and
// takes three Halley steps on Q(z) - p: within a few units in the last place (the tests compare it
// with a quantile in extended precision).
#pragma once

#include <cmath>

namespace uplimit {

inline constexpr double kInvSqrtTwoPi = 0.398942280401432677939946059934381868;
inline constexpr double kSqrtHalf = 0.707106781186547524400844362104849039;

// phi(t); 0 for infinite t.
[[nodiscard]] inline double normal_density(double t) {
  return kInvSqrtTwoPi * std::exp(-0.5 * t * t);
}

// Q(t) = P(N(0, 1) > t).
[[nodiscard]] inline double upper_tail(double t) { return 0.5 * std::erfc(t * kSqrtHalf); }

// The z with Q(z) = p, for 0 < p < 1.
[[nodiscard]] double upper_tail_inverse(double p);

// z(cl), the z with Q(z) = 1 - cl, free of the rounding of 1 - cl on both sides of 1/2.
[[nodiscard]] double level_deviate(double cl);

// e^(x^2) erfc(x) for x >= 20, by its asymptotic series 1/(x sqrt(pi)) sum (-1)^k (2k-1)!! /
// (2 x^2)^k: the tenth term is below 1e-19 of the first at x = 20.
[[nodiscard]] double erfc_scaled_far(double x);

// ln Q(t) for t >= 0, finite however far out (Q itself underflows beyond t = 38.5): ln of erfc
// to t = 20 sqrt 2, beyond it -t^2/2 + ln(erfc_scaled_far(t / sqrt 2) / 2). Within a few units
// of t^2 / 2 in the last place, absolutely.
[[nodiscard]] double upper_tail_log(double t);

// The z >= 0 with ln Q(z) = log_p, for log_p <= ln(1/2): upper_tail_inverse of e^log_p where
// that is a normal double, else Newton's steps on ln Q from its asymptotic start, so that z
// stays exact where p underflows (z = 134.2 at log_p = -9000). An error e in log_p moves z by
// about e / z.
[[nodiscard]] double upper_tail_inverse_log(double log_p);

}  // namespace uplimit
