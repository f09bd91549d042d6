#include "reference/elementary.hpp"

#include <cfloat>
#include <cmath>

namespace uplimit {

void raise_zero_to_negative_power() { raise_numbered_fault(6741); }

namespace {

using detail::exp2_wide;
using detail::scaled_log2;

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

namespace detail {

// b^e = 2^(e log2 b) for every base and exponent.
Wide real_pow_real_general(Real b, Real e) {
  // A positive base and a non-zero exponent: the case of the program.
  if (b > 0.0F && e != 0.0F && !std::isnan(e)) [[likely]]
    return positive_power(b, e);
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

// e^x = 2^(x log2 e) for every argument.
Wide wide_exp_general(double x) {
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

// ln x for every argument.
Wide wide_ln_general(double x) {
  if (std::isnan(x)) return x;
  if (x == 0.0) {
    raise_math_error("log", MathErrorCode::singularity);
    return -HUGE_VALL;
  }
  if (x < 0.0) {
    raise_math_error("log", MathErrorCode::domain);
    return std::nanl("");
  }
  return positive_ln(x);
}

}  // namespace detail

}  // namespace uplimit
