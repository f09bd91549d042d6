// The Real type and the rounding points of the arithmetic.
//
// Every formula of the calculation is written with these helpers, so that each rounding is a
// visible call: d_*() is one operation rounded to double (53-bit significand, nearest even),
// store_real() stores a value as a Real (24-bit significand, nearest even, subnormals kept,
// a value beyond the largest Real is the overflow fault). A product of two Reals formed in
// double is exact; a C++ float * float is not (it rounds to single), so Reals are always
// widened before they meet.
#pragma once

#include "calc/fault.hpp"

namespace uplimit {

using Real = float;
// A wide value: 64-bit significand where the platform has the x87 extended type.
using Wide = long double;

[[noreturn]] void raise_store_overflow();
[[noreturn]] void raise_zero_divisor(double dividend);

// R(v): store v as a Real. Overflow of the store is a fault and delivers no value.
[[nodiscard]] inline Real store_real(double v) {
  // A magnitude of 2^128 - 2^103 or more rounds beyond the largest Real: the overflow fault,
  // decided before the conversion (out of range it would be undefined) so that no value is
  // delivered. (A NaN fails the comparison and stays a NaN.)
  const double magnitude = v < 0 ? -v : v;
  if (magnitude >= 0x1.ffffffp127) [[unlikely]] raise_store_overflow();
  // In range, the conversion rounds to 24 bits, nearest even, and gives subnormal Reals or
  // zero below 2^-126 with no fault.
  return static_cast<Real>(v);
}

// D(a op b) for double operands. These exist to name the rounding; the compiler is built with
// -ffp-contract=off so that no two of them are fused.
[[nodiscard]] inline double d_add(double a, double b) { return a + b; }
[[nodiscard]] inline double d_sub(double a, double b) { return a - b; }
[[nodiscard]] inline double d_mul(double a, double b) { return a * b; }
// Division checks its divisor first: 0/0 is the invalid-operation fault, x/0 the division
// fault; neither delivers a value.
[[nodiscard]] inline double d_div(double a, double b) {
  if (b == 0.0) [[unlikely]] raise_zero_divisor(a);
  return a / b;
}

// The product of two Reals, exact in double (24 + 24 bits fit in 53).
[[nodiscard]] inline double exact_product(Real a, Real b) {
  return static_cast<double>(a) * static_cast<double>(b);
}

// D(w): a wide value rounded once to double, nearest even (also to a subnormal or zero).
[[nodiscard]] inline double d_wide(Wide w) { return static_cast<double>(w); }

// D(w * r): the exact product of a wide value and a Real, rounded once to double (nearest,
// ties to even), also where the result is a double subnormal or zero. Converting a long double
// product to double would round twice (to 64 bits, then to 53) and is not used.
[[nodiscard]] double round_product_to_double(Wide w, Real r);

}  // namespace uplimit
