// The pass's Gaussian formulas, written once over a lane type L: the distribution function's
// tail (Abramowitz and Stegun 26.2.17), the quantile's tail point (26.2.23), and the test that
// an estimate settles its Real. The pass on one element (gauss.cpp) evaluates them with L one
// double (one_lane.hpp), each operation a named rounding of real.hpp; the pass on a vector of
// elements (pass_lanes.hpp, whose top lists L's operations) with a vector unit's lanes. Every
// operation is one correctly rounded double operation, the same in every lane, on the same
// operands in the same order, so both give the same doubles and the same Reals. Reals are held
// as doubles (exactly): round_to_real stores one and widens it back, and the product of two
// Reals is exact, as exact_product is.
//
// What differs between the two passes stays with each: where an estimate does not settle its
// Real, the pass on one element evaluates the definition's rounding in pairs of doubles
// (rounded_elementary.hpp) and the pass on lanes marks the lane for it; the stores that can
// overflow, and the division by sigma, are the one element's faults and the lanes' marks.
#pragma once

#include <cstdint>

#include "core/exact/estimates.hpp"
#include "core/exact/gauss.hpp"

namespace uplimit::gauss_chain {

namespace coef = detail::coefficients;

// Whether a value v lies more than 2^-45 relative from every rounding boundary of the Real
// (the midpoints between Reals): then every value within 2^-46 relative of v stores as the same
// Real. Above 2^-126 it is decided on v's bits: the 29 bits below a Real's 24 hold the position
// between two Reals, the boundary is at 2^28, and 256 units of the double on either side are
// excluded (d = position - (2^28 - 256) is near exactly when 0 <= d <= 512; a signed comparison
// suffices, as position < 2^29). At a power of two the Reals below are twice as dense and their
// boundary is again the pattern 2^28 of the binade below, so no other case arises. Below 2^-126
// (biased exponent 897) the Reals are the multiples of 2^-149: below 2^-151 v and its neighbours
// store as zero, else v in units of 2^-149 must lie more than 2^-20 of a unit from every midpoint
// (its error, 2^-45 of at most 2^23 units, is far smaller). That test is rare: it is skipped
// where no lane needs it.
template <class L>
typename L::M clear_of_real_boundary(typename L::D v) {
  const typename L::U bits = L::bits(v);
  const typename L::U d =
      L::sub_u(L::and_u(bits, L::splat_u(0x1FFFFFFFU)), L::splat_u((1U << 28) - 256));
  const typename L::M near =
      L::both(L::flip(L::gt_i(L::splat_u(0), d)), L::flip(L::gt_i(d, L::splat_u(512))));
  const typename L::M subnormal = L::gt_i(L::splat_u(897), L::template shr<52>(bits));
  if (L::lanes(subnormal) == 0) [[likely]]
    return L::flip(near);
  const typename L::D units = L::mul(v, L::splat(0x1p149));  // exact, at most 2^23
  const typename L::D nearest =
      L::sub(L::add(units, L::splat(detail::round_to_integer)), L::splat(detail::round_to_integer));
  const typename L::D rest = L::abs(L::sub(units, nearest));
  const typename L::M subnormal_clear = L::either(
      L::lt(v, L::splat(0x1p-151)), L::gt(L::sub(L::splat(0.5), rest), L::splat(0x1p-20)));
  return L::select_mask(subnormal, subnormal_clear, L::flip(near));
}

// ---- the distribution function, 26.2.17 ----------------------------------------------------
// The upper tail at |z| is Z(z) (b1 t + b2 t^2 + b3 t^3 + b4 t^4 + b5 t^5), t = 1 / (1 + p |z|).

// t = R(1 / (1 + p |zq|)) from the double quotient zq, not from the stored z. The divisor is at
// least 1, so t lies in (0, 1].
template <class L>
typename L::D cdf_t(typename L::D zq) {
  return L::round_to_real(
      L::div(L::splat(1.0), L::add(L::abs(L::mul(zq, L::splat(coef::cdf_p))), L::splat(1.0))));
}

// s = b1 t + b2 t^2 + ... + b5 t^5, each running sum stored. The powers t^i are real_pow_int's,
// by repeated squaring with every product stored; written out, they share their squares:
// t^4 = R(t^2 t^2), not R(t^3 t). t lies in (0, 1], so do its powers, and |s| never exceeds the
// sum of the |b_i|, below 5.7: no store here can overflow. The first running sum is its term
// (b1 t + 0 would be the same Real: b1 t is positive or a NaN).
template <class L>
typename L::D cdf_sum(typename L::D t) {
  using D = typename L::D;
  const D t2 = L::round_to_real(L::mul(t, t));
  const D t3 = L::round_to_real(L::mul(t2, t));
  const D t4 = L::round_to_real(L::mul(t2, t2));
  const D t5 = L::round_to_real(L::mul(t4, t));
  D s = L::round_to_real(L::mul(t, L::splat(coef::b1)));
  s = L::round_to_real(L::add(L::mul(t2, L::splat(coef::b2)), s));
  s = L::round_to_real(L::add(L::mul(t3, L::splat(coef::b3)), s));
  s = L::round_to_real(L::add(L::mul(t4, L::splat(coef::b4)), s));
  s = L::round_to_real(L::add(L::mul(t5, L::splat(coef::b5)), s));
  return s;
}

// x = -z^2 / 2 for the stored z (exact: z z has at most 48 bits).
template <class L>
typename L::D tail_exponent(typename L::D z) {
  return L::neg(L::mul(L::mul(z, z), L::splat(0.5)));
}

// The tail q = R(D(D(e s) / sqrt(2 pi))), e = e^x, wherever x >= -700 (|z| <= 37.4, where
// t >= 1 / (1 + 0.232 37.5) and s >= 0.03): the estimate e^x / sqrt(2 pi) times s, within
// 2^-49.4 of the exact quotient (s, the end of a long chain of stores, enters last). It settles
// q where clear_of_real_boundary says so.
template <class L>
typename L::D cdf_tail_estimate(typename L::D x, typename L::D s) {
  return L::mul(L::div(estimates::exp_estimate<L>(x), L::splat(coef::sqrt_two_pi)), s);
}

// Beyond x = -700, e^x < 2^-1009 and the wide product with |s| < 5.7 is below 2^-1006: its
// quotient stores as a zero of the sign of s, which is also what a zero product gives (a NaN z
// gives a NaN s and stays a NaN).
template <class L>
typename L::D cdf_tail_beyond(typename L::D s) {
  return L::div(L::mul(L::splat(0.0), s), L::splat(coef::sqrt_two_pi));
}

// ---- the quantile, 26.2.23 ------------------------------------------------------------------
// The upper tail point for a tail m <= 1/2 is t - (c0 + c1 t + c2 t^2) / (1 + d1 t + d2 t^2 +
// d3 t^3) with t = sqrt(-2 ln m).

// t = sqrt(-D(ln(m) 2)) from a value of ln m (an estimate, or the definition's double).
template <class L>
typename L::D t_from_ln(typename L::D ln_m) {
  return L::sqrt(L::neg(L::mul(ln_m, L::splat(2.0))));
}

// The tail point R(t - num / den) at a Real t >= 1. Its definition takes t^2 and t^3 as the real
// powers 2^(2 log2 t) and 2^(3 log2 t) in wide precision, each product with a coefficient
// rounded once. t^2 = t t is exact in double (48 bits), and so is t d3, so D(t^2 d2), D(t^2 c2)
// and D(t^3 d3) = D(t^2 (t d3)) are each the exact product rounded once to double. The wide
// powers lie within a few units of the 64th bit of the exact ones, so the two can differ only
// where an exact product lies that close to a rounding boundary of the double, and such a
// difference must then also move the stored Real. The tests compare the two for every Real t
// from 1 to 16 and for 1e10: they agree on all of them, which covers every t the quantile
// produces. The exact form spares four logarithms and four powers of two on the x87 per pass.
// The products d1 t and c1 t of two Reals are exact; every term is positive, so den >= 1 and
// num / den lies within 0 and 2.6: no overflow.
template <class L>
typename L::D tail_point(typename L::D t) {
  using D = typename L::D;
  const D t2 = L::mul(t, t);
  const D t2_d2 = L::mul(t2, L::splat(coef::d2));
  const D t3_d3 = L::mul(t2, L::mul(t, L::splat(coef::d3)));
  const D t2_c2 = L::mul(t2, L::splat(coef::c2));
  D den = L::add(t2_d2, t3_d3);
  den = L::add(den, L::mul(L::splat(coef::d1), t));
  den = L::add(den, L::splat(1.0));
  D num = L::add(t2_c2, L::mul(L::splat(coef::c1), t));
  num = L::add(num, L::splat(coef::c0));
  return L::round_to_real(L::sub(t, L::div(num, den)));
}

}  // namespace uplimit::gauss_chain
