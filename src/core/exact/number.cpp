// Conversion of a typed value text to a Real.
//
// A typed number is rounded twice: its exact decimal value to double (nearest, an exact tie
// toward zero), then that double to a Real (nearest, ties to even, by store_real). The first
// rounding is the delicate one: the usual converters round ties to even, so every path below
// finds out exactly whether the value is a tie (is_halfway, or the bits shifted out) and hands
// the choice to the one tie rule, round_between.
//
// The layout: the syntax is read once, by scan_number (number.hpp), into a NumberSyntax; the
// short exact path (round_short_exactly, number.hpp) rounds the usual typed number inline in
// the caller; everything else comes here with the same NumberSyntax.
//
// The value is taken as N * 10^e: N the mantissa digits as written when there are at most 19
// of them, else the significant digits (leading and trailing zeros dropped); e an exponent
// saturated far beyond any double, so that no text of any length can overflow a counter. One of
// three paths then rounds it:
//
// 1. Product path (N < 10^19, 0 <= e <= 27). N * 10^e = (N * 5^e) * 2^e and N * 5^e is below
//    10^19 * 5^27 < 2^126: the product is formed exactly in 128-bit integer arithmetic, its
//    top 53 bits are kept and the bits shifted out decide the rounding: above half a unit
//    rounds up, exactly half is a tie and stays (toward zero). Exact by construction.
//
// 2. Quotient path (N <= 2^53, -22 <= e <= 0): round_short_exactly, whose comment shows why its
//    one IEEE division is never a tie.
//
// 3. General path (everything else: more than 19 digits, larger exponents, N > 2^53 with a
//    negative exponent). std::from_chars gives the correctly rounded double c (ties to even;
//    locale-independent and allocation-free). It differs from the wanted result only when
//    the value is exactly halfway between c and its neighbour toward zero; that equality is
//    tested with an exact big-integer comparison (is_halfway) and c then steps toward zero.
//    Texts with more than kMaxDigits significant digits are passed on cut to kMaxDigits
//    digits plus a final 1: every double and every midpoint between two doubles has at most
//    768 significant digits, so all of them are multiples of one unit in the 800th digit of
//    the value; the cut value and the true one lie strictly inside the same gap between such
//    multiples, so they round alike and neither is a tie.
//
// Out of double range: a value of 10^309 or more overflows, one below 10^-324 (under half the
// least subnormal, 2^-1075 ~ 2.47e-324) is zero; the exact boundary 2^1024 - 2^970 is a tie
// between the largest double and overflow and goes toward zero (it is accepted).
#include "core/exact/number.hpp"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "core/common/pow5.hpp"
#include "core/common/uint128.hpp"
#include "core/exact/real.hpp"

namespace uplimit {
namespace {

using detail::kPow5;
using detail::u128;
using number_detail::kPow10;
using number_detail::NumberSyntax;

// Exponents and digit positions are clamped to this magnitude (see kExponentClamp).
constexpr std::int64_t kClamp = number_detail::kExponentClamp;

// Significant digits passed on exactly; beyond them the value cannot be a tie (see above).
constexpr std::int64_t kMaxDigits = 800;

// The tie rule of the decimal-to-double rounding, decided here and nowhere else. An exact value
// lies between two neighbours, `toward_zero` and `away_from_zero` (for a magnitude: the lower
// and the upper), and `against_midpoint` says where it lies relative to their midpoint. Beyond
// the midpoint it takes the upper one; short of it the lower; exactly at it, a tie, it keeps
// the neighbour nearer zero, so that a typed value is never made larger in magnitude by a
// rounding that could as well have gone the other way.
enum class Midpoint : std::uint8_t { short_of, at, beyond };
template <class T>
constexpr T round_between(T toward_zero, T away_from_zero, Midpoint against_midpoint) {
  return against_midpoint == Midpoint::beyond ? away_from_zero : toward_zero;
}

constexpr std::int64_t clamp(std::int64_t v) {
  return v > kClamp ? kClamp : (v < -kClamp ? -kClamp : v);
}

// The number as N * 10^exponent.
struct Decimal {
  std::string_view mantissa;  // digits and at most one point
  std::size_t first = 0;      // index in mantissa of the first nonzero digit
  std::size_t last = 0;       // index in mantissa of the last nonzero digit
  std::int64_t digits = 0;    // significant digits from first to last; 0 for a zero mantissa
  std::uint64_t leading = 0;  // N itself when digits <= 19
  std::int64_t exponent = 0;  // clamped
};

// The significant digits of a scanned number, for mantissas of any length.
Decimal significand(const NumberSyntax& s) {
  Decimal d;
  d.mantissa = std::string_view(s.mantissa.begin,
                                static_cast<std::size_t>(s.mantissa.end - s.mantissa.begin));
  std::int64_t count = 0;
  std::uint64_t w = 0;
  for (std::size_t k = 0; k < d.mantissa.size(); ++k) {
    const char c = d.mantissa[k];
    if (c == '.') continue;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (count == 0) {
      if (digit == 0) continue;
      d.first = k;
    }
    ++count;
    if (count <= 19) w = w * 10 + digit;
    if (digit != 0) {
      d.last = k;
      d.digits = count;
      d.leading = w;
    }
  }
  if (d.digits != 0) {
    const std::size_t point_at = static_cast<std::size_t>(
        (s.mantissa.point != nullptr ? s.mantissa.point : s.mantissa.end) - s.mantissa.begin);
    // Power of ten of the last significant digit.
    const std::int64_t weight = d.last < point_at
                                    ? clamp(static_cast<std::int64_t>(point_at - d.last - 1))
                                    : -clamp(static_cast<std::int64_t>(d.last - point_at));
    d.exponent = clamp(weight + s.exponent);
  }
  return d;
}

// A nonnegative integer of fixed capacity, for the exact tie test. The operands stay below
// 2^2700 (see is_halfway); an operation that would exceed the capacity reports false.
class ExactInteger {
 public:
  explicit ExactInteger(std::uint64_t v) {
    if (v != 0) limb_[size_++] = static_cast<std::uint32_t>(v);
    if ((v >> 32) != 0) limb_[size_++] = static_cast<std::uint32_t>(v >> 32);
  }

