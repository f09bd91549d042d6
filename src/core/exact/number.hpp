// Conversion of a typed value text to a Real.
//
// Pure: bytes in, {value, status} out. status is 0 on success, or the F number of the
// failure: 6102 (too large for double precision), 6103 (the text is not, as a whole, a
// number), 6104 (beyond the Real range), decided in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/exact/real.hpp"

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

// Whether a number text is a count: its exact decimal value a whole number from 0 to 2^63 - 1,
// however it is written (3.0, 1e3 and -0 are counts; 3.5, 3.0000000000000001, 1e19 and -1 are
// not, though the first two read as whole doubles). For a text that decimal_to_double reads.
enum class CountKind { count, negative, fraction, too_large };
struct CountResult {
  std::int64_t value;  // valid when kind == count
  CountKind kind;
};
[[nodiscard]] CountResult count_of(std::string_view number_text);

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

// Exponents saturate at this magnitude, so that no text of any length overflows a counter; the
// sum of two stays far inside int64 and still far outside any exponent a double can reach.
inline constexpr std::int64_t kExponentClamp = std::int64_t{1} << 60;

// ---- The syntax of a typed number, in this one place ----------------------------------------
//
//   number   = [sign] mantissa [exponent]
//   mantissa = digits [point [digits]] | point digits
//   exponent = (letter [sign] | sign) digits        letter: E e D d; sign: + -
//
// The scanners take the longest leading number of a text; an exponent counts only when a digit
// follows the letter and/or sign that opens it ("1e" is the number 1 followed by "e").
//
// Where a text ends, for the scanners: TextEnd at a given byte; AfterTextStop for a text that
// its owner has followed by a byte no number can contain (the console's record ends in a line
// feed), so that the scan needs no end test of its own.
struct TextEnd {
  const char* end;
  [[nodiscard]] bool reached(const char* p) const { return p == end; }
};
struct AfterTextStop {
  [[nodiscard]] static constexpr bool reached(const char* /*p*/) { return false; }
};

// The value of a decimal digit; above 9 for any other byte.
[[nodiscard]] constexpr unsigned digit_value(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
}

// A scanned sign and mantissa. Its value is value * 10^-fraction_digits when digits <= 19.
struct Mantissa {
  const char* begin = nullptr;         // the first digit or point, after the sign
  const char* point = nullptr;         // the point, or nullptr
  const char* end = nullptr;           // one past the mantissa
  std::uint64_t value = 0;             // the digits read as one integer, modulo 2^64
  std::ptrdiff_t digits = 0;           // digits, zeros included; 0: there is no number
  std::ptrdiff_t fraction_digits = 0;  // of them after the point
  bool negative = false;
};

// Written into the caller's Mantissa, field by field: a copy of the whole struct would go
// through memory and cost the usual typed number more than its scan.
template <class End>
[[gnu::always_inline]] inline void scan_mantissa(const char* p, End end, Mantissa& m) {
  if (!end.reached(p) && (*p == '+' || *p == '-')) {
    m.negative = *p == '-';
    ++p;
  }
  m.begin = p;
  std::uint64_t w = 0;  // wraps beyond 19 digits; callers use it up to 19
  unsigned digit = 0;
  while (!end.reached(p) && (digit = digit_value(*p)) <= 9) {
    w = w * 10 + digit;
    ++p;
  }
  m.digits = p - m.begin;
  if (!end.reached(p) && *p == '.') {
    m.point = p;
    const char* const fraction = ++p;
    while (!end.reached(p) && (digit = digit_value(*p)) <= 9) {
      w = w * 10 + digit;
      ++p;
    }
    m.fraction_digits = p - fraction;
    m.digits += m.fraction_digits;
  }
  m.value = w;
  m.end = p;
}

// The exponent that starts at p, if any: the exponent's value (saturated at kExponentClamp) and
// the byte after it; p itself and 0 when no exponent starts there.
struct Exponent {
  const char* end;
  std::int64_t value;
};

