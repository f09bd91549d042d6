// Typed number to Real: the exact decimal-to-double rounding with ties toward zero, the range
// checks and their order, the number syntax, and the final rounding to single.
//
// Expectations come from literal bit patterns, from the public conversion cases and from an
// exact oracle of this file's own (Oracle below: big-integer comparisons of the decimal with
// the midpoints between doubles; it shares no code with the converter).
#include "core/exact/number.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace uplimit {
namespace {

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint32_t bits_of(float v) { return std::bit_cast<std::uint32_t>(v); }
double double_of(std::uint64_t b) { return std::bit_cast<double>(b); }

// ---------------------------------------------------------------------------------------------
// Oracle: a plain vector big integer and exact comparisons.

struct Big {
  std::vector<std::uint32_t> limb;  // little endian, no leading zero limbs

  static Big of(std::uint64_t v) {
    Big b;
    while (v != 0) {
      b.limb.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
    return b;
  }
  void mul_add(std::uint32_t m, std::uint32_t a) {
    std::uint64_t carry = a;
    for (auto& l : limb) {
      const std::uint64_t p = std::uint64_t{l} * m + carry;
      l = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) limb.push_back(static_cast<std::uint32_t>(carry));
    trim();
  }
  void mul_pow(std::uint32_t base, std::int64_t k) {
    // base^j for the largest j that fits 32 bits, then the rest one at a time
    std::uint32_t step = base;
    int per = 1;
    while (std::uint64_t{step} * base <= 0xFFFFFFFFu) {
      step *= base;
      ++per;
    }
    for (; k >= per; k -= per) mul_add(step, 0);
    for (; k > 0; --k) mul_add(base, 0);
  }
  void shl(std::int64_t bits) {
    if (limb.empty()) return;
    limb.insert(limb.begin(), static_cast<std::size_t>(bits / 32), 0u);
    const int r = static_cast<int>(bits % 32);
    if (r == 0) return;
    std::uint32_t carry = 0;
    for (auto& l : limb) {
      const std::uint32_t next = l >> (32 - r);
      l = (l << r) | carry;
      carry = next;
    }
    if (carry != 0) limb.push_back(carry);
  }
  std::uint32_t div_small(std::uint32_t d) {
    std::uint64_t rem = 0;
    for (std::size_t i = limb.size(); i-- > 0;) {
      const std::uint64_t cur = (rem << 32) | limb[i];
      limb[i] = static_cast<std::uint32_t>(cur / d);
      rem = cur % d;
    }
    trim();
    return static_cast<std::uint32_t>(rem);
  }
  std::string decimal() const {
    if (limb.empty()) return "0";
    Big t = *this;
    std::string out;
    while (!t.limb.empty()) {
      std::uint32_t chunk = t.div_small(1000000000);
      for (int i = 0; i < 9; ++i) {
        out.push_back(static_cast<char>('0' + chunk % 10));
        chunk /= 10;
      }
    }
    while (out.size() > 1 && out.back() == '0') out.pop_back();
    std::reverse(out.begin(), out.end());
    return out;
  }
  void trim() {
    while (!limb.empty() && limb.back() == 0) limb.pop_back();
  }
};

int compare(const Big& a, const Big& b) {
  if (a.limb.size() != b.limb.size()) return a.limb.size() < b.limb.size() ? -1 : 1;
  for (std::size_t i = a.limb.size(); i-- > 0;) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

// A decimal magnitude: digits (no leading zeros; empty for zero) times 10^exp.
struct Dec {
  bool negative = false;
  std::string digits;
  std::int64_t exp = 0;
};

// K * 2^F, a double or the midpoint of two.
struct Dyadic {
  std::uint64_t k;
  std::int64_t f;
};

// Sign of (d - m), exactly.
int compare(const Dec& d, const Dyadic& m) {
  Big lhs;
  for (char c : d.digits) lhs.mul_add(10, static_cast<std::uint32_t>(c - '0'));
  Big rhs = Big::of(m.k);
  if (d.exp > 0) lhs.mul_pow(10, d.exp);
  if (d.exp < 0) rhs.mul_pow(10, -d.exp);
  if (m.f > 0) rhs.shl(m.f);
  if (m.f < 0) lhs.shl(-m.f);
  return compare(lhs, rhs);
}

// A nonnegative double (or 2^1024 for infinity) as K * 2^F.
Dyadic dyadic_of(double v) {
  if (std::isinf(v)) return {1, 1024};
  const std::uint64_t b = bits_of(v);
  const std::uint64_t field = b >> 52;
  const std::uint64_t frac = b & ((std::uint64_t{1} << 52) - 1);
  if (field == 0) return {frac, -1074};
  return {frac | (std::uint64_t{1} << 52), static_cast<std::int64_t>(field) - 1075};
}

// (a + b) / 2 for doubles a < b (b may be infinity, standing for 2^1024).
Dyadic midpoint(double a, double b) {
  Dyadic x = dyadic_of(a);
  Dyadic y = dyadic_of(b);
  const std::int64_t f = std::min(x.f, y.f);
  return {(x.k << (x.f - f)) + (y.k << (y.f - f)), f - 1};
}

double next_up(double v) { return std::nextafter(v, INFINITY); }
double next_down(double v) { return std::nextafter(v, 0.0); }

// The test's own reading of the number syntax. ok is false when text is not, as a whole, a
// number in it.
struct Parsed {
  bool ok = false;
  Dec dec;
};
Parsed parse(const std::string& t) {
  Parsed p;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) p.dec.negative = t[i++] == '-';
  std::string all;  // mantissa digits
  std::int64_t after_point = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(t[i]))) {
      all.push_back(t[i]);
      if (point) ++after_point;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (all.empty()) return p;
  std::int64_t e = 0;
  if (i < t.size()) {
    if (std::string("eEdD").find(t[i]) != std::string::npos)
      ++i;
    else if (t[i] != '+' && t[i] != '-')
      return p;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return p;
    for (; i < t.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return p;
      if (e < 1000000000000) e = e * 10 + (t[i] - '0');
    }
    if (neg) e = -e;
  }
  const std::size_t nz = all.find_first_not_of('0');
  if (nz != std::string::npos) {
    std::string digits = all.substr(nz);
    e -= after_point;
    while (digits.back() == '0') {
      digits.pop_back();
      ++e;
    }
    p.dec.digits = digits;
    p.dec.exp = e;
  }
  p.ok = true;
  return p;
}

// The exact value of d rounded to double with ties toward zero, or overflow. strtod supplies
// a first guess only; the exact comparisons decide.
struct Exact {
  double value;  // magnitude
  bool overflow;
};
Exact oracle(const Dec& d) {
  if (d.digits.empty()) return {0.0, false};
  const std::int64_t lead = d.exp + static_cast<std::int64_t>(d.digits.size()) - 1;
  if (lead > 400) return {0.0, true};
  if (lead < -400) return {0.0, false};
  const std::int64_t cut =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(d.digits.size()) - 30);
  const std::string guess_text = d.digits.substr(0, 30) + "e" + std::to_string(d.exp + cut);
  double g = std::strtod(guess_text.c_str(), nullptr);
  if (std::isinf(g)) g = DBL_MAX;
  for (;;) {
    const double up = g == DBL_MAX ? INFINITY : next_up(g);
    if (compare(d, midpoint(g, up)) > 0) {  // above the upper midpoint (a tie stays at g)
      if (g == DBL_MAX) return {0.0, true};
      g = up;
      continue;
    }
    if (g > 0.0 && compare(d, midpoint(next_down(g), g)) <= 0) {  // at or below the lower one
      g = next_down(g);
      continue;
    }
    return {g, false};
  }
}