  // this = this * m + a
  [[nodiscard]] bool mul_add(std::uint32_t m, std::uint32_t a) {
    std::uint64_t carry = a;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t p = std::uint64_t{limb_[i]} * m + carry;
      limb_[i] = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) {
      if (size_ == kLimbs) return false;
      limb_[size_++] = static_cast<std::uint32_t>(carry);
    }
    return true;
  }

  [[nodiscard]] bool mul_pow5(std::int64_t k) {
    constexpr auto kPow5_13 = static_cast<std::uint32_t>(kPow5[13].low);  // the largest below 2^32
    for (; k >= 13; k -= 13) {
      if (!mul_add(kPow5_13, 0)) return false;
    }
    return mul_add(static_cast<std::uint32_t>(kPow5[static_cast<std::size_t>(k)].low), 0);
  }

  [[nodiscard]] bool shift_left(std::int64_t bits) {
    if (size_ == 0 || bits == 0) return true;
    const std::int64_t limbs = bits / 32;
    const int rest = static_cast<int>(bits % 32);
    if (size_ + limbs + 1 > kLimbs) return false;
    const int shift = static_cast<int>(limbs);
    limb_[size_ + shift] = 0;
    for (int i = size_ - 1; i >= 0; --i) {
      const std::uint64_t v = std::uint64_t{limb_[i]} << rest;
      limb_[i + shift + 1] |= static_cast<std::uint32_t>(v >> 32);
      limb_[i + shift] = static_cast<std::uint32_t>(v);
    }
    for (int i = 0; i < shift; ++i) limb_[i] = 0;
    size_ += shift + 1;
    while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
    return true;
  }

  [[nodiscard]] std::int64_t bit_length() const {
    if (size_ == 0) return 0;
    return std::int64_t{size_ - 1} * 32 + std::bit_width(limb_[size_ - 1]);
  }

  [[nodiscard]] bool equals(const ExactInteger& o) const {
    if (size_ != o.size_) return false;
    for (int i = 0; i < size_; ++i) {
      if (limb_[i] != o.limb_[i]) return false;
    }
    return true;
  }

