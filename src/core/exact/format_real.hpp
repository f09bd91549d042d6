// The 15-character value field of a Real in free-format output.
#pragma once

#include <array>
#include <string_view>

namespace uplimit {

// Aligned to 16 so that the field (15 characters and one byte of padding) is returned in two
// registers moved whole, not assembled byte by byte.
struct alignas(16) ValueField {
  std::array<char, 15> chars;
  [[nodiscard]] std::string_view view() const { return {chars.data(), chars.size()}; }
  operator std::string_view() const { return view(); }  // NOLINT: a field reads as its text
};

// Seven significant digits of the exact value (17 correctly rounded digits first, then the
// seventh rounded half up on the magnitude), fixed form for 1 <= |v| < 1e7, exponent form
// otherwise and for zero, right-aligned in 15 characters.
[[nodiscard]] ValueField format_real(float v);

}  // namespace uplimit