// Decimal text of K * 2^F with a point ("0.000123", "1500", "1.25").
std::string exact_text(Dyadic m) {
  Big b = Big::of(m.k);
  if (m.f >= 0) {
    b.shl(m.f);
    return b.decimal();
  }
  b.mul_pow(5, -m.f);
  std::string s = b.decimal();
  const std::size_t places = static_cast<std::size_t>(-m.f);
  if (s.size() <= places) s.insert(0, places - s.size() + 1, '0');
  s.insert(s.size() - places, ".");
  return s;
}

// What convert_number must give for a double (magnitude with sign) under the Real range.
void expect_real(std::string_view text, double d) {
  const NumberResult r = convert_number(text);
  if (std::fabs(d) > kLargestTypedReal) {
    EXPECT_EQ(r.status, 6104) << text;
  } else {
    ASSERT_EQ(r.status, 0) << text;
    EXPECT_EQ(bits_of(r.value), bits_of(static_cast<float>(d))) << text;
  }
}

// ---------------------------------------------------------------------------------------------

struct Case {
  const char* text;
  std::uint32_t real_bits;
  int status;
};

TEST(NumberSyntax, FormsOfTheNumberConvert) {
  const Case cases[] = {
      {"0.9", 0x3F666666, 0},
      {"0.1", 0x3DCCCCCD, 0},
      {"1.5+3", 0x44BB8000, 0},
      {"2-1", 0x3E4CCCCD, 0},
      {"1d-2", 0x3C23D70A, 0},
      {".5", 0x3F000000, 0},
      {"5.", 0x40A00000, 0},
      {"-0", 0x80000000, 0},
      {"1E0", 0x3F800000, 0},
      {"+1", 0x3F800000, 0},
      {"2D+02", 0x43480000, 0},
      {"1e5", 0x47C35000, 0},
      {"1.5E-3", 0x3AC49BA6, 0},
      {"0.95", 0x3F733333, 0},
      {"-5.4203954", 0xC0AD73E1, 0},
      {"007.50e0001", 0x42960000, 0},
      {"5.d3", 0x459C4000, 0},
      {"-.0", 0x80000000, 0},
      {"0e99999", 0x00000000, 0},
      {"-0.000e-99999999999999999999", 0x80000000, 0},
      {"1e-50", 0x00000000, 0},
      {"-1e-50", 0x80000000, 0},
      {"1e-99999999999", 0x00000000, 0},
      {"-1e-99999999999", 0x80000000, 0},
  };
  for (const Case& c : cases) {
    const NumberResult r = convert_number(c.text);
    EXPECT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(bits_of(r.value), c.real_bits) << c.text << " gave " << std::hex << bits_of(r.value);
  }
}

