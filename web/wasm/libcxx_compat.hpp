// The C++20 library pieces that Debian's emscripten (its libc++ 13) lacks, supplied so that the
// library's sources compile for the page unchanged. Included ahead of every translation unit of
// the WebAssembly build (-include); each piece stands aside when the standard library has it.
#pragma once

#include <version>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {  // NOLINT(cert-dcl58-cpp): filling in what this standard library leaves out

#if !defined(__cpp_lib_bit_cast)
// The builtin itself refuses types of different sizes or that are not trivially copyable.
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_to_chars)
// from_chars for a double in decimal form ([-]digits[.digits][e[-]digits]), the only form the
// number reader hands it, through the C library's strtod, which rounds correctly (nearest, ties
// to even). Out of range, as in the standard: a value that rounds to an infinity, or a non-zero
// text that rounds to zero; a subnormal result is a value. As in the standard, a leading blank
// or '+' is not number text, and "0x..." is the number 0 followed by other text; inf and nan,
// which the standard function reads, are refused, as the reader never hands them over.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  const bool decimal = p != last && ((*p >= '0' && *p <= '9') || *p == '.');
  if (!decimal) return {first, errc::invalid_argument};
  if (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {  // strtod would read hex
    value = p == first ? 0.0 : -0.0;
    return {p + 1, errc{}};
  }
  const string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double v = strtod(text.c_str(), &end);
  const char* const ptr = first + (end - text.c_str());
  if (ptr == first) return {first, errc::invalid_argument};
  if (isinf(v) || (v == 0.0 && errno == ERANGE)) return {ptr, errc::result_out_of_range};
  value = v;
  return {ptr, errc{}};
}

// to_chars for a double, scientific with a precision: the C library's %.*e, which converts the
// exact binary value and rounds to nearest, ties to even, with the same form (d.ddde+XX, two
// exponent digits at least). The text stays in the "C" locale's form: the page sets no locale.
inline to_chars_result to_chars(char* first, char* last, double value, chars_format,
                                int precision) {
  char text[400];
  const int n = snprintf(text, sizeof text, "%.*e", precision, value);
  if (n < 0 || n >= static_cast<int>(sizeof text) || n > last - first)
    return {last, errc::value_too_large};
  memcpy(first, text, static_cast<size_t>(n));
  return {first + n, errc{}};
}

// to_chars for a double in its shortest form: the fewest significant digits that read back as
// the value (the first precision of %.*e that strtod returns to it), written in fixed or
// scientific form, whichever is shorter, fixed on a tie; a whole number's fixed form is its exact
// value, every digit.
inline to_chars_result to_chars(char* first, char* last, double value) {
  char sci[40];
  int n = 0;
  if (!isfinite(value)) {
    n = snprintf(sci, sizeof sci, "%s", isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
  } else {
    for (int precision = 0; precision <= 16; ++precision) {
      n = snprintf(sci, sizeof sci, "%.*e", precision, value);
      if (strtod(sci, nullptr) == value) break;
    }
    // Its digits and exponent, and the fixed form of the same digits.
    const char* e = strchr(sci, 'e');
    const int exponent = atoi(e + 1);
    string digits;
    for (const char* c = sci; c < e; ++c)
      if (*c >= '0' && *c <= '9') digits += *c;
    string fixed = value < 0.0 || signbit(value) ? "-" : "";
    const int count = static_cast<int>(digits.size());
    if (exponent < 0) {
      fixed += "0." + string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (exponent + 1 >= count) {
      // A whole number: fixed form writes its exact value, every digit (as %.0f does).
      char whole[320];
      snprintf(whole, sizeof whole, "%.0f", value);
      fixed = whole;
    } else {
      fixed += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
               digits.substr(static_cast<size_t>(exponent + 1));
    }
    if (static_cast<int>(fixed.size()) <= n) {
      n = static_cast<int>(fixed.size());
      memcpy(sci, fixed.c_str(), fixed.size());
    }
  }
  if (n > last - first) return {last, errc::value_too_large};
  memcpy(first, sci, static_cast<size_t>(n));
  return {first + n, errc{}};
}
#endif

}  // namespace std
