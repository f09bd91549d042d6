// The elementary functions of the calculation: the integer and real powers, exp, ln, sqrt.
//
// exp, ln and the real power return wide values (64-bit significand), left unrounded until the
// next operation rounds them; sqrt returns the correctly rounded double. Errors are handed to
// raise_math_error() under the names "exp", "log", "sqrt" and "**"; the underflow of exp is
// silent and returns the double subnormal or zero.
#pragma once

#include <cstdint>

#include "calc/real.hpp"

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

// b^e as 2^(e * log2 b), a wide value.
[[nodiscard]] Wide real_pow_real(Real b, Real e);

// e^x, a wide value; below 2^-1022 a double subnormal or zero, silently.
[[nodiscard]] Wide wide_exp(double x);

// ln x, a wide value.
[[nodiscard]] Wide wide_ln(double x);

// The correctly rounded square root.
[[nodiscard]] double real_sqrt(double x);

}  // namespace uplimit
