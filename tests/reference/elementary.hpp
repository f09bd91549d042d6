// The wide elementary functions that define the pass's values: the integer and real powers, exp
// and ln, for the tests alone.
//
// exp, ln and the real power return wide values (64-bit significand), left unrounded until the
// next operation rounds them. Errors are handed to raise_math_error() under the names "exp",
// "log" and "**"; the underflow of exp is silent and returns the double subnormal or zero.
//
// The pass does not call them: it takes the two doubles it needs, D(ln m) and D(e^x s), from
// src/core/exact/rounded_elementary.hpp, which gives the same Reals on every platform, and forms
// its powers exactly. The functions here remain the definition of those values, against which the
// tests compare (reference/gauss_by_wide.hpp).
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/exact/real.hpp"

namespace uplimit {

[[noreturn]] void raise_zero_to_negative_power();

// b^n by repeated squaring, every product stored as a Real. Zero to a negative power is the
// numbered fault 6741. Kept inline: with a constant n the loop folds into its few products.
[[nodiscard]] inline Real real_pow_int(Real b, std::int32_t n) {
  if (b == 0.0F && n < 0) raise_zero_to_negative_power();
  if (n == 0) return 1.0F;
  // The magnitude as unsigned, so that n = INT32_MIN negates without overflow.
  std::uint32_t k = n < 0 ? 0U - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  if (n < 0) b = store_real(d_div(1.0, b));
  Real r = 1.0F;
  for (;;) {
    if ((k & 1U) != 0) r = store_real(exact_product(b, r));
    k >>= 1;
    if (k == 0) return r;
    b = store_real(exact_product(b, b));
  }
}

namespace detail {

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && \
    !defined(UPLIMIT_WIDE_DOUBLE)
#define UPLIMIT_X87 1
// The x87 instructions that the wide functions are built from. Each rounds its result once to
// the 64-bit significand: this relies on the control word's default precision (64 bits) and
// rounding (nearest), which nothing in the program changes; Intel documents F2XM1 and FYL2X as
// accurate to within one unit in the last place.

// log2(x) * y
inline Wide x87_fyl2x(Wide x, Wide y) {
  Wide r;
  asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}
#endif

// log2(e) and ln(2) rounded to 64 bits, as the x87 loads them (FLDL2E, FLDLN2).
inline constexpr Wide log2_e = 1.44269504088896340735992468100189214L;
inline constexpr Wide ln_2 = 0.693147180559945309417232121458176568L;

// 2^y for finite y, in the steps of the wide functions: y = k + f with k the nearest integer
// and |f| <= 1/2, 2^|f| with a 64-bit significand, its reciprocal for f < 0, scaled by 2^k.
// Error: F2XM1 within 1 ulp, the reciprocal and the addition of 1 one rounding each, the
// scaling exact: a few units in the 64th bit (portable path: that of exp2l, a few ulps).
// 2^0 is exactly 1.
inline Wide exp2_wide(Wide y) {
#ifdef UPLIMIT_X87
  // One block, so that no intermediate leaves the register stack between the steps:
  // k = FRNDINT(y); f = y - k (exact); then F2XM1(f) + 1 for f >= 0, or 1 / (F2XM1(-f) + 1)
  // for f < 0; FSCALE by k. Each step rounds to the 64-bit significand as the separate
  // instructions would. Two stack registers beyond the argument are used.
  Wide r;
  asm("fld %%st(0)\n\t"
      "frndint\n\t"  // k, y
      "fld %%st(0)\n\t"
      "fxch %%st(2)\n\t"         // y, k, k
      "fsubp %%st, %%st(1)\n\t"  // f = y - k, k
      "fldz\n\t"
      "fcomip %%st(1), %%st\n\t"
      "ja 1f\n\t"
      "f2xm1\n\t"
      "fld1\n\t"
      "faddp %%st, %%st(1)\n\t"  // 2^f, k
      "jmp 2f\n"
      "1:\n\t"
      "fchs\n\t"
      "f2xm1\n\t"
      "fld1\n\t"
      "fadd %%st, %%st(1)\n\t"
      "fdivp %%st, %%st(1)\n"  // 1 / 2^-f, k
      "2:\n\t"
      "fscale\n\t"
      "fstp %%st(1)"
      : "=t"(r)
      : "0"(y)
      : "st(1)", "st(2)", "cc");
  return r;
#else
  const Wide k = std::nearbyint(y);
  const Wide f = y - k;
  Wide p = std::exp2(std::fabs(f));
  if (f < 0) p = Wide{1} / p;
  return std::ldexp(p, static_cast<int>(k));
#endif
}

// e * log2(b) for b > 0 with a 64-bit significand. Error: FYL2X within 1 ulp (portable: log2l,
// a few ulps, then the product rounded once more).
inline Wide scaled_log2(Wide b, Wide e) {
#ifdef UPLIMIT_X87
  return x87_fyl2x(b, e);
#else
  return e * std::log2(b);
#endif
}

// ln x for x > 0, +inf included. Error: FYL2X within 1 ulp of the 64-bit significand
// (portable: logl).
inline Wide positive_ln(double x) {
#ifdef UPLIMIT_X87
  return scaled_log2(x, ln_2);
#else
  return std::log(static_cast<Wide>(x));
#endif
}

// The cases of the functions below that their inline part leaves: errors, underflow, NaNs,
// zeros and negative arguments.
[[nodiscard]] Wide real_pow_real_general(Real b, Real e);
[[nodiscard]] Wide wide_exp_general(double x);
[[nodiscard]] Wide wide_ln_general(double x);

}  // namespace detail

// b^e as 2^(e * log2 b), a wide value. Error: that of the logarithm times |e log2 b| ln 2
// relative, plus that of exp2_wide; for the bases 1.17 to 14.4 and exponents 2 and 3 of the
// quantile, a few units in the 64th bit.
[[nodiscard]] inline Wide real_pow_real(Real b, Real e) {
  // A finite positive base and an exponent of magnitude up to 6 (the program's are 2 and 3):
  // such a base lies within 2^-149 and 2^128, so |e log2 b| is at most 894 and b^e lies well
  // inside the double range, and inside the wide one. No error is possible, and a
  // constant exponent reduces the test to that of the base's bits (from the smallest
  // subnormal, 1, to the largest finite Real, 0x7F7FFFFF).
  const Real magnitude = std::fabs(e);
  const bool finite_positive_base = std::bit_cast<std::uint32_t>(b) - 1U < 0x7F7FFFFFU;
  if (finite_positive_base && magnitude > 0.0F && magnitude <= 6.0F) [[likely]] {
    return detail::exp2_wide(detail::scaled_log2(b, e));
  }
  return detail::real_pow_real_general(b, e);
}

// e^x = 2^(x log2 e), a wide value; below 2^-1022 a double subnormal or zero, silently.
// Error: the product x log2(e) rounds to 64 bits, a relative error of 2^-64 |x log2 e| ln 2
// in the result (2^-56 at x = -100), plus a few units in the 64th bit from exp2_wide.
[[nodiscard]] inline Wide wide_exp(double x) {
  // The arguments of the program, -z^2/2: for -708 < x <= 0 the result lies within 2^-1021.5
  // and 1, a normal double, so neither the underflow nor the overflow can occur; e^0 is
  // exactly 1 (2^0 is).
  if (x > -708.0 && x <= 0.0) [[likely]]
    return detail::exp2_wide(static_cast<Wide>(x) * detail::log2_e);
  return detail::wide_exp_general(x);
}

// ln x = ln(2) log2(x), a wide value.
[[nodiscard]] inline Wide wide_ln(double x) {
  if (x > 0.0) [[likely]]
    return detail::positive_ln(x);
  return detail::wide_ln_general(x);
}

}  // namespace uplimit
