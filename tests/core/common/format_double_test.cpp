// The text of a double: the layout of each form at its edges, and the rounding to N digits
// against the C library's own exact conversion over seeded doubles of every magnitude.
#include "core/common/format_double.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace uplimit {
namespace {

std::string text_of(double x, int digits) {
  char text[kDoubleTextSize];
  const std::size_t length = format_double(x, digits, text);
  EXPECT_EQ(length, std::string(text).size());
  return text;
}

TEST(FormatDouble, LayoutAtTheEdgesOfEachForm) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    int digits;
    const char* text;
  } cases[] = {
      {117.5447327, 7, "117.5447"},  // trailing digits rounded away
      {0.0, 7, "0"},                 // zero and minus zero alike
      {-0.0, 7, "0"},
      {1.5, 7, "1.5"},  // trailing zeros and the point dropped
      {100.0, 7, "100"},
      {-2.0, 3, "-2"},
      {1e-4, 7, "0.0001"},  // fixed from 1e-4 ...
      {9.99999e-5, 7, "9.99999E-05"},
      {0.000099999996, 7, "0.0001"},  // ... decided on the rounded value
      {9999999.0, 7, "9999999"},      // ... below 1e7
      {9999999.7, 7, "1E+07"},        // rounds up into the exponent form
      {12345678.0, 7, "1.234568E+07"},
      {1e-5, 7, "1E-05"},  // two exponent digits at least
      {-1.25e300, 7, "-1.25E+300"},
      {5e-324, 7, "4.940656E-324"},  // the smallest subnormal, exactly
      {std::numeric_limits<double>::max(), 17, "1.7976931348623157E+308"},
      {2.5, 1, "2"},  // exact ties go to even
      {3.5, 1, "4"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {1234567.0, 1, "1000000"},
      {inf, 7, "inf"},
      {-inf, 7, "-inf"},
      {std::nan(""), 7, "nan"},
      {0.1 + 0.2, 0, "0.30000000000000004"},  // shortest: reads back
      {1e23, 0, "1e+23"},
      {-0.0, 0, "-0"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.x, c.digits), c.text) << c.x << " " << c.digits;
}

// Independent digits: glibc's printf converts the exact binary value on its own and rounds to
// nearest, ties to even; the form around them is laid out here from its exponent.
std::string by_printf(double x, int digits) {
  char sci[64];
  std::snprintf(sci, sizeof sci, "%.*e", digits - 1, std::fabs(x));
  const char* e = std::strchr(sci, 'e');
  const int exponent = std::atoi(e + 1);
  std::string mantissa;
  for (const char* c = sci; c < e; ++c)
    if (*c != '.') mantissa += *c;
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  std::string out = x < 0.0 ? "-" : "";
  if (exponent >= -4 && exponent < 7) {
    if (exponent < 0) return out + "0." + std::string(-exponent - 1, '0') + mantissa;
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    mantissa.resize(std::max(mantissa.size(), whole), '0');
    out += mantissa.substr(0, whole);
    if (mantissa.size() > whole) out += "." + mantissa.substr(whole);
    return out;
  }
  out += mantissa.substr(0, 1);
  if (mantissa.size() > 1) out += "." + mantissa.substr(1);
  char exp_text[16];
  std::snprintf(exp_text, sizeof exp_text, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exp_text;
}

TEST(FormatDouble, RoundingAgreesWithThePrintfDigitsOverSeededDoubles) {
  std::mt19937_64 random(20261213);
  for (int i = 0; i < 200000; ++i) {
    double x = 0.0;
    switch (i % 3) {
      case 0: x = std::bit_cast<double>(random()); break;  // any bit pattern
      case 1:                                              // short decimals: exact ties
        x = static_cast<double>(random() % 100000) / 8.0 * std::pow(2.0, int(random() % 20) - 10);
        break;
      default:  // near the fixed form's edges
        x = std::ldexp(1.0 + static_cast<double>(random() % 1024) / 1024.0,
                       int(random() % 80) - 40);
    }
    if (!std::isfinite(x) || x == 0.0) continue;
    const int digits = 1 + static_cast<int>(random() % kMostDigits);
    ASSERT_EQ(text_of(x, digits), by_printf(x, digits)) << std::hexfloat << x << " " << digits;
    // The shortest form reads back as the same double.
    const std::string shortest = text_of(x, 0);
    double back = 0.0;
    std::from_chars(shortest.data(), shortest.data() + shortest.size(), back);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(x)) << shortest;
  }
}

}  // namespace
}  // namespace uplimit