TEST(NumberSyntax, TextThatIsNotWhollyANumberIsRefused) {
  const char* texts[] = {"",      "abc",  "T",    "1.2x",  "1.5e", "+",   ".",  "-",    "+.",
                         "1.5e+", "1.5+", "1..2", "1e5e5", "e5",   ".e5", "1 ", "0x10", "1,5",
                         "--1",   "+-1",  "1.5d", "inf",   "nan",  "1e-", "1-", "1E+-3"};
  for (const char* t : texts) EXPECT_EQ(convert_number(t).status, 6103) << '"' << t << '"';
}

// Too large for double is decided on the leading number, before the rest of the text counts;
// the Real range comes last.
TEST(NumberRange, FailuresComeInTheirOrder) {
  const Case cases[] = {
      {"1e309", 0, 6102},
      {"-1e309", 0, 6102},
      {"1e999x", 0, 6102},
      {"1e99999999999", 0, 6102},
      {"1.8e308", 0, 6102},
      {"1e39x", 0, 6103},
      {"3.4028235e38", 0, 6104},
      {"3.40282347e38", 0, 6104},
      {"1e39", 0, 6104},
      {"-1e39", 0, 6104},
      {"1.7976931348623157e308", 0, 6104},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_number(c.text).status, c.status) << c.text;
}

TEST(NumberRange, LargestRealAndOneDoubleUnitBeyondItPass) {
  const Case cases[] = {
      {"3.4028234e38", 0x7F7FFFFF, 0},
      {"3.4028234663852886e38", 0x7F7FFFFF, 0},
      {"3.402823466385289e38", 0x7F7FFFFF, 0},  // the double 2^128 - 2^104 + 2^75
      {"-3.402823466385289e38", 0xFF7FFFFF, 0},
      // 2^128 - 2^104 + 2^75, exactly
      {"340282346638528897590636046441678635008", 0x7F7FFFFF, 0},
      // halfway between that and the next double: toward zero, so it passes
      {"340282346638528916480101977920259489792", 0x7F7FFFFF, 0},
      {"-340282346638528916480101977920259489792", 0xFF7FFFFF, 0},
      // just above that tie, and the next double itself
      {"340282346638528916480101977920259489792.000000000000000000000001", 0, 6104},
      {"340282346638528935369567909398840344576", 0, 6104},
  };
  for (const Case& c : cases) {
    const NumberResult r = convert_number(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(bits_of(r.value), c.real_bits) << c.text;
    }
  }
}

TEST(NumberRange, SubnormalRealsAndUnderflow) {
  const Case cases[] = {
      {"1e-40", 0x000116C2, 0},          {"-1e-40", 0x800116C2, 0},
      {"1.4e-45", 0x00000001, 0},        {"7.1e-46", 0x00000001, 0},
      {"7e-46", 0x00000000, 0},          {"1.1754942e-38", 0x007FFFFF, 0},
      {"1.17549435e-38", 0x00800000, 0}, {"-2.4703282292062328e-324", 0x80000000, 0},
  };
  for (const Case& c : cases) {
    const NumberResult r = convert_number(c.text);
    ASSERT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(bits_of(r.value), c.real_bits) << c.text;
  }
}

