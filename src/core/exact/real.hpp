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

#include "core/common/uint128.hpp"
#include "core/exact/fault.hpp"

namespace uplimit {

using Real = float;
// A wide value: 64-bit significand where the platform has the x87 extended type. The build
// option UPLIMIT_WIDE_DOUBLE makes it a plain double, as long double is on some platforms. The
// calculation itself does not depend on this type: only the reference functions that define
// its results use it.
#ifdef UPLIMIT_WIDE_DOUBLE
using Wide = double;
#else
using Wide = long double;
#endif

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

// D(a / b) for a divisor that its formula keeps away from zero (the caller states why): the
// same rounding as d_div without the divisor test. Debug builds still check it.
[[nodiscard]] inline double d_div_nonzero(double a, double b) {
  assert(b != 0.0);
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

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(UPLIMIT_WIDE_DOUBLE) && defined(UPLIMIT_NATIVE_U128)
#define UPLIMIT_X87_WIDE 1
namespace detail {

// The fields of an x87 extended value: a 64-bit significand with an explicit integer bit, then
// the biased exponent (15 bits) and the sign.
struct WideParts {
  std::uint64_t significand;
  std::uint32_t sign_exponent;
};
[[nodiscard]] inline WideParts wide_parts(Wide w) {
  std::uint64_t m;
  std::uint16_t se;
  std::memcpy(&m, &w, 8);
  std::memcpy(&se, reinterpret_cast<const unsigned char*>(&w) + 8, 2);
  return {m, se};
}

// The exact product of the significands of a normal wide value and a normal Real, 1.xxx with
// 64 and 24 bits: 87 or 88 bits, its leading bit at 2^86 or 2^87.
struct SignificandProduct {
  std::uint64_t hi;   // bits 64 and up: 23 or 24 bits
  std::uint64_t lo;   // the low 64 bits
  std::uint32_t top;  // 1 if the leading bit is 2^87
};
[[nodiscard]] inline SignificandProduct significand_product(std::uint64_t mw, std::uint32_t rbits) {
  const u128 product = static_cast<u128>(mw) * ((rbits & 0x7FFFFF) | 0x800000);
  const auto hi = static_cast<std::uint64_t>(product >> 64);
  return {hi, static_cast<std::uint64_t>(product), static_cast<std::uint32_t>(hi >> 23)};
}

// The double's biased exponent less one for that product (the kept significand carries the
// leading bit, which adds the one back).
[[nodiscard]] inline std::uint32_t product_exponent_field(std::uint32_t sign_exponent,
                                                          std::uint32_t rbits, std::uint32_t top) {
  return (sign_exponent & 0x7FFFU) + ((rbits >> 23) & 0xFF) + top - (16383 + 127 - 1022);
}

// The product rounded to 53 bits, nearest even, and assembled as a double whose exponent field
// is field + 1 (field from 0 to 2045: a normal result, or infinity after a carry at the top).
[[nodiscard]] inline double assemble_product(const SignificandProduct& p, std::uint32_t field,
                                             std::uint64_t sign) {
  // The top 53 bits are kept, the 34 or 35 below them move to the top of a word, where the
  // half is bit 63. Two branches with fixed shifts rather than shifts by 34 + top: at least 29
  // zero bits lie below the dropped bits, so adding one to them cannot wrap.
  std::uint64_t kept;
  std::uint64_t rest;
  if (p.top != 0) {
    kept = (p.hi << 29) | (p.lo >> 35);
    rest = p.lo << 29;
  } else {
    kept = (p.hi << 30) | (p.lo >> 34);
    rest = p.lo << 30;
  }
  constexpr std::uint64_t half = std::uint64_t{1} << 63;
  // Nearest, ties to even: up beyond the half, and at exactly the half when kept is odd.
  const bool round_up = rest + (kept & 1) > half;
  kept += round_up ? 1 : 0;  // a carry to 2^53 steps the exponent field (up to infinity)
  return std::bit_cast<double>((sign << 63) | ((static_cast<std::uint64_t>(field) << 52) + kept));
}

}  // namespace detail
#endif

// D(w * r): the exact product of a wide value and a Real, rounded once to double (nearest,
// ties to even), also where the result is a double subnormal or zero. Converting a long double
// product to double would round twice (to 64 bits, then to 53) and is not used.
//
// Inline, so that a constant r (a coefficient) folds into the multiplier and its checks; only
// a result outside the normal double range or an operand that is not a normal number takes
// the general path.
[[nodiscard]] inline double round_product_to_double(Wide w, Real r) {
#ifdef UPLIMIT_X87_WIDE
  const detail::WideParts wp = detail::wide_parts(w);
  const auto rbits = std::bit_cast<std::uint32_t>(r);
  // A normal w has its integer bit set (a zero, a denormal or an unnormal has not); a normal r
  // has a biased exponent from 1 to 254.
  if ((wp.significand >> 63) != 0 && ((rbits >> 23) & 0xFF) - 1 < 0xFE) {
    const detail::SignificandProduct p = detail::significand_product(wp.significand, rbits);
    // The range check also sends an infinite, NaN or denormal w to the general path: their
    // exponent fields give a value far outside 0 to 2045.
    const std::uint32_t field = detail::product_exponent_field(wp.sign_exponent, rbits, p.top);
    if (field <= 2045) {
      const std::uint64_t sign = ((wp.sign_exponent >> 15) ^ (rbits >> 31)) & 1;
      return detail::assemble_product(p, field, sign);
    }
  }
#endif
  return detail::round_product_general(w, r);
}

// D(w * r) where the caller's formula guarantees a positive normal w, a positive normal r and a
// normal double product (each caller states its bounds): the rounding of
// round_product_to_double without the tests for the cases that cannot occur there. Debug
// builds still check them.
[[nodiscard]] inline double round_product_in_range(Wide w, Real r) {
#ifdef UPLIMIT_X87_WIDE
  const detail::WideParts wp = detail::wide_parts(w);
  const auto rbits = std::bit_cast<std::uint32_t>(r);
  assert((wp.significand >> 63) != 0 && wp.sign_exponent - 1 < 0x7FFEU);
  assert(rbits - 0x00800000U < 0x7F000000U);
  using detail::u128;
  const std::uint64_t mr = (rbits & 0x7FFFFF) | 0x800000;
  // The product of the significands, 1.xxx with 64 and 24 bits, has its leading bit at 2^87
  // exactly when mw >= 2^87 / mr (rounded up), else at 2^86: a constant bound for a constant
  // r, so this needs no multiplication first.
  const u128 bound = ((u128{1} << 87) + mr - 1) / mr;
  const std::uint32_t top = wp.significand >= bound ? 1 : 0;
  // A multiplier scaled so that the leading bit lands on 2^116 in both cases: the high word
  // holds the 53 kept bits, the low word the dropped ones, with the half at bit 63 (and at
  // least 29 zero bits at the bottom).
  const std::uint64_t multiplier = top != 0 ? mr << 29 : mr << 30;
  const u128 product = static_cast<u128>(wp.significand) * multiplier;
  const auto hi = static_cast<std::uint64_t>(product >> 64);
  // Nearest, ties to even: adding half - 1, and one more when the kept bits are odd, carries
  // into them exactly when the dropped part is beyond the half, or is the half and they are
  // odd. A carry to 2^53 steps the exponent field below.
  const u128 rounded = product + ((std::uint64_t{1} << 63) - 1 + (hi & 1));
  const auto kept = static_cast<std::uint64_t>(rounded >> 64);
  // The biased exponent less one (the kept bits carry the leading one); the sign is 0.
  const std::uint32_t field =
      wp.sign_exponent + ((rbits >> 23) & 0xFF) + top - (16383 + 127 - 1022);
  assert(field <= 2044);
  return std::bit_cast<double>((static_cast<std::uint64_t>(field) << 52) + kept);
#else
  return detail::round_product_general(w, r);
#endif
}

}  // namespace uplimit
