// Conversion of a typed value text to a Real.
//
// Pure: bytes in, {value, status} out. status is 0 on success, or the F number of the
// failure: 6102 (too large for double precision), 6103 (the text is not, as a whole, a
// number), 6104 (beyond the Real range), decided in that order.
#pragma once

#include <string_view>

namespace uplimit {

struct NumberResult {
  float value;  // valid when status == 0
  int status;
};

// The longest leading number of text, its exact decimal value rounded to double with ties
// toward zero, the range checks, then double to single with ties to even (sign of zero kept).
[[nodiscard]] NumberResult convert_number(std::string_view text);

// The decimal-to-double step alone: the longest leading number of text, its exact value
// rounded to double, ties toward zero. status is 0 (value valid), 6102 when that value is too
// large for double precision, else 6103 when the number is not the whole text (or there is
// none). No Real range check.
struct DecimalResult {
  double value;  // valid when status == 0
  int status;
};
[[nodiscard]] DecimalResult decimal_to_double(std::string_view number_text);

// The same result by the general path alone (the correctly rounded parse and the exact tie
// test), bypassing both short paths: the reference the short paths are tested against.
[[nodiscard]] DecimalResult decimal_to_double_general(std::string_view number_text);

// The largest magnitude a typed number may have as a double: the largest Real, 2^128 - 2^104,
// plus one double-precision unit at that magnitude, 2^75.
inline constexpr double kLargestTypedReal = 0x1.fffffe0000001p127;

}  // namespace uplimit
