// The pass on a vector of elements: the same roundings as pass.hpp, each one done for every lane
// at once, for the common path only. A lane whose pass would leave that path (an input that is
// not finite, sigma = 0, a store that overflows, an estimate too close to a rounding boundary of
// the Real, a tail below the smallest normal Real that the estimate does not settle) is marked,
// and its caller runs the pass on one element for it, which gives that lane's Reals or fault. So
// every lane that is not marked holds exactly the Reals of compute_pass.
//
// Why the Reals are the same: the formulas are the very templates that the pass on one element
// evaluates (gauss_chain.hpp, and the estimates of ln and exp of estimates.hpp), and every other
// step below is the double operation of its counterpart in gauss.cpp and pass.hpp (sum,
// difference, product, quotient and square root are correctly rounded in every lane of a vector
// unit as in a scalar one, nearest even, and a conversion to single rounds the same way), on the
// same operands in the same order; the tables are the same tables. Where the pass on one element
// chooses between two evaluations by a branch, the lanes compute the common one and select by a
// mask, or mark the lane.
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
#include "core/exact/gauss_chain.hpp"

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
  const D estimate = gauss_chain::t_from_ln<L>(estimates::ln_estimate<L>(m));
  redo =
      L::either(redo, L::both(inside, L::flip(gauss_chain::clear_of_real_boundary<L>(estimate))));
  const D t = L::select(inside, L::round_to_real(estimate), L::splat(coef::far_out_t));
  D q = gauss_chain::tail_point<L>(t);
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
  const D s = gauss_chain::cdf_sum<L>(gauss_chain::cdf_t<L>(zq));
  // The tail from the estimate down to x = -700, a zero of the sign of s beyond.
  const D x = gauss_chain::tail_exponent<L>(z);
  const typename L::M in_range = L::ge(x, L::splat(-700.0));
  const D estimate = gauss_chain::cdf_tail_estimate<L>(L::select(in_range, x, L::splat(0.0)), s);
  redo =
      L::either(redo, L::both(in_range, L::flip(gauss_chain::clear_of_real_boundary<L>(estimate))));
  const D q = L::round_to_real(L::select(in_range, estimate, gauss_chain::cdf_tail_beyond<L>(s)));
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
