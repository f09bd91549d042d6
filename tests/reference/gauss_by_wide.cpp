// Every rounding is a visible call, as in src/core/exact/gauss.cpp: D() is one of d_add/d_sub/
// d_mul/d_div or round_product_to_double, R() is store_real.
#include "reference/gauss_by_wide.hpp"

#include "core/exact/gauss.hpp"
#include "core/exact/real.hpp"
#include "core/exact/rounded_elementary.hpp"
#include "reference/elementary.hpp"

namespace uplimit::reference {
namespace {

// The Reals nearest to the published coefficients, as the core has them: a change to the
// core's shows as a disagreement.
constexpr Real sqrt_two_pi = 2.5066283F;
constexpr Real c0 = 2.515517F;
constexpr Real c1 = 0.802853F;
constexpr Real c2 = 0.010328F;
constexpr Real d1 = 1.432788F;
constexpr Real d2 = 0.189269F;
constexpr Real d3 = 0.001308F;
constexpr Real far_out_t = 1.0E10F;

}  // namespace

Real tail_point_by_powers(Real t) {
  const Wide t2 = real_pow_real(t, 2.0F);
  const Wide t3 = real_pow_real(t, 3.0F);
  // t lies within 1.17 and 14.4 or is 1e10, so t^2 and t^3 are positive and within 1.3 and
  // 1e30: their products with the positive coefficients are normal doubles.
  double den = d_add(round_product_in_range(t2, d2), round_product_in_range(t3, d3));
  den = d_add(den, exact_product(d1, t));
  den = d_add(den, 1.0);
  double num = d_add(round_product_in_range(t2, c2), exact_product(c1, t));
  num = d_add(num, c0);
  return store_real_in_range(d_sub(t, d_div_nonzero(num, den)));
}

Real cdf_tail_by_wide_exp(Real z, Real s) {
  // The square, the halving and the change of sign are exact. e is at most 1, so
  // |q| <= 5.7 / 2.5.
  const Wide e = wide_exp(-(exact_product(z, z) * 0.5));
  return store_real_in_range(d_div_nonzero(round_product_to_double(e, s), sqrt_two_pi));
}

// Doubling the wide logarithm is exact: its one rounding is the conversion to double.
// m >= 2^-149, so -2 ln m <= 207 and t <= 14.4: this store cannot overflow.
Real quantile_t_by_wide_ln(double m) {
  return store_real_in_range(detail::real_sqrt(-d_wide(wide_ln(m) * Wide{2})));
}

float gauss_cdf_by_wide_exp(float x0, float sigma, float x) {
  const double zq = d_div(d_sub(x, x0), sigma);
  const Real z = store_real(zq);
  const Real q = cdf_tail_by_wide_exp(z, detail::cdf_sum(detail::cdf_t(zq)));
  if (z < 0.0F) return q;
  return store_real_in_range(d_sub(1.0, q));
}

float gauss_quantile_by_wide_ln(float x0, float sigma, float p) {
  Real t = far_out_t;
  if (p > 0.0F && p < 1.0F) {
    const double one_minus_p = d_sub(1.0, p);
    t = quantile_t_by_wide_ln(p > one_minus_p ? one_minus_p : p);
  }
  Real q = detail::tail_point(t);
  if (!(p >= 0.5F)) q = -q;
  return store_real(d_add(exact_product(sigma, q), x0));
}

}  // namespace uplimit::reference