 private:
  static constexpr int kLimbs = 128;
  std::uint32_t limb_[kLimbs + 1] = {};
  int size_ = 0;
};

// is_halfway: whether the decimal d is exactly k * 2^g, the midpoint between two doubles.
// Writing d = N * 10^e = N * 5^e * 2^e, the equality is A * 2^(e-g) == B with
// A = N * 5^max(e,0) and B = k * 5^max(-e,0), all integers. Bounds: N < 10^800; on this path
// e <= 308 and N * 10^e < 10^309, so A < 2^1030; e >= -1123, so B < 2^54 * 5^1123 < 2^2663.
// The shift is done only when both sides have the same bit length, so nothing exceeds 2^2663.
bool is_halfway(const Decimal& d, std::uint64_t k, std::int64_t g) {
  if (d.digits > kMaxDigits) return false;
  ExactInteger a(0);
  ExactInteger b(k);
  bool fits = true;
  std::uint32_t chunk = 0;
  int chunk_digits = 0;
  for (std::size_t i = d.first; i <= d.last; ++i) {
    const char c = d.mantissa[i];
    if (c == '.') continue;
    chunk = chunk * 10 + static_cast<std::uint32_t>(c - '0');
    if (++chunk_digits == 9) {
      fits = fits && a.mul_add(1000000000, chunk);
      chunk = 0;
      chunk_digits = 0;
    }
  }
  if (chunk_digits != 0) {
    fits = fits && a.mul_add(static_cast<std::uint32_t>(kPow10[chunk_digits]), chunk);
  }
  fits = fits && (d.exponent >= 0 ? a.mul_pow5(d.exponent) : b.mul_pow5(-d.exponent));
  if (!fits) return false;  // beyond the bounds above: not reached
  const std::int64_t s = d.exponent - g;
  if (s >= 0) {
    if (a.bit_length() + s != b.bit_length() || !a.shift_left(s)) return false;
  } else {
    if (b.bit_length() - s != a.bit_length() || !b.shift_left(-s)) return false;
  }
  return a.equals(b);
}

// A positive finite double as m * 2^e.
struct Binary {
  std::uint64_t m;
  std::int64_t e;
};

Binary decompose(double v) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t field = bits >> 52;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0) return {fraction, -1074};
  return {fraction | (std::uint64_t{1} << 52), static_cast<std::int64_t>(field) - 1075};
}

// m * 2^e as a double, for 2^52 <= m < 2^53 and a result in the normal range.
double compose(std::uint64_t m, std::int64_t e) {
  const std::uint64_t field = static_cast<std::uint64_t>(e + 52 + 1023);
  return std::bit_cast<double>((field << 52) | (m & ((std::uint64_t{1} << 52) - 1)));
}

struct Magnitude {
  double value;  // |value|, valid when !overflow
  bool overflow;
};

// Path 1: p * 2^k rounded to 53 bits, ties toward zero; p > 0 and below 2^126.
double round_product(u128 p, std::int64_t k) {
  const int length = detail::bit_width_128(p);
  if (length <= 53)
    return compose(static_cast<std::uint64_t>(p) << (53 - length), k - (53 - length));
  const int shift = length - 53;
  const auto truncated = static_cast<std::uint64_t>(p >> shift);
  const u128 rest = p & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  std::int64_t e = k + shift;
  // The bits shifted out against half a unit: the exact comparison with the midpoint.
  const Midpoint against_midpoint =
      rest > half ? Midpoint::beyond : (rest == half ? Midpoint::at : Midpoint::short_of);
  std::uint64_t m = round_between(truncated, truncated + 1, against_midpoint);
  if (m == (std::uint64_t{1} << 53)) {
    m >>= 1;
    ++e;
  }
  return compose(m, e);
}

// Path 3.
Magnitude round_general(const Decimal& d, std::int64_t lead) {
  char text[kMaxDigits + 32];
  std::size_t length = 0;
  std::int64_t taken = 0;
  for (std::size_t i = d.first; i <= d.last && taken < kMaxDigits; ++i) {
    if (d.mantissa[i] == '.') continue;
    text[length++] = d.mantissa[i];
    ++taken;
  }
  std::int64_t exponent = d.exponent;
  if (d.digits > kMaxDigits) {
    // The cut digits are not all zero (the last significant digit is not): a final 1 keeps
    // the value strictly between the same neighbours.
    text[length++] = '1';
    exponent = d.exponent + (d.digits - kMaxDigits - 1);
  }
  text[length++] = 'e';
  if (exponent < 0) text[length++] = '-';
  // |exponent| < 1200 here: lead is within [-324, 308] and at most 801 digits are written.
  char reversed[24];
  int count = 0;
  for (std::uint64_t u = static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent);;) {
    reversed[count++] = static_cast<char>('0' + u % 10);
    u /= 10;
    if (u == 0) break;
  }
  while (count > 0) text[length++] = reversed[--count];

  double c = 0.0;
  const auto result = std::from_chars(text, text + length, c);
  if (result.ec == std::errc::result_out_of_range) {
    if (lead < 0) {
      // Underflow: at most half the least subnormal, 2^-1075, between zero and 2^-1074.
      const Midpoint against_midpoint = is_halfway(d, 1, -1075) ? Midpoint::at : Midpoint::short_of;
      return {round_between(0.0, 0x1p-1074, against_midpoint), false};
    }
    // Overflow: beyond the largest double, or exactly at 2^1024 - 2^970, the midpoint between
    // it and overflow.
    const Midpoint against_midpoint =
        is_halfway(d, (std::uint64_t{1} << 54) - 1, 970) ? Midpoint::at : Midpoint::beyond;
    return round_between(Magnitude{DBL_MAX, false}, Magnitude{0.0, true}, against_midpoint);
  }
  if (c > 0.0) {
    // The midpoint between c and its neighbour toward zero, (c + below) / 2, exactly.
    const double below = std::bit_cast<double>(std::bit_cast<std::uint64_t>(c) - 1);
    const Binary hi = decompose(c);
    const Binary lo = decompose(below);
    const std::int64_t e = hi.e < lo.e ? hi.e : lo.e;
    const std::uint64_t k = (hi.m << (hi.e - e)) + (lo.m << (lo.e - e));
    // c is nearest: the value lies beyond that midpoint, or exactly at it.
    const Midpoint against_midpoint = is_halfway(d, k, e - 1) ? Midpoint::at : Midpoint::beyond;
    c = round_between(below, c, against_midpoint);
  }
  return {c, false};
}

