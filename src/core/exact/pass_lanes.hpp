// The pass on a vector of elements: the same roundings as pass.hpp, each one done for every lane
// at once, for the common path only. A lane whose pass would leave that path (an input that is
// not finite, sigma = 0, a store that overflows, an estimate too close to a rounding boundary of
// the Real, a tail below the smallest normal Real that the estimate does not settle) is marked,
// and its caller runs the pass on one element for it, which gives that lane's Reals or fault. So
// every lane that is not marked holds exactly the Reals of compute_pass.
//
// Why the Reals are the same: the estimates of ln and exp are the very templates that the pass on
// one element evaluates (estimates.hpp), and every other step below is the double operation of
// its counterpart in gauss.cpp and rounded_elementary.cpp (sum, difference, product, quotient and
// square root are correctly rounded in every lane of a vector unit as in a scalar one, nearest
// even, and a conversion to single rounds the same way), on the same operands in the same order;
// the tables are the same tables. Where the pass on one element chooses between two evaluations by
// a branch, the lanes compute the common one and select by a mask, or mark the lane.
//
// L supplies the operations for one instruction set (the library's lanes_*.hpp):
//   D, U, M            a vector of doubles, of 64-bit integers, and a mask of lanes;
//   width              the number of lanes;
//   splat, splat_u     every lane the same value;
//   load_reals(p)      width Reals from p, widened to double (exact);
//   store_reals(p, v)  v (Reals held as doubles) stored to width Reals (exact);
//   add sub mul div sqrt                    one correctly rounded operation per lane;
//   neg abs                                 the sign bit flipped or cleared;
//   round_to_real(v)   v rounded to a Real (nearest even, subnormals kept) and widened back;
//   bits from_bits     the bits of a double and back;
//   shr shl and_u or_u add_u sub_u          64-bit integer operations (shifts by a constant);
//   gather(base, i)    base[i] in each lane;
//   lt le gt ge        ordered comparisons of doubles (false for a NaN);
//   gt_i               signed comparison of 64-bit integers;
//   both either flip   and, or, not of masks; select_mask(m, a, b) a mask's lanes from a or b;
//   select(m, a, b)    a where m is set, else b;
//   lanes(m)           the mask as bits, lane k at bit k.
//
// Everything here is a template of L: instantiated with an instruction set's own types (of
// internal linkage), it is compiled for that instruction set alone, and no function of it can
// be shared with code compiled for another.
#pragma once

#include <cstdint>

#include "core/exact/estimates.hpp"
#include "core/exact/gauss.hpp"

