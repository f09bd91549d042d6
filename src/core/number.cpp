// Conversion of a typed value text to a Real.
//
// A typed number is rounded twice: its exact decimal value to double (nearest, an exact tie
// toward zero), then that double to a Real (nearest, ties to even, by store_real). The first
// rounding is the delicate one: the usual converters round ties to even, so every path below
// decides the tie itself, with exact integer arithmetic, and names it (is_halfway,
// round_toward_zero_on_tie).
//
// The usual typed number ("0.9", "-3.25", "1.5e-3") is read in one pass that checks the whole
// syntax and accumulates the mantissa and exponent as it goes, straight into path 1 or 2
// (convert_common_form); anything else is read again by the full scan.
//
// The value is taken as N * 10^e: N the mantissa digits as written when there are at most 19
// of them (the usual typed number, read in the same pass that checks the syntax), else the
// significant digits (leading and trailing zeros dropped); e an exponent saturated far beyond
// any double, so that no text of any length can overflow a counter. One of three paths then
// rounds it:
//
// 1. Product path (N < 10^19, 0 <= e <= 27). N * 10^e = (N * 5^e) * 2^e and N * 5^e is below
//    10^19 * 5^27 < 2^126: the product is formed exactly in 128-bit integer arithmetic, its
//    top 53 bits are kept and the bits shifted out decide the rounding: above half a unit
//    rounds up, exactly half is a tie and stays (toward zero). Exact by construction.
//
// 2. Quotient path (N <= 2^53, -22 <= e < 0). N and 10^-e are both exact doubles (10^22 is
//    the largest power of ten that is), and IEEE division rounds their exact quotient to
//    nearest. It can never be a tie: a midpoint between two normal doubles (the quotients here
//    are at least 10^-22) is K * 2^F with K odd and above 2^53; N / 10^-e = K * 2^F would need the
//    odd part of N to equal K * 5^-e > 2^53, but N <= 2^53. So the division's tie rule never comes
//    into play and its result is the value rounded with ties toward zero.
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
#include "core/number.hpp"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "core/real.hpp"

namespace uplimit {
namespace {

__extension__ using u128 = unsigned __int128;

// Exponents and digit positions are clamped to this magnitude; the sum of two stays far
// inside int64 and still far outside any exponent a double can reach.
constexpr std::int64_t kClamp = std::int64_t{1} << 60;

// Significant digits passed on exactly; beyond them the value cannot be a tie (see above).
constexpr std::int64_t kMaxDigits = 800;

using number_detail::kPow10;

constexpr std::uint64_t pow5(int k) {
  std::uint64_t p = 1;
  for (int i = 0; i < k; ++i) p *= 5;
  return p;
}

// 5^0 .. 5^27 (5^27 < 2^63), so that the product path needs no loop.
constexpr auto kPow5 = [] {
  struct Table {
    std::uint64_t v[28];
  } t{};
  for (int k = 0; k < 28; ++k) t.v[k] = pow5(k);
  return t;
}();

// The tie rule of the decimal-to-double rounding: an exact tie keeps the neighbour nearer zero.
constexpr bool round_toward_zero_on_tie = true;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

// w := w * 10^k + the k digits from t[i] on (modulo 2^64); returns the index after them.
std::size_t accumulate_digits(std::string_view t, std::size_t i, std::uint64_t& w) {
  std::uint64_t v = w;
  for (; i < t.size(); ++i) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(t[i])) - '0';
    if (digit > 9) break;
    v = v * 10 + digit;
  }
  w = v;
  return i;
}

// One pass over the text: the extent of the number, and for short mantissas its digits as
// an integer.
struct Scan {
  bool found = false;  // a number starts the text
  bool negative = false;
  std::size_t end = 0;  // one past the number
  std::string_view mantissa;
  std::size_t point = std::string_view::npos;  // index of the point in mantissa
  std::int64_t digits = 0;                     // mantissa digits, zeros included
  std::int64_t fraction_digits = 0;            // of them after the point
  std::uint64_t value = 0;    // the mantissa digits as an integer when digits <= 19
  std::int64_t exponent = 0;  // the written exponent, clamped
};

// The longest leading number: sign, mantissa, and an exponent only when a digit follows the
// letter and/or sign that opens it.
Scan scan_number(std::string_view t) {
  Scan s;
  const std::size_t n = t.size();
  std::size_t i = 0;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    s.negative = t[i] == '-';
    ++i;
  }
  const std::size_t mantissa_begin = i;
  std::uint64_t w = 0;  // wraps beyond 19 digits; used only up to 19
  i = accumulate_digits(t, i, w);
  std::size_t integer_digits = i - mantissa_begin;
  std::size_t fraction_digits = 0;
  if (i < n && t[i] == '.') {
    s.point = i - mantissa_begin;
    const std::size_t fraction_begin = ++i;
    i = accumulate_digits(t, i, w);
    fraction_digits = i - fraction_begin;
  }
  if (integer_digits + fraction_digits == 0) return s;
  s.found = true;
  s.mantissa = std::string_view(t.data() + mantissa_begin, i - mantissa_begin);
  s.digits = clamp(static_cast<std::int64_t>(integer_digits + fraction_digits));
  s.fraction_digits = clamp(static_cast<std::int64_t>(fraction_digits));
  s.value = w;

  std::size_t j = i;
  bool opened = false;
  if (j < n && (t[j] == 'E' || t[j] == 'e' || t[j] == 'D' || t[j] == 'd')) {
    ++j;
    opened = true;
  }
  bool exponent_negative = false;
  if (j < n && (t[j] == '+' || t[j] == '-')) {
    exponent_negative = t[j] == '-';
    ++j;
    opened = true;
  }
  if (opened && j < n && is_digit(t[j])) {
    std::int64_t exponent = 0;
    for (; j < n && is_digit(t[j]); ++j) {
      exponent = exponent <= (kClamp - 9) / 10 ? exponent * 10 + (t[j] - '0') : kClamp;
    }
    i = j;
    s.exponent = exponent_negative ? -exponent : exponent;
  }
  s.end = i;
  return s;
}