// Exact decimal ties between two doubles, where ties to even would take the other neighbour.
struct TieCase {
  const char* text;
  std::uint64_t double_bits;  // the neighbour toward zero
};

TEST(DecimalToDouble, ExactTiesGoTowardZero) {
  const TieCase cases[] = {
      {"9007199254740995", 0x4340000000000001},  // 2^53 + 3
      {"4503599627370497.5", 0x4330000000000001},
      {"-4503599627370497.5", 0xC330000000000001},
      {"1.00000000000000033306690738754696212708950042724609375", 0x3FF0000000000001},
      {"7e22", 0x44ADA56A4B0835BF},
      {"19e21", 0x449017F7DF96BE17},
      {"1801439850948199e1", 0x4350000000000001},
      {"72057594037931e3", 0x43700000000000BF},
      {"922337207e10", 0x43E0000000F6F37F},
      {"-7e+22", 0xC4ADA56A4B0835BF},
      // 2^1024 - 2^970: between the largest double and overflow
      {"17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901"
       "79775872070963302864166928879109465555478519404026306574886715058206819089020007083836762"
       "73854845817711531764475730270069855571366959622842914819860834936475292719074168444365510"
       "704342711559699508093042880177904174497792",
       0x7FEFFFFFFFFFFFFF},
  };
  for (const TieCase& c : cases) {
    const DecimalResult r = decimal_to_double(c.text);
    ASSERT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(bits_of(r.value), c.double_bits)
        << c.text << " gave " << std::hex << bits_of(r.value);
  }
  // One digit beyond the overflow tie is too large.
  EXPECT_EQ(decimal_to_double(std::string(cases[10].text) + ".5").status, 6102);
  EXPECT_EQ(convert_number(std::string(cases[10].text) + "1").status, 6102);
}

// A decimal half a double unit below a single-precision midpoint is itself a double tie: ties
// toward zero keep it below, so the Real rounds down, where ties to even would land on the
// midpoint and round to the even Real above.
TEST(DecimalToDouble, TieBelowARealMidpointRoundsTheRealDown) {
  // 1 + 3 * 2^-24 - 2^-53
  const char* text = "1.00000017881393421514957253748434595763683319091796875";
  EXPECT_EQ(bits_of(decimal_to_double(text).value), 0x3FF000002FFFFFFFu);
  EXPECT_EQ(bits_of(convert_number(text).value), 0x3F800001u);
  // the same built near 0.1 and near the largest Real
  // 0.1f and the Real below the largest have odd significands: ties to even go up from them.
  for (const double real_mid : {double(0.1f) + std::ldexp(1.0, -28),
                                double(std::bit_cast<float>(0x7F7FFFFDu)) + std::ldexp(1.0, 103)}) {
    const float lo = static_cast<float>(next_down(real_mid));
    ASSERT_NE(static_cast<float>(real_mid), lo);  // ties to even would go up
    const Dyadic tie = midpoint(next_down(real_mid), real_mid);
    const std::string t = exact_text(tie);
    EXPECT_EQ(bits_of(decimal_to_double(t).value), bits_of(next_down(real_mid))) << t;
    EXPECT_EQ(bits_of(convert_number(t).value), bits_of(lo)) << t;
    EXPECT_EQ(bits_of(convert_number("-" + t).value), bits_of(-lo)) << t;
  }
}

TEST(DecimalToDouble, SubnormalDoubleTies) {
  // 3 * 2^-1075: between 2^-1074 (odd) and 2^-1073 (even)
  const std::string three = exact_text({3, -1075});
  EXPECT_EQ(bits_of(decimal_to_double(three).value), 1u);
  // 2^-1075 exactly: half the least subnormal goes to zero
  EXPECT_EQ(bits_of(decimal_to_double(exact_text({1, -1075})).value), 0u);
  EXPECT_EQ(bits_of(decimal_to_double("-" + exact_text({1, -1075})).value), bits_of(-0.0));
  EXPECT_EQ(bits_of(decimal_to_double(exact_text({1, -1075}) + "1").value), 1u);
}

