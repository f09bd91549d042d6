// The Real type and the rounding points of the arithmetic.
//
// Every formula of the calculation is written with these helpers, so that each rounding is a
// visible call: d_*() is one operation rounded to double (53-bit significand, nearest even),
// store_real() stores a value as a Real (24-bit significand, nearest even, subnormals kept,
// a value beyond the largest Real is the overflow fault). A product of two Reals formed in
// double is exact; a C++ float * float is not (it rounds to single), so Reals are always
// widened before they meet.
#pragma once

#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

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
  if (std::fabs(v) >= 0x1.ffffffp127) [[unlikely]]
    raise_store_overflow();
  // In range, the conversion rounds to 24 bits, nearest even, and gives subnormal Reals or
  // zero below 2^-126 with no fault.
  return static_cast<Real>(v);
}

// R(v) for a value that its formula keeps far inside the Real range (each caller states the
// bound): the same rounding as store_real, without the overflow test that cannot fire there.
// Debug builds still check the bound. (A NaN converts to a NaN, as in store_real.)
[[nodiscard]] inline Real store_real_in_range(double v) {
  assert(!(std::fabs(v) >= 0x1.ffffffp127));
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
  if (b == 0.0) [[unlikely]]
    raise_zero_divisor(a);
  return a / b;
}

// The product of two Reals, exact in double (24 + 24 bits fit in 53).
[[nodiscard]] inline double exact_product(Real a, Real b) {
  return static_cast<double>(a) * static_cast<double>(b);
}

// D(w): a wide value rounded once to double, nearest even (also to a subnormal or zero).
[[nodiscard]] inline double d_wide(Wide w) { return static_cast<double>(w); }

namespace detail {
// D(w * r) for every operand: subnormal operands and results, zeros, infinities and NaNs.
[[nodiscard]] double round_product_general(Wide w, Real r);
}  // namespace detail

// D(w * r): the exact product of a wide value and a Real, rounded once to double (nearest,
// ties to even), also where the result is a double subnormal or zero. Converting a long double
// product to double would round twice (to 64 bits, then to 53) and is not used.
//
// Inline, so that a constant r (a coefficient) folds into the multiplier and its checks; only
// a result outside the normal double range or an operand that is not a normal number takes
// the general path.
[[nodiscard]] inline double round_product_to_double(Wide w, Real r) {
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
  // x87 extended: a 64-bit significand with an explicit integer bit, then the biased exponent
  // (15 bits) and the sign.
  std::uint64_t mw;
  std::uint16_t se;
  std::memcpy(&mw, &w, 8);
  std::memcpy(&se, reinterpret_cast<const unsigned char*>(&w) + 8, 2);
  const auto rbits = std::bit_cast<std::uint32_t>(r);
  const std::uint32_t er = (rbits >> 23) & 0xFF;
  // A normal w has its integer bit set (a zero, a denormal or an unnormal has not); a normal r
  // has a biased exponent from 1 to 254.
  if ((mw >> 63) != 0 && er - 1 < 0xFE) {
    __extension__ using u128 = unsigned __int128;
    // The exact product of the significands, 1.xxx with 64 and 24 bits: 87 or 88 bits, its
    // leading bit at 2^86 or 2^87. The top 53 are kept, the 34 or 35 below them decide the
    // rounding.
    const u128 product = static_cast<u128>(mw) * ((rbits & 0x7FFFFF) | 0x800000);
    const auto hi = static_cast<std::uint64_t>(product >> 64);  // 23 or 24 bits
    const auto lo = static_cast<std::uint64_t>(product);
    const auto top = static_cast<std::uint32_t>(hi >> 23);  // 1 if the leading bit is 2^87
    // The double's biased exponent less one (kept carries the leading bit, which adds the one
    // back). Its range check also sends an infinite, NaN or denormal w to the general path:
    // their exponent fields give a value far outside 0 to 2045.
    const std::uint32_t field = (se & 0x7FFFU) + er + top - (16383 + 127 - 1022);
    if (field <= 2045) {
      const std::uint32_t dropped_bits = 34 + top;
      std::uint64_t kept = (hi << (64 - dropped_bits)) | (lo >> dropped_bits);  // 53 bits
      // The dropped bits moved to the top of a word: the half is bit 63. At least 29 zero bits
      // lie below them, so adding one cannot wrap.
      const std::uint64_t rest = lo << (64 - dropped_bits);
      constexpr std::uint64_t half = std::uint64_t{1} << 63;
      // Nearest, ties to even: up beyond the half, and at exactly the half when kept is odd.
      const bool round_up = rest + (kept & 1) > half;
      kept += round_up ? 1 : 0;  // a carry to 2^53 steps the exponent field (up to infinity)
      const std::uint64_t sign = ((se >> 15) ^ (rbits >> 31)) & 1;
      return std::bit_cast<double>((sign << 63) |
                                   ((static_cast<std::uint64_t>(field) << 52) + kept));
    }
  }
#endif
  return detail::round_product_general(w, r);
}

}  // namespace uplimit
