// Repeat counts of a value list ("3*0.5", "16#A*0.5"): the text before the asterisk read as an
// integer. Pure: text in, {count, status} out.
#pragma once

#include <cstdint>
#include <string_view>

namespace uplimit {

struct RepeatCount {
  std::uint32_t count;  // valid when status == 0; always 1 or more
  int status;           // 0, or the F number that refuses the count
};

// Two forms: [sign] decimal digits, or [sign] base '#' digits, the base written in decimal
// (2 to 36; empty or 0 stands for 16) and the digits 0-9, A-Z in either case, each below the
// base. Failures, first match wins:
//   F6302 a second number sign;
//   F6101 a character that fits neither form (also a digit not below the base);
//   F6303 a base other than empty, 0 or 2 to 36;
//   F6100 a decimal count beyond the signed 32-bit range, or based digits beyond 2^32 - 1;
//   F6502 a count below 1: 0, an empty text, a sign alone, or any negative count.
[[nodiscard]] RepeatCount parse_repeat_count(std::string_view text);

}  // namespace uplimit