// Texts of 10,000 digits, with and without a point, around a tie whose last digit is far
// down: only digits beyond the 750th decide.
TEST(DecimalToDouble, VeryLongTextsAreExact) {
  // K = 2^53 + 3 at 2^-1053: the midpoint between (2^52 + 1) and (2^52 + 2) times 2^-1052;
  // ties to even would take the upper one.
  const Dyadic tie{(std::uint64_t{1} << 53) + 3, -1053};
  const double below = std::ldexp(double((std::uint64_t{1} << 52) + 1), -1052);
  const double above = next_up(below);
  const std::string t = exact_text(tie);  // "0.000...000" then about 750 significant digits
  const std::size_t first = t.find_first_not_of("0.");
  ASSERT_GT(t.size() - first, 740u);
  const std::size_t length = 10000;
  auto pad = [&](std::string s) {
    s.resize(length, '0');
    return s;
  };
  EXPECT_EQ(decimal_to_double(pad(t)).value, below);
  // a 1 at significant digit 769, 800, 801, 802 or the very last: above the tie
  for (const std::size_t at : {769u, 800u, 801u, 802u, 9000u}) {
    std::string s = pad(t);
    const std::size_t pos = at < 9000 ? first + at - 1 : length - 1;
    ASSERT_EQ(s[pos], '0');
    s[pos] = '1';
    EXPECT_EQ(decimal_to_double(s).value, above) << "digit " << at;
  }
  // just below the tie: the last digit of the tie lowered by one, then nines to the end
  {
    std::string s = t;
    std::size_t i = s.size() - 1;
    while (s[i] == '0') s[i--] = '9';
    --s[i];
    s.resize(length, '9');
    EXPECT_EQ(decimal_to_double(s).value, below);
  }
  // without a point: leading zeros, then the tie's digits padded with zeros, then an exponent
  {
    const std::string digits = t.substr(first);
    std::string s(length - digits.size() - 1000, '0');
    s += digits;
    s.append(1000, '0');
    const std::int64_t scale = -static_cast<std::int64_t>(t.size() - t.find('.') - 1) - 1000;
    EXPECT_EQ(decimal_to_double(s + "e" + std::to_string(scale)).value, below);
    EXPECT_EQ(decimal_to_double("-" + s + "E" + std::to_string(scale)).value, -below);
    s[s.size() - 1] = '3';
    EXPECT_EQ(decimal_to_double(s + "d" + std::to_string(scale)).value, above);
  }
  // an integer of 10,000 digits overflows; 10,000 zeros are zero; a long text with junk after
  EXPECT_EQ(convert_number(std::string(length, '9')).status, 6102);
  EXPECT_EQ(bits_of(convert_number("-" + std::string(length, '0')).value), 0x80000000u);
  EXPECT_EQ(convert_number(pad("0.9") + "x").status, 6103);
  EXPECT_EQ(bits_of(convert_number(pad("0.9")).value), 0x3F666666u);
  EXPECT_EQ(bits_of(convert_number(pad("0.") + "1e9998").value), bits_of(0.1f));
  EXPECT_EQ(bits_of(convert_number(std::string(length, '0') + "1.5").value), bits_of(1.5f));
}

// Exponents of thousands of digits and points far from the digits saturate without harm.
TEST(DecimalToDouble, HugeExponentsAndPositionsSaturate) {
  const std::string nines(10000, '9');
  EXPECT_EQ(convert_number("1e" + nines).status, 6102);
  EXPECT_EQ(convert_number("1e" + nines + "x").status, 6102);
  EXPECT_EQ(bits_of(convert_number("1e-" + nines).value), 0u);
  EXPECT_EQ(bits_of(convert_number("-1d-" + nines).value), 0x80000000u);
  EXPECT_EQ(bits_of(convert_number("0e" + nines).value), 0u);
  EXPECT_EQ(bits_of(convert_number("0.5e" + std::string(10000, '0') + "1").value), bits_of(5.0f));
  // the point 100,000 places away from the only digit, and the exponent that brings it back
  const std::string far = "0." + std::string(100000, '0') + "1";
  EXPECT_EQ(bits_of(convert_number(far + "e100001").value), bits_of(1.0f));
  EXPECT_EQ(bits_of(convert_number(far + "e100000").value), bits_of(0.1f));
  EXPECT_EQ(convert_number(far + "e" + nines).status, 6102);
  EXPECT_EQ(bits_of(convert_number("1" + std::string(100000, '0') + "e-100000").value),
            bits_of(1.0f));
  EXPECT_EQ(bits_of(convert_number("-9223372036854775808e-9223372036854775827").value),
            0x80000000u);
  EXPECT_EQ(convert_number("9223372036854775808e9223372036854775807").status, 6102);
}