// The significant digits of a scanned number, for mantissas of any length.
Decimal significand(const Scan& s) {
  Decimal d;
  d.mantissa = s.mantissa;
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
    const std::size_t point_at = s.point == std::string_view::npos ? d.mantissa.size() : s.point;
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
    constexpr std::uint32_t kPow5_13 = 1220703125;  // 5^13, the largest power of 5 below 2^32
    for (; k >= 13; k -= 13) {
      if (!mul_add(kPow5_13, 0)) return false;
    }
    return mul_add(static_cast<std::uint32_t>(pow5(static_cast<int>(k))), 0);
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
  const int length = p >> 64 != 0 ? 128 - std::countl_zero(static_cast<std::uint64_t>(p >> 64))
                                  : 64 - std::countl_zero(static_cast<std::uint64_t>(p));
  if (length <= 53)
    return compose(static_cast<std::uint64_t>(p) << (53 - length), k - (53 - length));
  const int shift = length - 53;
  std::uint64_t m = static_cast<std::uint64_t>(p >> shift);
  const u128 rest = p & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  std::int64_t e = k + shift;
  const bool halfway = rest == half;  // is_halfway, decided on the exact bits
  const bool round_up = rest > half || (halfway && !round_toward_zero_on_tie);
  if (round_up && ++m == (std::uint64_t{1} << 53)) {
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
    // Underflow: below half the least subnormal, or exactly half of it, a tie that goes toward
    // zero as well.
    if (lead < 0) return {0.0, false};
    // Overflow to nearest even; exactly 2^1024 - 2^970 is the tie between the largest double
    // and overflow, which goes toward zero.
    if (is_halfway(d, (std::uint64_t{1} << 54) - 1, 970)) return {DBL_MAX, false};
    return {0.0, true};
  }
  if (c > 0.0) {
    // The midpoint between c and its neighbour toward zero, (c + below) / 2, exactly.
    const double below = std::bit_cast<double>(std::bit_cast<std::uint64_t>(c) - 1);
    const Binary hi = decompose(c);
    const Binary lo = decompose(below);
    const std::int64_t e = hi.e < lo.e ? hi.e : lo.e;
    const std::uint64_t k = (hi.m << (hi.e - e)) + (lo.m << (lo.e - e));
    if (is_halfway(d, k, e - 1)) c = below;  // round_toward_zero_on_tie
  }
  return {c, false};
}

// Paths 1 and 2 for a mantissa of at most 19 digits w, scaled by 10^e; false when neither
// applies.
bool round_short(std::uint64_t w, std::int64_t e, double& out) {
  constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
  if (e == 0 && w <= kExactLimit) {
    out = static_cast<double>(w);  // an integer of at most 53 bits is a double as it stands
    return true;
  }
  if (e >= 0 && e <= 27) {
    out = w == 0 ? 0.0 : round_product(u128{w} * kPow5.v[e], e);
    return true;
  }
  if (e < 0 && e >= -22 && w <= (std::uint64_t{1} << 53)) {
    out = d_div(static_cast<double>(w), kPow10[-e]);
    return true;
  }
  return false;
}

Magnitude round_scanned(const Scan& s) {
  double v = 0.0;
  // Short mantissas as they stand, trailing zeros and all.
  if (s.digits <= 19 && round_short(s.value, s.exponent - s.fraction_digits, v)) {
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

// The common form with every short path: false for any other text, which the full scan then
// reads again from the start, so that every status and every rounding outside this form stays
// with the paths above.
bool convert_common_form(std::string_view t, double& out) {
  number_detail::CommonForm f;
  if (!number_detail::read_common_form(t, f)) return false;
  if (number_detail::round_common_form_quickly(f, out)) return true;
  if (!round_short(f.mantissa, f.scale, out)) return false;
  if (f.negative) out = -out;
  return true;
}

DecimalResult decimal_to_double_scanned(std::string_view number_text) {
  const Scan s = scan_number(number_text);
  if (!s.found) return {0.0, 6103};
  const Magnitude m = round_scanned(s);
  if (m.overflow) return {0.0, 6102};
  if (s.end != number_text.size()) return {0.0, 6103};
  return {s.negative ? -m.value : m.value, 0};
}

}  // namespace

DecimalResult decimal_to_double(std::string_view number_text) {
  double v = 0.0;
  if (convert_common_form(number_text, v)) return {v, 0};
  return decimal_to_double_scanned(number_text);
}

DecimalResult decimal_to_double_general(std::string_view number_text) {
  const Scan s = scan_number(number_text);
  if (!s.found) return {0.0, 6103};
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
  if (m.overflow) return {0.0, 6102};
  if (s.end != number_text.size()) return {0.0, 6103};
  return {s.negative ? -m.value : m.value, 0};
}

NumberResult number_detail::convert_number_fully(std::string_view text) {
  double v = 0.0;
  if (!convert_common_form(text, v)) {
    const DecimalResult d = decimal_to_double_scanned(text);
    if (d.status != 0) return {0.0F, d.status};
    v = d.value;
  }
  return store_typed_real(v);
}

}  // namespace uplimit
