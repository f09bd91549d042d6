// The Gaussian distribution function and its inverse, as single-precision approximations.
#pragma once

namespace uplimit {

// Probability that a Gaussian variable of mean x0 and standard deviation sigma lies below x.
[[nodiscard]] float gauss_cdf(float x0, float sigma, float x);

// The value below which such a variable lies with probability p; a far-out value
// (x0 -/+ 1e10 sigma) for p outside (0, 1).
[[nodiscard]] float gauss_quantile(float x0, float sigma, float p);

namespace detail {

// The tail point of the quantile's rational approximation at t = sqrt(-2 ln m): with the powers
// of t as wide real powers (the definition), and with them exact (the one the quantile uses).
[[nodiscard]] float tail_point_by_powers(float t);
[[nodiscard]] float tail_point(float t);

}  // namespace detail

}  // namespace uplimit
