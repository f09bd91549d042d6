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

// The decimal-to-double step alone: the exact value of the (whole) number text rounded to
// double, ties toward zero. ok is false when the value is too large for double precision.
struct DecimalResult {
  double value;
  bool ok;
};
[[nodiscard]] DecimalResult decimal_to_double(std::string_view number_text);

}  // namespace uplimit