// Paths 1 and 2 for a mantissa of at most 19 digits w, scaled by 10^e; false when neither
// applies.
bool round_short(std::uint64_t w, std::int64_t e, double& out) {
  if (number_detail::round_short_exactly(w, e, out)) return true;
  if (e >= 0 && e <= detail::kMaxOneWordPow5) {
    out = w == 0 ? 0.0 : round_product(u128{w} * kPow5[static_cast<std::size_t>(e)].low, e);
    return true;
  }
  return false;
}

Magnitude round_scanned(const NumberSyntax& s) {
  double v = 0.0;
  // Short mantissas as they stand, trailing zeros and all.
  if (s.mantissa.digits <= 19 && round_short(s.mantissa.value, s.scale(), v)) {
    return {v, false};
  }
  const Decimal d = significand(s);
  if (d.digits == 0) return {0.0, false};               // a zero mantissa, whatever the exponent
  const std::int64_t lead = d.exponent + d.digits - 1;  // the value is in [10^lead, 10^(lead+1))
  if (lead >= 309) return {0.0, true};
  if (lead <= -325) return {0.0, false};
  if (d.digits <= 19 && round_short(d.leading, d.exponent, v)) return {v, false};
  return round_general(d, lead);
}

NumberSyntax scan_text(std::string_view text) {
  return number_detail::scan_number(text.data(), number_detail::TextEnd{text.data() + text.size()});
}

// The statuses in their order: no number (6103), too large (6102), text after the number
// (6103).
DecimalResult finish(const NumberSyntax& s, std::string_view text, Magnitude m) {
  if (m.overflow) return {0.0, 6102};
  if (s.end != text.data() + text.size()) return {0.0, 6103};
  return {s.mantissa.negative ? -m.value : m.value, 0};
}

}  // namespace

DecimalResult decimal_to_double(std::string_view number_text) {
  const NumberSyntax s = scan_text(number_text);
  if (!s.found()) return {0.0, 6103};
  return finish(s, number_text, round_scanned(s));
}

DecimalResult decimal_to_double_general(std::string_view number_text) {
  const NumberSyntax s = scan_text(number_text);
  if (!s.found()) return {0.0, 6103};
  const Decimal d = significand(s);
  Magnitude m{0.0, false};
  if (d.digits != 0) {
    const std::int64_t lead = d.exponent + d.digits - 1;
    if (lead >= 309) {
      m = {0.0, true};
    } else if (lead > -325) {
      m = round_general(d, lead);
    }
  }
  return finish(s, number_text, m);
}

CountResult count_of(std::string_view number_text) {
  const NumberSyntax s = scan_text(number_text);
  const Decimal d = significand(s);
  if (d.digits == 0) return {0, CountKind::count};  // every digit a zero, whatever its sign
  if (s.mantissa.negative) return {0, CountKind::negative};
  if (d.exponent < 0) return {0, CountKind::fraction};
  // 2^63 - 1 has 19 digits; below that the significant digits and their zeros fit in 64 bits.
  if (d.digits + d.exponent > 19) return {0, CountKind::too_large};
  std::uint64_t value = d.leading;
  for (std::int64_t k = 0; k < d.exponent; ++k) value *= 10;
  if (value > static_cast<std::uint64_t>(INT64_MAX)) return {0, CountKind::too_large};
  return {static_cast<std::int64_t>(value), CountKind::count};
}

NumberResult number_detail::convert_number_fully(std::string_view text) {
  const DecimalResult d = decimal_to_double(text);
  if (d.status != 0) return {0.0F, d.status};
  return store_typed_real(d.value);
}

}  // namespace uplimit
