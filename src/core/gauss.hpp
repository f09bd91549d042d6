// The Gaussian distribution function and its inverse, as single-precision approximations.
#pragma once

namespace uplimit {

// Probability that a Gaussian variable of mean x0 and standard deviation sigma lies below x.
[[nodiscard]] float gauss_cdf(float x0, float sigma, float x);

// The value below which such a variable lies with probability p; a far-out value
// (x0 -/+ 1e10 sigma) for p outside (0, 1).
[[nodiscard]] float gauss_quantile(float x0, float sigma, float p);

namespace detail {

// The tail point of the quantile's rational approximation at t = sqrt(-2 ln m), with the powers
// of t exact.
[[nodiscard]] float tail_point(float t);

// The pieces of the distribution function: t from the quotient zq, the sum s at t, and the
// tail q at the stored z (e^(-z^2/2) s by the pair evaluation, rounded_elementary.hpp).
[[nodiscard]] float cdf_t(double zq);
[[nodiscard]] float cdf_sum(float t);
[[nodiscard]] float cdf_tail(float z, float s);

// t = R(sqrt(-2 ln m)) for the quantile's tail m in (0, 1/2] (ln m by the pair evaluation).
[[nodiscard]] float quantile_t(double m);

}  // namespace detail

}  // namespace uplimit
