#include "core/common/format_double.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace uplimit {

namespace {

std::size_t finish(char (&text)[kDoubleTextSize], const char* end) {
  const auto length = static_cast<std::size_t>(end - text);
  text[length] = '\0';
  return length;
}

std::size_t special(double x, char (&text)[kDoubleTextSize]) {
  const std::string_view word = std::isnan(x) ? "nan" : x == 0.0 ? "0" : x < 0.0 ? "-inf" : "inf";
  std::memcpy(text, word.data(), word.size());
  return finish(text, text + word.size());
}

}  // namespace

std::size_t format_double(double x, int digits, char (&text)[kDoubleTextSize]) {
  assert(digits >= 0 && digits <= kMostDigits);
  if (digits == 0) {
    const std::to_chars_result r = std::to_chars(text, text + kDoubleTextSize - 1, x);
    return finish(text, r.ptr);
  }
  if (!std::isfinite(x) || x == 0.0) return special(x, text);
  // The rounding: d.ddd...e±X with digits - 1 decimals, exact and ties to even. Its exponent
  // (of the rounded value, so that the form follows the rounding) chooses the notation.
  char sci[kDoubleTextSize];
  const std::to_chars_result r =
      std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific, digits - 1);
  const char* e =
      static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(r.ptr - sci)));
  // The exponent: a sign and two or three digits.
  int exponent = 0;
  for (const char* p = e + 2; p < r.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (e[1] == '-') exponent = -exponent;
  // The significant digits without the point, their trailing zeros dropped (at least one kept).
  char significand[kMostDigits + 1] = {'0'};
  std::size_t count = 0;
  for (const char* p = sci; p < e; ++p)
    if (*p != '.') significand[count++] = *p;
  while (count > 1 && significand[count - 1] == '0') --count;

  char* out = text;
  if (x < 0.0) *out++ = '-';
  if (exponent >= -4 && exponent < 7) {
    if (exponent < 0) {
      // 0.000ddd
      *out++ = '0';
      *out++ = '.';
      for (int i = -1; i > exponent; --i) *out++ = '0';
      std::memcpy(out, significand, count);
      out += count;
    } else {
      // ddd.ddd, or ddd000 where the digits end before the point
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      for (std::size_t i = 0; i < whole; ++i) *out++ = i < count ? significand[i] : '0';
      if (count > whole) {
        *out++ = '.';
        std::memcpy(out, significand + whole, count - whole);
        out += count - whole;
      }
    }
    return finish(text, out);
  }
  *out++ = significand[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, significand + 1, count - 1);
    out += count - 1;
  }
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  // Two digits at least, three at most (the largest is 308). Written by hand: the library's
  // integer conversion would export its digit table from the shared library.
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return finish(text, out);
}

}  // namespace uplimit
