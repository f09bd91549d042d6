// The value field against a table of known fields and against an exact decimal oracle.
#include "core/exact/format_real.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/sweep.hpp"

namespace {

using uplimit::format_real;

float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }
std::uint32_t to_bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// ---------------------------------------------------------------------------------------------
// Oracle. The exact value of the Real is expanded into all of its decimal digits with a plain
// big integer in base 10^9 (m * 2^e for e >= 0, m * 5^-e scaled by 10^e otherwise), and the
// two rounding steps are then done on the digit string, the way a person would do them by hand.
// It shares nothing with the production code but the bit layout of a float.

struct ExactDecimal {
  std::string digits;  // all significant digits, no leading zero
  int exp10 = 0;       // value = 0.digits * 10^exp10
};

std::string limbs_to_string(const std::vector<std::uint32_t>& limbs) {  // little-endian, 10^9
  std::string s = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    s += std::string(9 - part.size(), '0') + part;
  }
  return s;
}

void mul_small(std::vector<std::uint32_t>& limbs, std::uint64_t factor) {  // factor < 2^32
  std::uint64_t carry = 0;
  for (auto& l : limbs) {
    const std::uint64_t t = l * factor + carry;
    l = static_cast<std::uint32_t>(t % 1'000'000'000);
    carry = t / 1'000'000'000;
  }
  while (carry != 0) {
    limbs.push_back(static_cast<std::uint32_t>(carry % 1'000'000'000));
    carry /= 1'000'000'000;
  }
}

ExactDecimal exact_decimal(std::uint32_t m, int e) {
  std::vector<std::uint32_t> limbs{m % 1'000'000'000};
  if (m >= 1'000'000'000) limbs.push_back(m / 1'000'000'000);
  int scale = 0;  // value = big * 10^scale
  if (e >= 0) {
    for (int left = e; left > 0; left -= 16)
      mul_small(limbs, std::uint64_t{1} << std::min(left, 16));
  } else {
    for (int left = -e; left > 0; left -= 13) {
      std::uint64_t f = 1;
      for (int i = 0; i < std::min(left, 13); ++i) f *= 5;
      mul_small(limbs, f);
    }
    scale = e;
  }
  ExactDecimal d;
  d.digits = limbs_to_string(limbs);
  d.exp10 = static_cast<int>(d.digits.size()) + scale;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Adds one unit in the last place of a digit string; returns true when it carried out of the
// first digit (the string is then all zeros and the caller prepends the 1).
bool increment(std::string& s) {
  for (std::size_t i = s.size(); i-- > 0;) {
    if (s[i] != '9') {
      ++s[i];
      return false;
    }
    s[i] = '0';
  }
  return true;
}

enum class Tie { half_up, half_even };

// The exact digits rounded to n significant digits; a tie at digit n + 1 is settled by `tie`.
ExactDecimal round_digits(ExactDecimal d, std::size_t n, Tie tie) {
  if (d.digits.size() <= n) {
    d.digits.append(n - d.digits.size(), '0');
    return d;
  }
  const char next = d.digits[n];
  const bool more = d.digits.find_first_not_of('0', n + 1) != std::string::npos;
  bool up = next > '5' || (next == '5' && (more || tie == Tie::half_up)) ||
            (next == '5' && !more && tie == Tie::half_even && ((d.digits[n - 1] - '0') % 2 == 1));
  d.digits.resize(n);
  if (up && increment(d.digits)) {
    d.digits = "1" + d.digits.substr(0, n - 1);
    ++d.exp10;
  }
  return d;
}

std::string layout(bool negative, const ExactDecimal& before, const ExactDecimal& seven) {
  std::string text = negative ? "-" : "";
  if (before.exp10 >= 1 && before.exp10 <= 7) {
    std::string all = seven.digits + std::string(13, '0');
    const auto e = static_cast<std::size_t>(before.exp10);
    text += all.substr(0, e) + "." + all.substr(e, 6);
  } else {
    const int shown = seven.exp10 - 1;
    const int mag = std::abs(shown);
    text += seven.digits.substr(0, 1) + "." + seven.digits.substr(1, 6) + "E" +
            (shown < 0 ? "-" : "+") + static_cast<char>('0' + mag / 10) +
            static_cast<char>('0' + mag % 10);
  }
  return std::string(15 - text.size(), ' ') + text;
}

// The field the oracle expects for a finite float, with a tie at the eighteenth digit of the
// first step settled half up (`field`) and half to even (`field_even`). The value field must not
// depend on that choice; the exhaustive sweep checks that it does not for any Real.
struct OracleFields {
  std::string field;
  std::string field_even;
};

OracleFields oracle_fields(float v) {
  const std::uint32_t bits = to_bits(v);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (biased == 0 && fraction == 0) return {"   0.000000E+00", "   0.000000E+00"};
  const std::uint32_t m = biased == 0 ? fraction : (fraction | 0x800000);
  const int e = (biased == 0 ? 1 : static_cast<int>(biased)) - 150;
  const ExactDecimal exact = exact_decimal(m, e);
  const bool negative = (bits >> 31) != 0;
  auto two_steps = [&](Tie tie_17) {
    const ExactDecimal seventeen = round_digits(exact, 17, tie_17);
    // Second step: cut after the seventh digit, increase when the eighth is 5 or more. With
    // 17 digits in hand "eighth >= 5" is exactly half_up on the 17-digit string.
    const ExactDecimal seven = round_digits(seventeen, 7, Tie::half_up);
    return layout(negative, exact, seven);
  };
  OracleFields out;
  out.field = two_steps(Tie::half_up);
  // The tie rule can only matter when the exact value has 18 digits ending in 5.
  const bool tie_at_18 = exact.digits.size() == 18 && exact.digits[17] == '5';
  out.field_even = tie_at_18 ? two_steps(Tie::half_even) : out.field;
  return out;
}

std::string oracle_field(float v) { return oracle_fields(v).field; }

// ---------------------------------------------------------------------------------------------
// Known fields.

struct Row {
  const char* what;
  float value;
  const char* field;
};

TEST(FormatRealTest, KnownFieldsAreExact) {
  const Row rows[] = {
      {"1.644854", 1.644854f, "       1.644854"},
      {"one", 1.0f, "       1.000000"},
      {"negative fixed", -2.5f, "      -2.500000"},
      {"rounded at the seventh digit", 11.281729f, "      11.281730"},
      {"trailing zeros after the seventh digit", 100.0f, "     100.000000"},
      {"123.4567", 123.4567f, "     123.456700"},
      {"123456.7", 123456.7f, "  123456.700000"},
      {"largest fixed", 9999999.0f, " 9999999.000000"},
      {"negative fills the field", -1234567.0f, "-1234567.000000"},
      {"1e7 leaves the fixed form", 1.0e7f, "   1.000000E+07"},
      {"exact half is increased", 12345675.0f, "   1.234568E+07"},
      {"1e10", 1.0e10f, "   1.000000E+10"},
      {"-1e10", -1.0e10f, "  -1.000000E+10"},
      {"3e38", 3.0e38f, "   3.000000E+38"},
      {"largest Real", std::numeric_limits<float>::max(), "   3.402823E+38"},
      {"most negative Real", -std::numeric_limits<float>::max(), "  -3.402823E+38"},
      {"zero", 0.0f, "   0.000000E+00"},
      {"negative zero", -0.0f, "   0.000000E+00"},
      {"0.5", 0.5f, "   5.000000E-01"},
      {"0.1", 0.1f, "   1.000000E-01"},
      {"largest below one", from_bits(0x3F7FFFFF), "   9.999999E-01"},
      {"0.000123", 0.000123f, "   1.230000E-04"},
      {"2^-11, an exact half", from_bits(0x3A000000), "   4.882813E-04"},
      {"nearest to 1e-5 lies below and carries", 1.0e-5f, "   1.000000E-05"},
      {"1e-30", 1.0e-30f, "   1.000000E-30"},
      {"subnormal nearest 1e-40", 1.0e-40f, "   9.999946E-41"},
      {"smallest subnormal", from_bits(0x00000001), "   1.401298E-45"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(format_real(r.value).view(), r.field) << r.what;
    EXPECT_EQ(oracle_field(r.value), r.field) << "oracle: " << r.what;
  }
}

TEST(FormatRealTest, NonFiniteIsShownWithoutHarm) {
  EXPECT_EQ(format_real(std::numeric_limits<float>::infinity()).view(), "       Infinity");
  EXPECT_EQ(format_real(-std::numeric_limits<float>::infinity()).view(), "      -Infinity");
  EXPECT_EQ(format_real(std::numeric_limits<float>::quiet_NaN()).view(), "            NaN");
}

// ---------------------------------------------------------------------------------------------
// Sweeps against the oracle.

void expect_matches_oracle(std::uint32_t bits, int& failures) {
  const float v = from_bits(bits);
  const std::string want = oracle_field(v);
  const uplimit::ValueField got_field = format_real(v);
  const std::string_view got = got_field.view();
  if (got != want && ++failures <= 20) {
    ADD_FAILURE() << "bits 0x" << std::hex << bits << ": got '" << got << "' want '" << want << "'";
  }
}

// Bit patterns where the digit machinery changes regime: every power of two, the neighbours of
// every power of ten that a Real can come near, the neighbours of 1 and 1e7, the subnormal
// range's edges, plus a seeded random sample of all bit patterns. Both signs throughout.
std::vector<std::uint32_t> sample_bits() {
  std::vector<std::uint32_t> out;
  auto add_around = [&out](std::uint32_t b, std::uint32_t radius) {
    const std::uint32_t lo = b > radius ? b - radius : 0;
    const std::uint32_t hi = b + radius < 0x7F800000 ? b + radius : 0x7F7FFFFF;
    for (std::uint32_t x = lo; x <= hi; ++x) out.push_back(x);
  };
  for (std::uint32_t exp = 0; exp < 255; ++exp) add_around(exp << 23, 64);  // powers of two
  for (int p = -45; p <= 38; ++p) {
    // the Real nearest to 10^p, found by rounding the decimal text; then its neighbours
    const float near = std::strtof(("1e" + std::to_string(p)).c_str(), nullptr);
    add_around(to_bits(near), 2000);
  }
  add_around(to_bits(1.0f), 20'000);
  add_around(to_bits(1.0e7f), 20'000);
  add_around(0x00000000, 20'000);  // smallest subnormals
  add_around(0x00800000, 20'000);  // subnormal/normal boundary
  add_around(0x7F7FFFFF, 20'000);  // largest Reals
  std::mt19937 rng(20261211);
  const std::size_t random_end = std::max<std::size_t>(out.size() + 600'000, 1'000'000);
  while (out.size() < random_end) {
    const std::uint32_t b = rng() & 0x7FFFFFFF;
    if (b < 0x7F800000) out.push_back(b);
  }
  return out;
}

TEST(FormatRealTest, MatchesExactOracleOnSample) {
  const std::vector<std::uint32_t> bits = sample_bits();
  ASSERT_GE(bits.size(), 1'000'000u);
  int failures = 0;
  for (std::uint32_t b : bits) {
    expect_matches_oracle(b, failures);
    expect_matches_oracle(b | 0x80000000u, failures);
  }
  EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------------------------
// Every finite Real. The positive half is compared with the oracle (the 17-digit step is done
// with both tie rules, which must agree); each negative pattern must read as its positive twin
// with a minus sign in front. Two halves so that they can run in parallel.

void sweep(std::uint32_t from, std::uint32_t to) {
  const std::uint32_t stride = uplimit::test::sweep_stride(509);
  int failures = 0;
  for (std::uint32_t b = from;; b = to - b < stride ? to : b + stride) {
    const float v = from_bits(b);
    const OracleFields oracle = oracle_fields(v);
    const std::string& want = oracle.field;
    const uplimit::ValueField got_field = format_real(v);
    const uplimit::ValueField neg_field = format_real(-v);
    const std::string_view got = got_field.view();
    const std::string_view neg = neg_field.view();
    std::string want_neg = want;
    if (b != 0) want_neg[want.find_first_not_of(' ') - 1] = '-';
    if ((got != want || neg != want_neg) && ++failures <= 20) {
      ADD_FAILURE() << "bits 0x" << std::hex << b << ": got '" << got << "' / '" << neg
                    << "' want '" << want << "'";
    }
    if (oracle.field_even != want && ++failures <= 20) {
      ADD_FAILURE() << "tie rule of the 17-digit step matters for bits 0x" << std::hex << b;
    }
    if (b == to) break;
  }
  EXPECT_EQ(failures, 0);
}

TEST(FormatRealTest, ExhaustiveBelowOne) { sweep(0x00000000, 0x3F7FFFFF); }
TEST(FormatRealTest, ExhaustiveFromOne) { sweep(0x3F800000, 0x7F7FFFFF); }

}  // namespace