// ---------------------------------------------------------------------------------------------
// Public conversion cases.

TEST(DecimalToDouble, PublicConversionCases) {
  const std::filesystem::path dir = UPLIMIT_SHARED_DIR "/testdata/decimal-to-binary";
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "public conversion cases not found at " << dir.string();
  }
  std::size_t total = 0, in_syntax = 0, ties = 0, to_infinity = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path());
    std::string f16, f32, f64, text;
    while (in >> f16 >> f32 >> f64 >> text) {
      ++total;
      const Parsed p = parse(text);
      if (!p.ok) continue;
      ++in_syntax;
      const double listed = double_of(std::stoull(f64, nullptr, 16));
      // Is the text exactly halfway between the listed double and one of its neighbours?
      // (Beyond these magnitudes it cannot be.)
      const Dec& d = p.dec;
      const std::int64_t lead = d.exp + static_cast<std::int64_t>(d.digits.size()) - 1;
      const double listed_magnitude = std::fabs(listed);
      double expected = listed_magnitude;
      if (!d.digits.empty() && lead > -400 && lead < 400) {
        if (std::isinf(listed_magnitude)) {
          if (compare(d, midpoint(DBL_MAX, INFINITY)) == 0) {
            ++ties;
            expected = DBL_MAX;
          }
        } else if (compare(d, midpoint(listed_magnitude, next_up(listed_magnitude))) == 0) {
          ++ties;  // the listed double is already the neighbour toward zero
        } else if (listed_magnitude > 0.0 &&
                   compare(d, midpoint(next_down(listed_magnitude), listed_magnitude)) == 0) {
          ++ties;
          expected = next_down(listed_magnitude);
        }
      }
      if (d.negative) expected = -expected;
      const DecimalResult r = decimal_to_double(text);
      if (std::isinf(expected)) {
        ++to_infinity;
        EXPECT_EQ(r.status, 6102) << entry.path().filename() << ": " << text;
        EXPECT_EQ(convert_number(text).status, 6102) << text;
        continue;
      }
      ASSERT_EQ(r.status, 0) << text;
      EXPECT_EQ(bits_of(r.value), bits_of(expected))
          << entry.path().filename() << ": " << text << " listed " << f64;
      expect_real(text, expected);
    }
  }
  EXPECT_GT(in_syntax, 20000u);
  std::cout << "[ cases    ] " << total << " listed, " << in_syntax << " in the number syntax, "
            << ties << " exact ties, " << to_infinity << " too large for double\n";
}

// ---------------------------------------------------------------------------------------------
// Seeded random sweeps against the oracle.

std::string random_text(std::mt19937_64& rng, Dec& value) {
  std::uniform_int_distribution<int> digit_count(1, 40), digit(0, 9), coin(0, 1), form(0, 5);
  std::uniform_int_distribution<int> exponent(-380, 340);
  const int n = digit_count(rng);
  std::string digits;
  for (int i = 0; i < n; ++i) digits.push_back(static_cast<char>('0' + digit(rng)));
  if (coin(rng) && digits[0] == '0') digits[0] = '1';
  const int point = std::uniform_int_distribution<int>(-1, n)(rng);  // -1: no point
  std::string mant = digits;
  if (point >= 0) mant.insert(static_cast<std::size_t>(point), ".");
  const int e = exponent(rng) - (point >= 0 ? 0 : n / 2);
  std::string text = coin(rng) ? "-" : (coin(rng) ? "+" : "");
  text += mant;
  switch (form(rng)) {
    case 0: text += "e" + std::to_string(e); break;
    case 1: text += "E" + std::string(e >= 0 ? "+" : "") + std::to_string(e); break;
    case 2: text += "d" + std::to_string(e); break;
    case 3: text += e >= 0 ? "+" + std::to_string(e) : std::to_string(e); break;
    case 4: text += "D0000" + std::to_string(std::abs(e)); break;
    default: break;  // no exponent
  }
  const Parsed p = parse(text);
  EXPECT_TRUE(p.ok) << text;
  value = p.dec;
  return text;
}

