// A 128-bit unsigned integer for the exact products of the rounding code: the compiler's own
// type where it has one, else a pair of 64-bit words with the few operations that code uses.
#pragma once

#include <bit>
#include <cstdint>

namespace uplimit::detail {

// Unsigned arithmetic modulo 2^128 on two 64-bit words. Shift counts are taken from 0 to 127.
class PortableU128 {
 public:
  constexpr PortableU128() = default;
  // Implicit, as the conversion of a 64-bit value to the built-in type is.
  constexpr PortableU128(std::uint64_t v) : lo_(v) {}  // NOLINT(google-explicit-constructor)
  constexpr PortableU128(std::uint64_t hi, std::uint64_t lo) : hi_(hi), lo_(lo) {}

  explicit constexpr operator std::uint64_t() const { return lo_; }
  [[nodiscard]] constexpr std::uint64_t high() const { return hi_; }
  [[nodiscard]] constexpr std::uint64_t low() const { return lo_; }

  // The full product of two 64-bit values from four products of 32-bit halves.
  [[nodiscard]] static constexpr PortableU128 product(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFU;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFU;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0;
    const std::uint64_t p01 = a0 * b1;
    const std::uint64_t p10 = a1 * b0;
    const std::uint64_t p11 = a1 * b1;
    // The middle column: at most three 32-bit values, no overflow of 64 bits.
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFU) + (p10 & 0xFFFFFFFFU);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFU)};
  }

  friend constexpr PortableU128 operator*(PortableU128 a, PortableU128 b) {
    PortableU128 r = product(a.lo_, b.lo_);
    r.hi_ += a.hi_ * b.lo_ + a.lo_ * b.hi_;
    return r;
  }
  friend constexpr PortableU128 operator+(PortableU128 a, PortableU128 b) {
    const std::uint64_t lo = a.lo_ + b.lo_;
    return {a.hi_ + b.hi_ + (lo < a.lo_ ? 1 : 0), lo};
  }
  friend constexpr PortableU128 operator-(PortableU128 a, PortableU128 b) {
    return {a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0), a.lo_ - b.lo_};
  }
  friend constexpr PortableU128 operator&(PortableU128 a, PortableU128 b) {
    return {a.hi_ & b.hi_, a.lo_ & b.lo_};
  }
  friend constexpr PortableU128 operator|(PortableU128 a, PortableU128 b) {
    return {a.hi_ | b.hi_, a.lo_ | b.lo_};
  }
  friend constexpr PortableU128 operator<<(PortableU128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {a.lo_ << (n - 64), 0};
    return {(a.hi_ << n) | (a.lo_ >> (64 - n)), a.lo_ << n};
  }
  friend constexpr PortableU128 operator>>(PortableU128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {0, a.hi_ >> (n - 64)};
    return {a.hi_ >> n, (a.lo_ >> n) | (a.hi_ << (64 - n))};
  }
  friend constexpr bool operator==(PortableU128 a, PortableU128 b) = default;
  friend constexpr bool operator<(PortableU128 a, PortableU128 b) {
    return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_;
  }
  friend constexpr bool operator>(PortableU128 a, PortableU128 b) { return b < a; }
  friend constexpr bool operator<=(PortableU128 a, PortableU128 b) { return !(b < a); }
  friend constexpr bool operator>=(PortableU128 a, PortableU128 b) { return !(a < b); }

  // The quotient and remainder of this / d, for a quotient below 2^64 (high word below d):
  // restoring division, one quotient bit per step.
  [[nodiscard]] constexpr std::uint64_t divide(std::uint64_t d, std::uint64_t& remainder) const {
    std::uint64_t r = hi_;
    std::uint64_t rest = lo_;
    std::uint64_t q = 0;
    for (int i = 0; i < 64; ++i) {
      const bool carry = (r >> 63) != 0;
      r = (r << 1) | (rest >> 63);
      rest <<= 1;
      q <<= 1;
      if (carry || r >= d) {
        r -= d;
        q |= 1;
      }
    }
    remainder = r;
    return q;
  }

 private:
  std::uint64_t hi_ = 0;
  std::uint64_t lo_ = 0;
};

// The build with a plain double wide type also takes the portable words, so that the one
// x86-64 machine tests both.
// product_128, high_64 and divide_64 (n / d with its remainder, for a quotient below 2^64) are
// written once for either representation.
#if defined(__SIZEOF_INT128__) && !defined(UPLIMIT_WIDE_DOUBLE)
#define UPLIMIT_NATIVE_U128 1
__extension__ using u128 = unsigned __int128;
[[nodiscard]] constexpr u128 product_128(std::uint64_t a, std::uint64_t b) {
  return static_cast<u128>(a) * b;
}
[[nodiscard]] constexpr std::uint64_t high_64(u128 v) {
  return static_cast<std::uint64_t>(v >> 64);
}
[[nodiscard]] constexpr std::uint64_t divide_64(u128 n, std::uint64_t d, std::uint64_t& remainder) {
  remainder = static_cast<std::uint64_t>(n % d);
  return static_cast<std::uint64_t>(n / d);
}
#else
using u128 = PortableU128;
[[nodiscard]] constexpr u128 product_128(std::uint64_t a, std::uint64_t b) {
  return PortableU128::product(a, b);
}
[[nodiscard]] constexpr std::uint64_t high_64(u128 v) { return v.high(); }
[[nodiscard]] constexpr std::uint64_t divide_64(u128 n, std::uint64_t d, std::uint64_t& remainder) {
  return n.divide(d, remainder);
}
#endif

// The number of bits of v without its leading zeros (0 for 0), for either representation.
[[nodiscard]] constexpr int bit_width_128(u128 v) {
  const std::uint64_t high = high_64(v);
  return high != 0 ? 128 - std::countl_zero(high)
                   : static_cast<int>(std::bit_width(static_cast<std::uint64_t>(v)));
}

}  // namespace uplimit::detail
