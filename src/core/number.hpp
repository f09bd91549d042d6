// Conversion of a typed value text to a Real.
//
// Pure: bytes in, {value, status} out. status is 0 on success, or the F number of the
// failure: 6102 (too large for double precision), 6103 (the text is not, as a whole, a
// number), 6104 (beyond the Real range), decided in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/real.hpp"

namespace uplimit {

struct NumberResult {
  float value;  // valid when status == 0
  int status;
};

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

namespace number_detail {

inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;

// The common form of a typed number: [sign] digits [point digits] [exponent], making up the
// whole text, with at most 19 mantissa digits and at most 4 exponent digits. Its value is
// mantissa * 10^scale exactly.
struct CommonForm {
  std::uint64_t mantissa = 0;
  std::int64_t scale = 0;
  bool negative = false;
};

// Reads the common form in one pass; false for any other text (no number, a longer mantissa
// or exponent, text after the number), which then goes to the full scan.
[[gnu::always_inline]] inline bool read_common_form(std::string_view t, CommonForm& f) {
  const char* p = t.data();
  const char* const end = p + t.size();
  if (p == end) return false;
  if (*p == '+' || *p == '-') {
    f.negative = *p == '-';
    ++p;
  }
  const char* const mantissa = p;
  const char* point = nullptr;
  std::uint64_t w = 0;  // wraps beyond 19 digits, which are refused below
  unsigned digit = 0;
  for (; p != end; ++p) {
    digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit <= 9) {
      w = w * 10 + digit;
      continue;
    }
    if (*p != '.' || point != nullptr) break;
    point = p;
  }
  const std::int64_t digits = (p - mantissa) - (point != nullptr ? 1 : 0);
  if (digits == 0 || digits > 19) return false;
  f.mantissa = w;
  f.scale = point != nullptr ? point + 1 - p : 0;
  if (p == end) return true;
  const char c = *p;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    ++p;
  } else if (c != '+' && c != '-') {
    return false;
  }
  bool exponent_negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    exponent_negative = *p == '-';
    ++p;
  }
  const char* const exponent_digits = p;
  std::int64_t exponent = 0;
  while (p != end && p - exponent_digits < 4 &&
         (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
    exponent = exponent * 10 + digit;
    ++p;
  }
  if (p == exponent_digits || p != end) return false;
  f.scale += exponent_negative ? -exponent : exponent;
  return true;
}

// The two roundings of a common form that need no wide arithmetic, with ties toward zero:
// an integer of at most 53 bits is a double as it stands; for -22 <= scale < 0 and
// mantissa <= 2^53, both mantissa and 10^-scale are exact doubles and the division rounds
// their exact quotient to nearest, which is never a tie (see number.cpp, path 2), so its tie
// rule never applies. false when neither fits.
[[gnu::always_inline]] inline bool round_common_form_quickly(const CommonForm& f, double& out) {
  if (f.mantissa > kExactLimit) return false;
  if (f.scale < 0 && f.scale >= -22) {
    out = d_div(static_cast<double>(f.mantissa), kPow10[-f.scale]);
  } else if (f.scale == 0) {
    out = static_cast<double>(f.mantissa);
  } else {
    return false;
  }
  if (f.negative) out = -out;
  return true;
}

// The range check and the rounding to a Real of a converted double.
[[gnu::always_inline]] inline NumberResult store_typed_real(double v) {
  if (!(v <= kLargestTypedReal && v >= -kLargestTypedReal)) return {0.0F, 6104};
  // Within the bound the value rounds to at most the largest Real: store_real raises nothing.
  return {store_real(v), 0};
}

// The usual typed number, already split by the reader's sweep: a plain decimal of at most 19
// digits without exponent, given as its digits read as an integer and the count of them after
// the point. The same two roundings as round_common_form_quickly with ties toward zero: an
// integer of at most 53 bits is a double as it stands, and w / 10^k for w <= 2^53 and k <= 22
// is the exact quotient rounded once, never a tie (number.cpp, path 2). Below 2^53 the value
// lies far inside the Real range, so no range check is needed. false when neither rounding
// applies; the text then goes to convert_number.
[[gnu::always_inline]] inline bool convert_short_decimal(std::uint64_t digits,
                                                         std::ptrdiff_t fraction_digits,
                                                         bool negative, Real& out) {
  if (digits > kExactLimit || fraction_digits > 22) return false;
  double v = static_cast<double>(digits);
  if (fraction_digits != 0) v = d_div_nonzero(v, kPow10[fraction_digits]);  // 10^k > 0
  out = store_real_in_range(negative ? -v : v);                             // |v| <= 2^53
  return true;
}

// convert_number for every text: the common form with the rest of the short paths, the full
// scan and the general path.
[[nodiscard]] NumberResult convert_number_fully(std::string_view text);

}  // namespace number_detail

// A typed value's text without the blanks and tabs around it (they separate it from its
// neighbours in typed input); empty when there is nothing else.
[[nodiscard]] inline std::string_view trim_value_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The longest leading number of text, its exact decimal value rounded to double with ties
// toward zero, the range checks, then double to single with ties to even (sign of zero kept).
// The usual typed number is read and rounded here, inline in the caller; everything else goes
// to the full conversion.
[[nodiscard, gnu::always_inline]] inline NumberResult convert_number(std::string_view text) {
  number_detail::CommonForm f;
  double v = 0.0;
  if (!number_detail::read_common_form(text, f) || !number_detail::round_common_form_quickly(f, v))
      [[unlikely]] {
    return number_detail::convert_number_fully(text);
  }
  return number_detail::store_typed_real(v);
}

}  // namespace uplimit