void check_against_oracle(const std::string& text, const Dec& d) {
  const Exact x = oracle(d);
  const DecimalResult r = decimal_to_double(text);
  if (x.overflow) {
    EXPECT_EQ(r.status, 6102) << text;
    return;
  }
  const double expected = d.negative ? -x.value : x.value;
  ASSERT_EQ(r.status, 0) << text;
  ASSERT_EQ(bits_of(r.value), bits_of(expected)) << text;
  expect_real(text, expected);
}

void random_decimal_sweep(std::uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  for (int i = 0; i < count; ++i) {
    Dec d;
    const std::string text = random_text(rng, d);
    check_against_oracle(text, d);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Random exact ties: the midpoint of two random neighbouring doubles written out in full, and
// the same one unit of its last digit above and below.
void random_tie_sweep(std::uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::uint64_t> pattern(1, 0x7FEFFFFFFFFFFFFF);
  std::uniform_int_distribution<int> scale(0, 3);
  for (int i = 0; i < count; ++i) {
    // Mostly ordinary magnitudes, where typed numbers live; some anywhere.
    double a = double_of(pattern(rng));
    if (scale(rng) != 0) {
      int unused = 0;
      a = std::ldexp(std::frexp(a, &unused), std::uniform_int_distribution<int>(-80, 130)(rng));
    }
    const double b = next_up(a);
    const std::string t = exact_text(midpoint(a, b));
    const DecimalResult r = decimal_to_double(t);
    ASSERT_EQ(r.status, 0) << t;
    ASSERT_EQ(bits_of(r.value), bits_of(a)) << t;
    expect_real(t, a);
    // one unit above in the last digit, and one below
    std::string up = t + "1";
    if (up.find('.') == std::string::npos) up.insert(up.size() - 1, ".");
    ASSERT_EQ(bits_of(decimal_to_double(up).value), bits_of(b)) << up;
    std::string down = t;
    std::size_t j = down.size() - 1;
    while (down[j] == '0' || down[j] == '.') {
      if (down[j] == '0') down[j] = '9';
      --j;
    }
    --down[j];
    Dec dd = parse(down).dec;
    check_against_oracle(down, dd);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The short paths (the common form read in one pass, the quotient and product roundings)
// against the general path alone: the same status and the same bits, sign of zero included.
void expect_short_paths_agree(const std::string& text) {
  const DecimalResult fast = decimal_to_double(text);
  const DecimalResult general = decimal_to_double_general(text);
  ASSERT_EQ(fast.status, general.status) << text;
  if (general.status != 0) {
    ASSERT_EQ(convert_number(text).status, general.status) << text;
    return;
  }
  ASSERT_EQ(bits_of(fast.value), bits_of(general.value)) << text;
  expect_real(text, general.value);

  // The reader's own short path, for a plain decimal without exponent: its digits as an
  // integer and the count after the point, split here independently of the reader.
  if (text.empty()) return;
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  std::uint64_t digits = 0;
  std::ptrdiff_t count = 0;
  std::ptrdiff_t fraction = -1;
  for (; i < text.size(); ++i) {
    if (text[i] == '.') {
      fraction = 0;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return;  // an exponent: not the reader's short path
    digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ++count;
    if (fraction >= 0) ++fraction;
  }
  if (count > 19) return;
  double short_value = 0.0;
  if (number_detail::round_short_exactly(digits, fraction < 0 ? 0 : -fraction, short_value)) {
    if (text[0] == '-') short_value = -short_value;
    ASSERT_EQ(bits_of(short_value), bits_of(general.value)) << text;
  } else {
    // Only a mantissa beyond 2^53 or more than 22 digits after the point is left to the
    // wider paths.
    ASSERT_TRUE(digits > (std::uint64_t{1} << 53) || fraction > 22) << text;
  }
  // The console scans the same syntax with no end test, its record ending in a line feed; the
  // string's terminating null stops it alike.
  number_detail::Mantissa bounded;
  number_detail::scan_mantissa(text.data(), number_detail::TextEnd{text.data() + text.size()},
                               bounded);
  number_detail::Mantissa stopped;
  number_detail::scan_mantissa(text.c_str(), number_detail::AfterTextStop{}, stopped);
  ASSERT_EQ(bounded.end, stopped.end) << text;
  ASSERT_EQ(bounded.value, stopped.value) << text;
  ASSERT_EQ(bounded.fraction_digits, stopped.fraction_digits) << text;
}

// Every mantissa of up to `max_digits` digits, with the point at every place and a set of
// exponents that reach both ends of the short paths and just beyond them.
void short_number_sweep(int max_digits) {
  const char* const exponents[] = {"",    "e0",  "e-1", "E+3", "d-22",   "D-23",  "e22",
                                   "e27", "e28", "-7",  "+12", "e-0019", "d0030", "e12345"};
  for (int length = 1; length <= max_digits; ++length) {
    int limit = 1;
    for (int i = 0; i < length; ++i) limit *= 10;
    for (int m = 0; m < limit; ++m) {
      std::string digits = std::to_string(m);
      digits.insert(0, static_cast<std::size_t>(length) - digits.size(), '0');
      for (int point = -1; point <= length; ++point) {
        std::string mantissa = digits;
        if (point >= 0) mantissa.insert(static_cast<std::size_t>(point), ".");
        // The sign and exponent vary with the mantissa, so every pairing is met somewhere.
        const std::size_t pick = static_cast<std::size_t>(m + point + length);
        const std::string sign = pick % 3 == 0 ? "-" : (pick % 3 == 1 ? "" : "+");
        expect_short_paths_agree(sign + mantissa + exponents[pick % std::size(exponents)]);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(ShortPaths, AgreeWithTheGeneralPathOnEveryShortNumber) { short_number_sweep(5); }
TEST(ShortPaths, ExhaustiveAgreeWithTheGeneralPathOnEveryShortNumber) { short_number_sweep(7); }

// Near the edges of the short paths: 19 and 20 digits, mantissas around 2^53 with a fraction
// (beyond it the quotient could tie), 2^53 + 1 as an integer (an exact tie, toward zero),
// scales around -22 and 27, products that cross the Real and double ranges, and texts that
// leave the common form only at their end.
TEST(ShortPaths, AgreeWithTheGeneralPathAtTheirEdges) {
  const char* const texts[] = {
      "9999999999999999999",
      "99999999999999999999",
      "1234567890.123456789",
      "12345678901.234567891",
      "9007199254740992",
      "9007199254740993",
      "9007199254740995",
      "-9007199254740993",
      "900719925474099.3e1",
      "9007199254740992e-1",
      "9007199254740993e-1",
      "9007199254740993e-22",
      "1e-22",
      "1e-23",
      "12345e-26",
      "9999999999999999999e27",
      "9999999999999999999e28",
      "1e38",
      "3.4028234663852886e38",
      "3.402823466385289e38",
      "3402823466385289e23",
      "34028235e31",
      "0.0000000000000000001",
      "-0e-9999",
      "0000000000000000000000001",
      "1.5e",
      "1.5e+",
      "1.5x",
      "1.5e3x",
      "1.5e99999",
      "1.5e-99999",
      "5.d3",
      "-.5",
      "+.5e+0005",
  };
  for (const char* t : texts) expect_short_paths_agree(t);
}

// Random common-form texts of up to 19 digits and small exponents, where the short paths
// take nearly all of them.
TEST(ShortPaths, AgreeWithTheGeneralPathOnRandomShortNumbers) {
  std::mt19937_64 rng(15451);
  std::uniform_int_distribution<int> length(1, 19), digit(0, 9), exponent(-40, 40), form(0, 4);
  for (int i = 0; i < 200000; ++i) {
    const int n = length(rng);
    std::string text = i % 2 == 0 ? "" : "-";
    for (int k = 0; k < n; ++k) text.push_back(static_cast<char>('0' + digit(rng)));
    const int point = std::uniform_int_distribution<int>(-1, n)(rng);
    if (point >= 0) text.insert(text.size() - static_cast<std::size_t>(n - point), ".");
    const int e = exponent(rng);
    switch (form(rng)) {
      case 0: text += "e" + std::to_string(e); break;
      case 1: text += (e >= 0 ? "+" : "") + std::to_string(e); break;
      case 2: text += "D" + std::to_string(e); break;
      default: break;
    }
    expect_short_paths_agree(text);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(DecimalToDouble, RandomDecimalsMatchTheExactOracle) { random_decimal_sweep(20261211, 100000); }
TEST(DecimalToDouble, RandomTiesGoTowardZero) { random_tie_sweep(7349, 20000); }

TEST(DecimalToDouble, ExhaustiveRandomDecimalsMatchTheExactOracle) {
  random_decimal_sweep(1, 2000000);
}
TEST(DecimalToDouble, ExhaustiveRandomTiesGoTowardZero) { random_tie_sweep(2, 300000); }

}  // namespace
}  // namespace uplimit