namespace uplimit::lanes {

namespace coef = detail::coefficients;

// The lanes' results; `redo` marks the lanes to be run by the pass on one element.
template <class L>
struct PassLanes {
  typename L::D x_simple;
  typename L::D p_neg;
  typename L::D x_pdg;
  typename L::M redo;
};

// A value's rounding to the Real settled by the estimate v: clear_of_real_boundary on every
// lane, the normal and the subnormal test both computed and one of them selected.
template <class L>
typename L::M clear_of_real_boundary(typename L::D v) {
  const typename L::U bits = L::bits(v);
  // The position between two Reals in the 29 bits below a Real's 24, its distance to the
  // midpoint 2^28: clear beyond 256 units. d = position - (2^28 - 256) is near exactly when
  // 0 <= d <= 512 (a signed comparison suffices: position < 2^29).
  const typename L::U d =
      L::sub_u(L::and_u(bits, L::splat_u(0x1FFFFFFFU)), L::splat_u((1U << 28) - 256));
  const typename L::M near =
      L::both(L::flip(L::gt_i(L::splat_u(0), d)), L::flip(L::gt_i(d, L::splat_u(512))));
  // Below 2^-126 (biased exponent 897), the subnormal Reals' test of
  // clear_of_subnormal_real_boundary: below 2^-151 they store as zero, else the distance of v in
  // units of 2^-149 to the nearest midpoint.
  const typename L::M subnormal = L::gt_i(L::splat_u(897), L::template shr<52>(bits));
  const typename L::D units = L::mul(v, L::splat(0x1p149));
  const typename L::D nearest =
      L::sub(L::add(units, L::splat(detail::round_to_integer)), L::splat(detail::round_to_integer));
  const typename L::D rest = L::abs(L::sub(units, nearest));
  const typename L::M subnormal_clear = L::either(
      L::lt(v, L::splat(0x1p-151)), L::gt(L::sub(L::splat(0.5), rest), L::splat(0x1p-20)));
  return L::select_mask(subnormal, subnormal_clear, L::flip(near));
}

// gauss_quantile's tail point and the final store, with the estimate of t; lanes whose t the
// estimate does not settle, or whose result overflows, are marked.
template <class L>
typename L::D quantile(typename L::D x0, typename L::D sigma, typename L::D p,
                       typename L::M& redo) {
  using D = typename L::D;
  const D one = L::splat(1.0);
  const typename L::M inside = L::both(L::gt(p, L::splat(0.0)), L::lt(p, one));
  const D one_minus_p = L::sub(one, p);  // exact
  // Outside (0, 1) the tail is not used: a harmless m keeps those lanes' arithmetic tame.
  const D m = L::select(inside, L::select(L::gt(p, one_minus_p), one_minus_p, p), L::splat(0.25));
  const D estimate = L::sqrt(L::neg(L::mul(estimates::ln_estimate<L>(m), L::splat(2.0))));
  redo = L::either(redo, L::both(inside, L::flip(clear_of_real_boundary<L>(estimate))));
  const D t = L::select(inside, L::round_to_real(estimate), L::splat(coef::far_out_t));
  // tail_point: t^2 exact, the products with the coefficients each rounded once.
  const D t2 = L::mul(t, t);
  const D t2_d2 = L::mul(t2, L::splat(coef::d2));
  const D t3_d3 = L::mul(t2, L::mul(t, L::splat(coef::d3)));
  const D t2_c2 = L::mul(t2, L::splat(coef::c2));
  D den = L::add(t2_d2, t3_d3);
  den = L::add(den, L::mul(L::splat(coef::d1), t));
  den = L::add(den, one);
  D num = L::add(t2_c2, L::mul(L::splat(coef::c1), t));
  num = L::add(num, L::splat(coef::c0));
  D q = L::round_to_real(L::sub(t, L::div(num, den)));
  q = L::select(L::ge(p, L::splat(0.5)), q, L::neg(q));
  const D v = L::add(L::mul(sigma, q), x0);
  // store_real: a magnitude of 2^128 - 2^103 or more overflows.
  redo = L::either(redo, L::flip(L::lt(L::abs(v), L::splat(0x1.ffffffp127))));
  return L::round_to_real(v);
}

// gauss_cdf(x0, sigma, 0): the probability below zero.
template <class L>
typename L::D probability_below_zero(typename L::D x0, typename L::D sigma, typename L::M& redo) {
  using D = typename L::D;
  // sigma = 0 is marked by the caller: the division's fault is the scalar pass's to report.
  const D zq = L::div(L::sub(L::splat(0.0), x0), sigma);
  redo = L::either(redo, L::flip(L::lt(L::abs(zq), L::splat(0x1.ffffffp127))));
  const D z = L::round_to_real(zq);
  // cdf_t and cdf_sum.
  const D t = L::round_to_real(
      L::div(L::splat(1.0), L::add(L::abs(L::mul(zq, L::splat(coef::cdf_p))), L::splat(1.0))));
  const D t2 = L::round_to_real(L::mul(t, t));
  const D t3 = L::round_to_real(L::mul(t2, t));
  const D t4 = L::round_to_real(L::mul(t2, t2));
  const D t5 = L::round_to_real(L::mul(t4, t));
  D s = L::round_to_real(L::mul(t, L::splat(coef::b1)));  // + 0: the first sum is its term
  s = L::round_to_real(L::add(L::mul(t2, L::splat(coef::b2)), s));
  s = L::round_to_real(L::add(L::mul(t3, L::splat(coef::b3)), s));
  s = L::round_to_real(L::add(L::mul(t4, L::splat(coef::b4)), s));
  s = L::round_to_real(L::add(L::mul(t5, L::splat(coef::b5)), s));
  // cdf_tail: from the estimate of e^x down to x = -700, a zero of the sign of s beyond.
  const D x = L::neg(L::mul(L::mul(z, z), L::splat(0.5)));
  const typename L::M in_range = L::ge(x, L::splat(-700.0));
  const D e = estimates::exp_estimate<L>(L::select(in_range, x, L::splat(0.0)));
  const D sqrt_two_pi = L::splat(coef::sqrt_two_pi);
  const D estimate = L::mul(L::div(e, sqrt_two_pi), s);
  redo = L::either(redo, L::both(in_range, L::flip(clear_of_real_boundary<L>(estimate))));
  const D q = L::round_to_real(
      L::select(in_range, estimate, L::div(L::mul(L::splat(0.0), s), sqrt_two_pi)));
  // q is the tail beyond |z|; a z that stores as -0 counts as z >= 0.
  return L::select(L::lt(z, L::splat(0.0)), q, L::round_to_real(L::sub(L::splat(1.0), q)));
}

// The lanes whose inputs the pass on lanes can take: all three finite and sigma not zero. The
// others are the pass on one element's to report (not finite, or the division's fault).
template <class L>
typename L::M usable_inputs(typename L::D cl, typename L::D x0, typename L::D sigma) {
  const typename L::D largest = L::splat(0x1.fffffep127);
  return L::both(L::both(L::le(L::abs(cl), largest), L::le(L::abs(x0), largest)),
                 L::both(L::le(L::abs(sigma), largest), L::flip(L::eq(sigma, L::splat(0.0)))));
}

// The pass on width lanes, with the lanes that usable_inputs leaves out already marked: their
// arithmetic runs on and is not used.
template <class L>
PassLanes<L> compute_pass(typename L::D cl, typename L::D x0, typename L::D sigma,
                          typename L::M usable) {
  using D = typename L::D;
  typename L::M redo = L::flip(usable);
  PassLanes<L> r;
  r.x_simple = quantile<L>(x0, sigma, cl, redo);
  r.p_neg = probability_below_zero<L>(x0, sigma, redo);
  // recommended_limit: cl_eff = p_neg + CL (1 - p_neg), each step rounded to double, stored.
  const D share = L::mul(L::sub(L::splat(1.0), r.p_neg), cl);
  const D cl_eff = L::round_to_real(L::add(share, r.p_neg));
  r.x_pdg = quantile<L>(x0, sigma, cl_eff, redo);
  r.redo = redo;
  return r;
}

}  // namespace uplimit::lanes
