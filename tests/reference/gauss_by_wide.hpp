// The Gaussian functions by their definition, with the wide (64-bit significand) exp, ln and real
// powers of reference/elementary.hpp where the core evaluates without the wide type. The tests
// show that gauss_cdf and gauss_quantile, and their pieces, give the same Reals as these.
#pragma once

namespace uplimit::reference {

// The quantile's tail point with t^2 and t^3 the wide real powers, each product with a
// coefficient rounded once (the core: detail::tail_point, with the powers exact).
[[nodiscard]] float tail_point_by_powers(float t);

// q = R(D(D(e s) / sqrt(2 pi))) with e = e^(-z^2/2) the wide exp (the core: detail::cdf_tail).
[[nodiscard]] float cdf_tail_by_wide_exp(float z, float s);

// t = R(sqrt(-D(ln(m) 2))) with the wide logarithm (the core: detail::quantile_t).
[[nodiscard]] float quantile_t_by_wide_ln(double m);

// The two functions whole, from the pieces above and the core's own detail::cdf_t, cdf_sum and
// tail_point.
[[nodiscard]] float gauss_cdf_by_wide_exp(float x0, float sigma, float x);
[[nodiscard]] float gauss_quantile_by_wide_ln(float x0, float sigma, float p);

}  // namespace uplimit::reference
