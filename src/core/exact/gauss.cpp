// The Gaussian distribution function (Abramowitz and Stegun 26.2.17) and its inverse (26.2.23),
// evaluated in Reals with double intermediates, on one element: the formulas are gauss_chain.hpp's
// with one double as the lane, every rounding a visible call (D() one of d_add/d_sub/d_mul/d_div,
// R() store_real); here is what the one element adds, the definition's rounding in pairs where an
// estimate does not settle its Real, and the faults.
#include "core/exact/gauss.hpp"

#include <cmath>

#include "core/exact/gauss_chain.hpp"
#include "core/exact/one_lane.hpp"
#include "core/exact/real.hpp"
#include "core/exact/rounded_elementary.hpp"

namespace uplimit {

using detail::OneLane;
using detail::coefficients::far_out_t;
using detail::coefficients::sqrt_two_pi;

namespace detail {

bool clear_of_real_boundary(double v) { return gauss_chain::clear_of_real_boundary<OneLane>(v); }

Real cdf_t(double zq) { return static_cast<Real>(gauss_chain::cdf_t<OneLane>(zq)); }

Real cdf_sum(Real t) { return static_cast<Real>(gauss_chain::cdf_sum<OneLane>(t)); }

// q = R(D(D(e s) / sqrt(2 pi))) with e = e^(-z^2/2). Its definition takes e as the wide exp;
// this evaluates q without the wide type. Where the exact product lies far from a rounding
// boundary of the double, the pair evaluation (rounded_elementary.hpp) rounds it to the double
// that the wide product rounds to. Where it lies near one, the wide product may round to the
// neighbour across it, and the tests show that over every (z, t) a quotient can produce the
// neighbour then gives the same q: this is the wide definition's q for every input. Most of the
// time the plain double estimate already settles q: far enough from a rounding boundary of the
// Real, every value as close to the exact quotient as it and the definition's both are stores
// as the same Real.
Real cdf_tail(Real z, Real s) {
  const double x = gauss_chain::tail_exponent<OneLane>(z);
  if (x >= -700.0) [[likely]] {
    const double estimate = gauss_chain::cdf_tail_estimate<OneLane>(x, s);
    if (gauss_chain::clear_of_real_boundary<OneLane>(estimate)) [[likely]]
      return store_real_in_range(estimate);
    return store_real_in_range(d_div_nonzero(exp_product_to_double(x, s), sqrt_two_pi));
  }
  return store_real_in_range(gauss_chain::cdf_tail_beyond<OneLane>(s));
}

}  // namespace detail

namespace {

// P(X < x) for X ~ N(x0, sigma), with the tail q of either evaluation.
template <Real (*tail)(Real, Real)>
Real cdf_with(Real x0, Real sigma, Real x) {
  const double zq = d_div(d_sub(x, x0), sigma);
  // z is the one store here that can overflow; every later store is bounded by the formula
  // itself (store_real_in_range): 1 - q lies within -1.3 and 3.3.
  const Real z = store_real(zq);
  const Real q = tail(z, detail::cdf_sum(detail::cdf_t(zq)));
  // q is the tail beyond |z|; a quotient that stores as -0 counts as z >= 0.
  if (z < 0.0F) return q;
  return store_real_in_range(d_sub(1.0, q));
}

}  // namespace

// P(X < x) for X ~ N(x0, sigma). Abramowitz and Stegun 26.2.17: the upper tail at |z| is
// Z(z) (b1 t + b2 t^2 + b3 t^3 + b4 t^4 + b5 t^5) with t = 1 / (1 + p |z|), absolute error
// below 7.5e-8 before the roundings to Real.
float gauss_cdf(float x0, float sigma, float x) { return cdf_with<detail::cdf_tail>(x0, sigma, x); }

namespace detail {

Real tail_point(Real t) { return static_cast<Real>(gauss_chain::tail_point<OneLane>(t)); }

// t = R(sqrt(-D(ln(m) 2))). Its definition takes ln m as the wide logarithm; this evaluates t
// without the wide type: from a plain double estimate of ln m where that settles t (far from a
// rounding boundary of the Real, as in cdf_tail), else from D(ln m) evaluated in pairs of doubles
// (rounded_elementary.hpp). Where ln m lies near a rounding boundary of the double the wide
// logarithm may round to the neighbour across it; the tests show that for every Real m in
// (0, 1/2] the neighbour then gives the same t: this is the wide definition's t for every input.
Real quantile_t(double m) {
  const double estimate = gauss_chain::t_from_ln<OneLane>(ln_estimate(m));
  if (gauss_chain::clear_of_real_boundary<OneLane>(estimate)) [[likely]]
    return store_real_in_range(estimate);
  return store_real_in_range(gauss_chain::t_from_ln<OneLane>(ln_to_double(m)));
}

}  // namespace detail

namespace {

// The x with P(X < x) = p for X ~ N(x0, sigma), with t from either evaluation.
template <Real (*tail_t)(double)>
Real quantile_with(Real x0, Real sigma, Real p) {
  Real t = far_out_t;
  if (p > 0.0F && p < 1.0F) {
    const double one_minus_p = d_sub(1.0, p);  // exact
    const double m = p > one_minus_p ? one_minus_p : p;
    t = tail_t(m);
  }
  // t is at most 1e10 and the correction at most 2.6, so q cannot overflow; the result below,
  // scaled by sigma, can and keeps its check.
  Real q = detail::tail_point(t);
  if (!(p >= 0.5F)) q = -q;
  return store_real(d_add(exact_product(sigma, q), x0));
}

}  // namespace

// The x with P(X < x) = p for X ~ N(x0, sigma). Abramowitz and Stegun 26.2.23: the upper tail
// point for a tail m <= 1/2 is t - (c0 + c1 t + c2 t^2) / (1 + d1 t + d2 t^2 + d3 t^3) with
// t = sqrt(-2 ln m), absolute error below 4.5e-4. p outside (0, 1) keeps t = 1e10 and gives
// the far-out value x0 -/+ 1e10 sigma.
float gauss_quantile(float x0, float sigma, float p) {
  return quantile_with<detail::quantile_t>(x0, sigma, p);
}

}  // namespace uplimit
