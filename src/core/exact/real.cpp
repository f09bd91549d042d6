#include "core/exact/real.hpp"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/common/uint128.hpp"

namespace uplimit {

void raise_store_overflow() { raise_arith_fault(ArithFault::overflow); }

void raise_zero_divisor(double dividend) {
  raise_arith_fault(dividend == 0.0 || std::isnan(dividend) ? ArithFault::invalid_operation
                                                            : ArithFault::division_by_zero);
}

namespace {

using detail::u128;

// A value as sign, integer significand and binary exponent:
// value = (-1)^negative * significand * 2^exponent; infinities and NaNs carry not_finite.
struct Unpacked {
  bool negative;
  std::uint64_t significand;
  int exponent;
};

// The exponent that unpack_wide gives an infinity or NaN.
constexpr int not_finite = 1 << 20;

Unpacked unpack_real(Real r) {
  const auto bits = std::bit_cast<std::uint32_t>(r);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint64_t m = bits & 0x7FFFFF;
  if (biased != 0) m |= 0x800000;  // normal: the hidden bit; subnormal: exponent as for 1
  return {(bits >> 31) != 0, m, (biased == 0 ? 1 : biased) - 127 - 23};
}

Unpacked unpack_wide(Wide w) {
#ifdef UPLIMIT_X87_WIDE
  // x87 extended: 64-bit significand with an explicit integer bit, then 15 exponent bits and
  // the sign. Biased exponent 0 holds the denormals (exponent as for 1).
  unsigned char bytes[sizeof(Wide)];
  std::memcpy(bytes, &w, sizeof bytes);
  std::uint64_t m;
  std::uint16_t se;
  std::memcpy(&m, bytes, 8);
  std::memcpy(&se, bytes + 8, 2);
  const int biased = se & 0x7FFF;
  if (biased == 0x7FFF) return {(se & 0x8000) != 0, m, not_finite};
  return {(se & 0x8000) != 0, m, (biased == 0 ? 1 : biased) - 16383 - 63};
#else
  // Other wide formats: take the significand through frexp. A format wider than 64
  // bits keeps its top 64 bits, rounded to odd, which only matters for inputs that carry more
  // than the 64 significant bits of a wide value.
  if (!std::isfinite(w)) return {std::signbit(w), 1, not_finite};
  int e = 0;
  const Wide frac = std::frexp(std::fabs(w), &e);  // in [0.5, 1)
  constexpr int digits = std::numeric_limits<Wide>::digits;
  constexpr int keep = digits < 64 ? digits : 64;
  const Wide scaled = std::ldexp(frac, keep);
  auto m = static_cast<std::uint64_t>(scaled);
  if (scaled != static_cast<Wide>(m)) m |= 1;  // round to odd: remember the lost bits
  return {std::signbit(w), m, e - keep};
#endif
}

}  // namespace

namespace detail {

// Every case: subnormal operands and results, zeros, infinities and NaNs. (The inline
// round_product_to_double handles normal operands with a normal result itself.)
double round_product_general(Wide w, Real r) {
  const Unpacked a = unpack_wide(w);
  const Unpacked b = unpack_real(r);
  // Zeros, infinities and NaNs need no rounding: their product converts exactly. (A wide
  // infinity or NaN is marked not_finite; a Real one has an exponent beyond 104.)
  if (a.significand == 0 || b.significand == 0 || a.exponent == not_finite || b.exponent > 104) {
    return static_cast<double>(w * static_cast<Wide>(r));
  }
  const double sign = a.negative != b.negative ? -1.0 : 1.0;
  // The exact product: at most 64 + 24 = 88 bits, value = product * 2^exponent.
  const u128 product = detail::product_128(a.significand, b.significand);
  const int exponent = a.exponent + b.exponent;
  // Both significands are non-zero here (zeros returned above), so the product is too and its
  // bit length is at least 1: the normalising shift below stays under 128.
  if (product == 0) [[unlikely]]
    return sign * 0.0;
  const int length = detail::bit_width_128(product);
  const int lead = exponent + length - 1;  // the binary exponent of the leading bit

  std::uint64_t kept;
  int scale;  // the result is kept * 2^scale
  if (lead >= -1022) {
    // A normal double: move the leading bit to bit 127 and keep the top 53 bits; bit 10 of the
    // high word is the half, everything below it the sticky part.
    const u128 norm = product << (128 - length);
    const auto hi = static_cast<std::uint64_t>(norm >> 64);
    const auto lo = static_cast<std::uint64_t>(norm);
    kept = hi >> 11;
    const std::uint64_t dropped = hi & 0x7FF;
    constexpr std::uint64_t half = 0x400;
    // Nearest, ties to even.
    const bool is_halfway = dropped == half && lo == 0;
    const bool round_up =
        dropped > half || (dropped == half && lo != 0) || (is_halfway && (kept & 1) != 0);
    if (round_up) ++kept;  // may carry to 2^53: the exponent field below absorbs it
    scale = lead - 52;
    if (scale > 971) return sign * HUGE_VAL;  // at least 2^1024: beyond the double range
  } else {
    // Below 2^-1022 the quantum of a double subnormal, 2^-1074, limits the kept bits: drop
    // `shift` low bits of the product (or append -shift zero bits).
    const int shift = -1074 - exponent;
    scale = -1074;
    if (shift <= 0) {
      kept = static_cast<std::uint64_t>(product << -shift);  // exact
    } else if (shift >= 128) {
      kept = 0;  // far below half the smallest subnormal: rounds to zero
    } else {
      kept = static_cast<std::uint64_t>(product >> shift);
      const u128 dropped = product & ((static_cast<u128>(1) << shift) - 1);
      const u128 half = static_cast<u128>(1) << (shift - 1);
      // Nearest, ties to even.
      const bool is_halfway = dropped == half;
      const bool round_up = dropped > half || (is_halfway && (kept & 1) != 0);
      if (round_up) ++kept;  // may reach 2^52, the smallest normal
    }
  }
  // kept * 2^scale with kept < 2^53 (or = 2^53 after a carry). Adding kept to the field of
  // scale + 1074 places its leading bit as the exponent's increment; for a subnormal the field
  // is 0 and kept is the bit pattern itself.
  const std::uint64_t bits = (static_cast<std::uint64_t>(scale + 1074) << 52) + kept;
  return std::copysign(std::bit_cast<double>(bits), sign);
}

}  // namespace detail

}  // namespace uplimit
