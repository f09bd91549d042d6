// The Gaussian distribution function (Abramowitz and Stegun 26.2.17) and its inverse (26.2.23),
// evaluated in Reals with double intermediates. Every rounding is a visible call: D() is one of
// d_add/d_sub/d_mul/d_div or round_product_to_double, R() is store_real.
#include "core/exact/gauss.hpp"

#include <cmath>

#include "core/exact/real.hpp"
#include "core/exact/rounded_elementary.hpp"

namespace uplimit {

using detail::coefficients::b1;
using detail::coefficients::b2;
using detail::coefficients::b3;
using detail::coefficients::b4;
using detail::coefficients::b5;
using detail::coefficients::c0;
using detail::coefficients::c1;
using detail::coefficients::c2;
using detail::coefficients::cdf_p;
using detail::coefficients::d1;
using detail::coefficients::d2;
using detail::coefficients::d3;
using detail::coefficients::far_out_t;
using detail::coefficients::sqrt_two_pi;

namespace detail {

// t = R(1 / (1 + p |zq|)), from the double quotient, not from the stored z.
Real cdf_t(double zq) {
  // The divisor 1 + p |zq| is at least 1, so t lies in (0, 1].
  return store_real_in_range(d_div_nonzero(1.0, d_add(std::fabs(d_mul(zq, cdf_p)), 1.0)));
}

// s = b1 t + b2 t^2 + ... + b5 t^5, each running sum stored.
Real cdf_sum(Real t) {
  // The powers t^i = real_pow_int(t, i), by repeated squaring with every product stored;
  // written out, they share their squares: t^4 = R(t^2 t^2), not R(t^3 t). t lies in (0, 1],
  // so do its powers, and |s| never exceeds the sum of the |b_i|, below 5.7: no store here can
  // overflow.
  const Real t1 = t;
  const Real t2 = store_real_in_range(exact_product(t, t));
  const Real t3 = store_real_in_range(exact_product(t2, t));
  const Real t4 = store_real_in_range(exact_product(t2, t2));
  const Real t5 = store_real_in_range(exact_product(t4, t));
  Real s = 0.0F;
  s = store_real_in_range(d_add(exact_product(t1, b1), s));
  s = store_real_in_range(d_add(exact_product(t2, b2), s));
  s = store_real_in_range(d_add(exact_product(t3, b3), s));
  s = store_real_in_range(d_add(exact_product(t4, b4), s));
  s = store_real_in_range(d_add(exact_product(t5, b5), s));
  return s;
}

// q = R(D(D(e s) / sqrt(2 pi))) with e = e^(-z^2/2). Its definition takes e as the wide exp;
// this evaluates q without the wide type. Where the exact product lies far from a rounding
// boundary of the double, the pair evaluation (rounded_elementary.hpp) rounds it to the double that
// the wide product rounds to. Where it lies near one, the wide product may round to the neighbour
// across it, and the tests show that over every (z, t) a quotient can produce the neighbour
// then gives the same q: this is the wide definition's q for every input. Most of the time a
// plain double estimate already settles q: far enough from a rounding boundary of the Real,
// every value as close to the exact quotient as it and the definition's both are stores as
// the same Real.
Real cdf_tail(Real z, Real s) {
  const double x = -(exact_product(z, z) * 0.5);
  // |z| <= 37.4: t >= 1 / (1 + 0.232 37.5), s >= 0.03, within the range of both evaluations.
  if (x >= -700.0) [[likely]] {
    // e^x / sqrt(2 pi) times s, within 2^-49.4 of the exact quotient: s, the end of a long
    // chain of stores, enters last.
    const double estimate = d_mul(d_div_nonzero(exp_estimate(x), sqrt_two_pi), s);
    if (clear_of_real_boundary(estimate)) [[likely]]
      return store_real_in_range(estimate);
    return store_real_in_range(d_div_nonzero(exp_product_to_double(x, s), sqrt_two_pi));
  }
  // Beyond, e^x < 2^-1009 and the wide product with |s| < 5.7 is below 2^-1006: its quotient
  // stores as a zero of the sign of s, which is also what a zero product gives (a NaN z gives a
  // NaN s and stays a NaN).
  return store_real_in_range(d_div_nonzero(d_mul(0.0, s), sqrt_two_pi));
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

namespace {

// The rational correction of 26.2.23 at t, R(t - (c0 + c1 t + c2 t^2) / (1 + d1 t + d2 t^2 +
// d3 t^3)), from the three products with the powers of t, each already rounded to double:
// t2_d2 = D(t^2 d2), t3_d3 = D(t^3 d3), t2_c2 = D(t^2 c2). The products d1 t and c1 t of two
// Reals are exact.
Real rational_tail_point(Real t, double t2_d2, double t3_d3, double t2_c2) {
  double den = d_add(t2_d2, t3_d3);
  den = d_add(den, exact_product(d1, t));
  den = d_add(den, 1.0);
  double num = d_add(t2_c2, exact_product(c1, t));
  num = d_add(num, c0);
  // t is positive and every term too, so den >= 1 and num / den lies within 0 and 2.6: no
  // overflow.
  return store_real_in_range(d_sub(t, d_div_nonzero(num, den)));
}

}  // namespace

namespace detail {

// The correction with the powers of t exact. Its definition takes t^2 and t^3 as the real
// powers 2^(2 log2 t) and 2^(3 log2 t) in wide precision, each product with a coefficient
// rounded once. t^2 = t t is exact in double (48 bits), and so is t d3, so D(t^2 d2), D(t^2 c2) and
// D(t^3 d3) = D(t^2 * (t d3)) are each the exact product rounded once to double. The wide powers
// lie within a few units of the 64th bit of the exact ones, so the two can differ only where an
// exact product lies that close to a rounding boundary of the double, and such a difference must
// then also move the stored Real. The tests compare the two for every Real t from 1 to 16 and for
// 1e10: they agree on all of them, which covers every t the quantile produces. The exact form
// spares four logarithms and four powers of two on the x87 per pass, most of the time of a pass.
Real tail_point(Real t) {
  const double t2 = exact_product(t, t);
  return rational_tail_point(t, d_mul(t2, d2), d_mul(t2, exact_product(t, d3)), d_mul(t2, c2));
}

}  // namespace detail

namespace detail {

// t = R(sqrt(-D(ln(m) 2))). Its definition takes ln m as the wide logarithm; this evaluates t
// without the wide type: from a plain double estimate of ln m where that settles t (far from a
// rounding boundary of the Real, as in cdf_tail), else from D(ln m) evaluated in pairs of doubles
// (rounded_elementary.hpp). Where ln m lies near a rounding boundary of the double the wide
// logarithm may round to the neighbour across it; the tests show that for every Real m in (0, 1/2]
// the neighbour then gives the same t: this is the wide definition's t for every input.
Real quantile_t(double m) {
  const double estimate = real_sqrt(-d_mul(ln_estimate(m), 2.0));
  if (clear_of_real_boundary(estimate)) [[likely]]
    return store_real_in_range(estimate);
  return store_real_in_range(real_sqrt(-d_mul(ln_to_double(m), 2.0)));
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
