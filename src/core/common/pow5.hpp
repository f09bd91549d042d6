// The powers of five of the exact decimal <-> binary conversions, computed once at compile
// time: the reader (number.cpp) scales a typed mantissa by 5^k, the value field (format_real.cpp)
// scales a Real's significand by 5^k, both in exact integer arithmetic.
#pragma once

#include <array>
#include <cstdint>

#include "core/common/uint128.hpp"

namespace uplimit::detail {

// 5^61 < 2^142 is the largest power needed (the value field scales the smallest subnormal,
// 2^-149, by 10^61 to reach 17 digits); it does not fit in 128 bits, hence the split into
// high * 2^64 + low (high < 2^78). 5^27 < 2^63 is the largest that fits in the low word alone.
inline constexpr int kMaxPow5 = 61;
inline constexpr int kMaxOneWordPow5 = 27;

struct Pow5 {
  u128 high;
  std::uint64_t low;
};

// 5^0 .. 5^61.
inline constexpr std::array<Pow5, kMaxPow5 + 1> kPow5 = [] {
  std::array<Pow5, kMaxPow5 + 1> t{};
  t[0] = {0, 1};
  for (int i = 1; i <= kMaxPow5; ++i) {
    const u128 low5 = product_128(t[i - 1].low, 5);
    t[i] = {t[i - 1].high * 5 + high_64(low5), static_cast<std::uint64_t>(low5)};
  }
  return t;
}();

}  // namespace uplimit::detail
