// The Gaussian distribution function and its inverse, as single-precision approximations.
#pragma once

namespace uplimit {

// Probability that a Gaussian variable of mean x0 and standard deviation sigma lies below x.
[[nodiscard]] float gauss_cdf(float x0, float sigma, float x);

// The value below which such a variable lies with probability p; a far-out value
// (x0 -/+ 1e10 sigma) for p outside (0, 1).
[[nodiscard]] float gauss_quantile(float x0, float sigma, float p);

namespace detail {

// The coefficients, shared by the pass on one element and the pass on a vector of elements
// (pass_lanes.hpp).
namespace coefficients {
// 26.2.17: the Reals nearest to the published coefficients.
inline constexpr float cdf_p = 0.2316419F;
inline constexpr float b1 = 0.319381530F;
inline constexpr float b2 = -0.356563782F;
inline constexpr float b3 = 1.781477937F;
inline constexpr float b4 = -1.821255978F;
inline constexpr float b5 = 1.330274429F;
inline constexpr float sqrt_two_pi = 2.5066283F;
// 26.2.23, and the tail point that p outside (0, 1) takes.
inline constexpr float c0 = 2.515517F;
inline constexpr float c1 = 0.802853F;
inline constexpr float c2 = 0.010328F;
inline constexpr float d1 = 1.432788F;
inline constexpr float d2 = 0.189269F;
inline constexpr float d3 = 0.001308F;
inline constexpr float far_out_t = 1.0E10F;
}  // namespace coefficients

// Whether every value within 2^-46 relative of v stores as the same Real as v
// (gauss_chain.hpp).
[[nodiscard]] bool clear_of_real_boundary(double v);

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
