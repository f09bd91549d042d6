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

// The pieces of the distribution function: t from the quotient zq, the sum s at t, and the
// tail q at the stored z, with e^(-z^2/2) the wide exp (the definition) and with the pair
// evaluation that gauss_cdf uses.
[[nodiscard]] float cdf_t(double zq);
[[nodiscard]] float cdf_sum(float t);
[[nodiscard]] float cdf_tail_by_wide_exp(float z, float s);
[[nodiscard]] float cdf_tail(float z, float s);

// t = R(sqrt(-2 ln m)) for the quantile's tail m in (0, 1/2], with the wide logarithm (the
// definition) and with the pair evaluation that gauss_quantile uses.
[[nodiscard]] float quantile_t_by_wide_ln(double m);
[[nodiscard]] float quantile_t(double m);

// The two functions whole, by the definition: gauss_cdf and gauss_quantile give the same Reals.
[[nodiscard]] float gauss_cdf_by_wide_exp(float x0, float sigma, float x);
[[nodiscard]] float gauss_quantile_by_wide_ln(float x0, float sigma, float p);

}  // namespace detail

}  // namespace uplimit
