// Two C++20 library pieces that Debian's emscripten (its libc++ 13) lacks, supplied so that the
// library's sources compile for the page unchanged. Included ahead of every translation unit of
// the WebAssembly build (-include); each piece stands aside when the standard library has it.
#pragma once

#include <version>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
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
#endif

}  // namespace std
