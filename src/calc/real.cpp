#include "calc/real.hpp"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace uplimit {

Real store_real(double v) {
  // A magnitude of 2^128 - 2^103 or more rounds beyond the largest Real: the overflow fault,
  // decided before the conversion (out of range it would be undefined) so that no value is
  // delivered.
  if (std::fabs(v) >= 0x1.ffffffp127) raise_arith_fault(ArithFault::overflow);
  // In range, the conversion rounds to 24 bits, nearest even, and gives subnormal Reals or
  // zero below 2^-126 with no fault.
  return static_cast<Real>(v);
}

double d_div(double a, double b) {
  if (b == 0.0) {
    raise_arith_fault(a == 0.0 || std::isnan(a) ? ArithFault::invalid_operation
                                               : ArithFault::division_by_zero);
  }
  return a / b;
}

namespace {

__extension__ using u128 = unsigned __int128;

// A finite non-zero value as sign, integer significand and binary exponent:
// value = (-1)^negative * significand * 2^exponent.
struct Unpacked {
  bool negative;
  std::uint64_t significand;
  int exponent;
};

Unpacked unpack_real(Real r) {
  const auto bits = std::bit_cast<std::uint32_t>(r);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint64_t m = bits & 0x7FFFFF;
  if (biased != 0) m |= 0x800000;  // normal: the hidden bit; subnormal: exponent as for 1
  return {(bits >> 31) != 0, m, (biased == 0 ? 1 : biased) - 127 - 23};
}

Unpacked unpack_wide(Wide w) {
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
  // x87 extended: 64-bit significand with an explicit integer bit, then 15 exponent bits and
  // the sign. Biased exponent 0 holds the denormals (exponent as for 1).
  unsigned char bytes[sizeof(Wide)];
  std::memcpy(bytes, &w, sizeof bytes);
  std::uint64_t m;
  std::uint16_t se;
  std::memcpy(&m, bytes, 8);
  std::memcpy(&se, bytes + 8, 2);
  const int biased = se & 0x7FFF;
  return {(se & 0x8000) != 0, m, (biased == 0 ? 1 : biased) - 16383 - 63};
#else
  // Other long double formats: take the significand through frexp. A format wider than 64
  // bits keeps its top 64 bits, rounded to odd, which only matters for inputs that carry more
  // than the 64 significant bits of a wide value.
  int e = 0;
  const Wide frac = std::frexp(std::fabs(w), &e);  // in [0.5, 1)
  constexpr int keep = LDBL_MANT_DIG < 64 ? LDBL_MANT_DIG : 64;
  const Wide scaled = std::ldexp(frac, keep);
  auto m = static_cast<std::uint64_t>(scaled);
  if (scaled != static_cast<Wide>(m)) m |= 1;  // round to odd: remember the lost bits
  return {std::signbit(w), m, e - keep};
#endif
}

int bit_length(u128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  if (hi != 0) return 128 - std::countl_zero(hi);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

}  // namespace

double round_product_to_double(Wide w, Real r) {
  // Zeros, infinities and NaNs need no rounding: their product converts exactly.
  if (w == 0 || r == 0.0F || !std::isfinite(w) || !std::isfinite(r)) {
    return static_cast<double>(w * static_cast<Wide>(r));
  }
  const Unpacked a = unpack_wide(w);
  const Unpacked b = unpack_real(r);
  // The exact product: at most 64 + 24 = 88 bits.
  const u128 product = static_cast<u128>(a.significand) * b.significand;
  const int exponent = a.exponent + b.exponent;  // value = product * 2^exponent
  const int length = bit_length(product);

  // Keep 53 bits, or fewer where the result falls below 2^-1022 and the quantum of a double
  // subnormal, 2^-1074, limits them: drop `shift` low bits (or append -shift zero bits).
  int shift = length - 53;
  if (exponent + shift < -1074) shift = -1074 - exponent;

  std::uint64_t kept;
  if (shift <= 0) {
    kept = static_cast<std::uint64_t>(product << -shift);  // exact
  } else if (shift >= 128) {
    kept = 0;  // the product is below a quarter of the smallest subnormal: rounds to zero
  } else {
    kept = static_cast<std::uint64_t>(product >> shift);
    const u128 dropped = product & ((static_cast<u128>(1) << shift) - 1);
    const u128 half = static_cast<u128>(1) << (shift - 1);
    // Nearest, ties to even.
    const bool is_halfway = dropped == half;
    const bool round_up = dropped > half || (is_halfway && (kept & 1) != 0);
    if (round_up) ++kept;  // may carry to 2^53: the exponent field below absorbs it
  }
  if (kept == 0) return a.negative != b.negative ? -0.0 : 0.0;

  // kept * 2^(exponent + shift), with kept < 2^53 (or = 2^53 after a carry). Adding kept to the
  // field of its exponent minus one places the leading bit as the exponent's increment; for a
  // subnormal the field is 0 and kept is the bit pattern itself.
  const int scale = exponent + shift;  // >= -1074
  const double sign = a.negative != b.negative ? -1.0 : 1.0;
  if (scale > 971) return sign * HUGE_VAL;  // at least 2^1024: beyond the double range
  std::uint64_t bits = (static_cast<std::uint64_t>(scale + 1074) << 52) + kept;
  if (bits >= 0x7FF0000000000000ULL) bits = 0x7FF0000000000000ULL;  // beyond the double range
  if (a.negative != b.negative) bits |= 0x8000000000000000ULL;
  return std::bit_cast<double>(bits);
}

}  // namespace uplimit