template <class End>
[[nodiscard, gnu::always_inline]] inline Exponent scan_exponent(const char* p, End end) {
  const char* q = p;
  bool opened = false;
  if (!end.reached(q) && (*q == 'E' || *q == 'e' || *q == 'D' || *q == 'd')) {
    ++q;
    opened = true;
  }
  bool negative = false;
  if (!end.reached(q) && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
    opened = true;
  }
  unsigned digit = 0;
  if (!opened || end.reached(q) || (digit = digit_value(*q)) > 9) return {p, 0};
  std::int64_t e = 0;
  do {
    e = e <= (kExponentClamp - 9) / 10 ? e * 10 + digit : kExponentClamp;
    ++q;
  } while (!end.reached(q) && (digit = digit_value(*q)) <= 9);
  return {q, negative ? -e : e};
}

// The longest leading number of a text, as the rounding paths take it.
struct NumberSyntax {
  Mantissa mantissa;
  std::int64_t exponent = 0;  // as written, saturated
  const char* end = nullptr;  // one past the number; nullptr when there is none
  [[nodiscard]] bool found() const { return mantissa.digits != 0; }
  // The power of ten of the mantissa's value read as an integer.
  [[nodiscard]] std::int64_t scale() const { return exponent - mantissa.fraction_digits; }
};

template <class End>
[[nodiscard, gnu::always_inline]] inline NumberSyntax scan_number(const char* p, End end) {
  NumberSyntax s;
  scan_mantissa(p, end, s.mantissa);
  if (s.found()) {
    const Exponent e = scan_exponent(s.mantissa.end, end);
    s.exponent = e.value;
    s.end = e.end;
  }
  return s;
}

// ---- The short exact path -------------------------------------------------------------------
//
// w * 10^scale rounded to double with ties toward zero, for the cases that need no wide
// arithmetic: w <= 2^53 and -22 <= scale <= 0. An integer of at most 53 bits is a double as it
// stands. Otherwise w and 10^-scale are both exact doubles (10^22 is the largest power of ten
// that is), and IEEE division rounds their exact quotient to nearest. That quotient is never a
// tie: a midpoint between two normal doubles (the quotients here are at least 10^-22) is
// K * 2^F with K odd and above 2^53; w / 10^-scale = K * 2^F would need the odd part of w to
// equal K * 5^-scale > 2^53, but w <= 2^53. So the division's own tie rule never comes into
// play, and its result is the value rounded with ties toward zero. false when the case does
// not fit; the wider paths of number.cpp then take the value.
[[nodiscard, gnu::always_inline]] inline bool round_short_exactly(std::uint64_t w,
                                                                  std::int64_t scale, double& out) {
  // One unsigned comparison for -22 <= scale <= 0.
  if (w > kExactLimit || static_cast<std::uint64_t>(-scale) > 22) return false;
  out = static_cast<double>(w);
  if (scale != 0) out = d_div_nonzero(out, kPow10[-scale]);  // 10^-scale > 0
  return true;
}

// The range check and the rounding to a Real of a converted double.
[[gnu::always_inline]] inline NumberResult store_typed_real(double v) {
  if (!(v <= kLargestTypedReal && v >= -kLargestTypedReal)) return {0.0F, 6104};
  // Within the bound the value rounds to at most the largest Real: store_real raises nothing.
  return {store_real(v), 0};
}

// convert_number for every text: the short exact path, then the wider paths of number.cpp.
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
// The usual typed number (a whole text of at most 19 digits that the short exact path takes)
// is read and rounded here, inline in the caller; everything else goes to the full conversion.
[[nodiscard, gnu::always_inline]] inline NumberResult convert_number(std::string_view text) {
  const char* const end = text.data() + text.size();
  const number_detail::NumberSyntax s =
      number_detail::scan_number(text.data(), number_detail::TextEnd{end});
  double v = 0.0;
  // digits - 1 < 19 read unsigned: a number of 1 to 19 digits (none is not a number).
  if (static_cast<std::size_t>(s.mantissa.digits - 1) >= 19 || s.end != end ||
      !number_detail::round_short_exactly(s.mantissa.value, s.scale(), v)) [[unlikely]] {
    return number_detail::convert_number_fully(text);
  }
  return number_detail::store_typed_real(s.mantissa.negative ? -v : v);
}

}  // namespace uplimit
