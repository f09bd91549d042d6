#include "calc/elementary.hpp"

#include <cfloat>
#include <cmath>

namespace uplimit {

void raise_zero_to_negative_power() { raise_numbered_fault(6741); }

namespace {

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define UPLIMIT_X87 1
// The x87 instructions that the functions are built from. Each rounds its result once to the
// 64-bit significand: this relies on the control word's default precision (64 bits) and
// rounding (nearest), which nothing in the program changes; Intel documents F2XM1 and
// FYL2X as accurate to within one unit in the last place.

// log2(x) * y
inline Wide x87_fyl2x(Wide x, Wide y) {
  Wide r;
  asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}
// 2^x - 1 for |x| <= 1
inline Wide x87_f2xm1(Wide x) {
  Wide r;
  asm("f2xm1" : "=t"(r) : "0"(x));
  return r;
}
// x * 2^trunc(k), exact unless it underflows or overflows
inline Wide x87_fscale(Wide x, Wide k) {
  Wide r;
  asm("fscale" : "=t"(r) : "0"(x), "u"(k));
  return r;
}
// x rounded to an integer, nearest even
inline Wide x87_frndint(Wide x) {
  Wide r;
  asm("frndint" : "=t"(r) : "0"(x));
  return r;
}
#endif

// log2(e) and ln(2) rounded to 64 bits, as the x87 loads them (FLDL2E, FLDLN2).
constexpr Wide log2_e = 1.44269504088896340735992468100189214L;
constexpr Wide ln_2 = 0.693147180559945309417232121458176568L;

// 2^y for finite y, in the steps of the wide functions: y = k + f with k the nearest integer
// and |f| <= 1/2, 2^|f| with a 64-bit significand, its reciprocal for f < 0, scaled by 2^k.
// Error: F2XM1 within 1 ulp, the reciprocal and the addition of 1 one rounding each, the
// scaling exact: a few units in the 64th bit (portable path: that of exp2l, a few ulps).
Wide exp2_wide(Wide y) {
#ifdef UPLIMIT_X87
  const Wide k = x87_frndint(y);
  const Wide f = y - k;  // exact
  Wide p = x87_f2xm1(f < 0 ? -f : f) + 1.0L;
  if (f < 0) p = 1.0L / p;
  return x87_fscale(p, k);
#else
  const Wide k = std::nearbyint(y);
  const Wide f = y - k;
  Wide p = std::exp2(std::fabs(f));
  if (f < 0) p = 1.0L / p;
  return std::ldexp(p, static_cast<int>(k));
#endif
}

// e * log2(b) for b > 0 with a 64-bit significand. Error: FYL2X within 1 ulp (portable: log2l,
// a few ulps, then the product rounded once more).
Wide scaled_log2(Wide b, Wide e) {
#ifdef UPLIMIT_X87
  return x87_fyl2x(b, e);
#else
  return e * std::log2(b);
#endif
}

// base^e for base > 0: 2^(e log2 base), its overflow the error of "**".
Wide positive_power(Wide base, Real e) {
  const Wide y = scaled_log2(base, e);
  const Wide w = y >= 16384 ? HUGE_VALL : exp2_wide(y);  // far beyond the double range
  if (w > DBL_MAX) [[unlikely]] {
    raise_math_error("**", MathErrorCode::overflow);
    return HUGE_VALL;
  }
  return w;
}

}  // namespace

// b^e = 2^(e log2 b). Error: that of the logarithm times |e log2 b| ln 2 relative, plus that of
// exp2_wide; for the bases 1.17 to 14.4 and exponents 2 and 3 of the quantile, a few units in
// the 64th bit.
Wide real_pow_real(Real b, Real e) {
  // A positive base and a non-zero exponent: the case of the program.
  if (b > 0.0F && e != 0.0F && !std::isnan(e)) [[likely]] return positive_power(b, e);
  if (e == 0.0F) return 1.0L;
  if (std::isnan(b) || std::isnan(e)) return static_cast<Wide>(b) + static_cast<Wide>(e);
  if (b == 0.0F) {
    if (e > 0.0F) return 0.0L;
    raise_math_error("**", MathErrorCode::singularity);
    return HUGE_VALL;
  }
  bool negate = false;
  Wide base = b;
  if (b < 0.0F) {
    // Only an integral exponent has a real power of a negative base.
    if (std::trunc(e) != e) {
      raise_math_error("**", MathErrorCode::domain);
      return std::nanl("");
    }
    // Every Real of magnitude 2^24 or more is an even integer.
    negate = std::fabs(e) < 0x1p24F && (static_cast<std::int32_t>(e) & 1) != 0;
    base = -base;
  }
  const Wide w = positive_power(base, e);
  return negate ? -w : w;
}

// e^x = 2^(x log2 e). Error: the product x log2(e) rounds to 64 bits, a relative error of
// 2^-64 |x log2 e| ln 2 in the result (2^-56 at x = -100), plus a few units in the 64th bit
// from exp2_wide.
Wide wide_exp(double x) {
  if (x == 0.0) return 1.0L;
  if (std::isnan(x)) return x;
  const Wide y = static_cast<Wide>(x) * log2_e;
  if (y <= -32767.5L) return 0.0L;
  if (y >= 1025.0L) {  // beyond the double range, also for x = +inf
    raise_math_error("exp", MathErrorCode::overflow);
    return HUGE_VALL;
  }
  const Wide w = exp2_wide(y);
  if (w > DBL_MAX) {
    raise_math_error("exp", MathErrorCode::overflow);
    return HUGE_VALL;
  }
  // Below the smallest normal double the result becomes a double subnormal or zero (rounded
  // once, nearest even). This underflow is silent: nothing is reported.
  if (w < 0x1p-1022L) return static_cast<double>(w);
  return w;
}

// ln x = ln(2) log2(x). Error: FYL2X within 1 ulp of the 64-bit significand (portable: logl).
Wide wide_ln(double x) {
  if (std::isnan(x)) return x;
  if (x == 0.0) {
    raise_math_error("log", MathErrorCode::singularity);
    return -HUGE_VALL;
  }
  if (x < 0.0) {
    raise_math_error("log", MathErrorCode::domain);
    return std::nanl("");
  }
#ifdef UPLIMIT_X87
  return scaled_log2(x, ln_2);
#else
  return std::log(static_cast<Wide>(x));
#endif
}

// IEEE 754 square root: correctly rounded.
double real_sqrt(double x) {
  if (x < 0.0) {
    raise_math_error("sqrt", MathErrorCode::domain);
    return std::nan("");
  }
  return std::sqrt(x);
}

}  // namespace uplimit
