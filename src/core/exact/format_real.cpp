// The value field: seven significant digits of a Real, decided by exact integer arithmetic.
//
// A finite Real is x = m * 2^e with m < 2^24 and e in [-149, 104]. Everything below works on
// (m, e) with integers only; no floating-point operation, no library conversion and no heap
// take part, so the result cannot depend on the rounding mode or the precision control.
#include "core/exact/format_real.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/common/pow5.hpp"
#include "core/common/uint128.hpp"

namespace uplimit {
namespace {

using detail::kMaxOneWordPow5;
using detail::kPow5;
using detail::u128;

constexpr std::uint64_t kTen10 = 10'000'000'000ULL;
constexpr std::uint64_t kTen17 = 100'000'000'000'000'000ULL;

// floor(b * log10(2)), i.e. the largest k with 10^k <= 2^b. 78913 / 2^18 approximates log10(2)
// from below by 8e-7; over b in [-149, 127] the product never comes that close to an integer,
// so the floor is exact there (the tests' sample holds every power of two, i.e. every b).
constexpr int floor_log10_pow2(int b) { return (b * 78913) >> 18; }

struct Digits17 {
  std::uint64_t r;  // the exact value rounded to 17 digits, half up: in [10^16, 10^17]
  int exp10;        // E: |x| = 0.d1d2... * 10^E, d1 != 0, of the exact value
};

// The exact value of m * 2^e (m != 0) rounded to 17 significant digits, ties away from zero.
//
// Why it is exact: with b = floor(log2 x) and k = floor(b log10 2) we have 10^k <= x < 10^(k+2),
// so z = x * 10^(16-k) lies in [10^16, 10^18). z = m * 5^p * 2^(p+e) with p = 16 - k; every
// factor is an integer (or a power of two applied as an exact shift), and the products are
// formed in full width (one or two 128-bit words), never truncated. floor(z) and the bit
// that says "fraction of z >= 1/2" are read off the exact product. When p < 0 the value is
// m * 2^(e+p) / 5^-p, an exact 128-bit quotient with its remainder.
Digits17 round_to_17(std::uint32_t m, int e) {
  const int b = e + 31 - std::countl_zero(m);
  const int k = floor_log10_pow2(b);
  const int p = 16 - k;
  std::uint64_t whole = 0;  // floor(z)
  bool half = false;        // fraction of z >= 1/2
  if (p >= 0) {
    const int s = -(p + e);  // z = m * 5^p / 2^s
    if (p <= kMaxOneWordPow5) {
      const u128 prod = static_cast<u128>(m) * kPow5[p].low;
      if (s <= 0) {
        whole = static_cast<std::uint64_t>(prod << -s);  // z < 10^18: the shift keeps it all
      } else {
        const u128 twice = prod >> (s - 1);  // floor(2z): its last bit is the half bit
        whole = static_cast<std::uint64_t>(twice >> 1);
        half = (twice & 1) != 0;
      }
    } else {
      // m * 5^p needs up to 166 bits: prod = high * 2^64 + low, formed from the low word of
      // 5^p and its part above 2^64 (below 2^78, so m times it stays below 2^102). Here
      // 5^p > 2^64 > 10^18 > z, so s > 0; and s < 128 because z >= 10^16.
      const u128 lo_part = static_cast<u128>(m) * kPow5[p].low;
      const u128 hi_part = static_cast<u128>(m) * kPow5[p].high;
      const std::uint64_t low = static_cast<std::uint64_t>(lo_part);
      const u128 high = hi_part + (lo_part >> 64);
      if (s >= 64) {
        whole = static_cast<std::uint64_t>(high >> (s - 64));
        half = (s == 64) ? (low >> 63) != 0 : ((high >> (s - 65)) & 1) != 0;
      } else {
        // prod < 10^18 * 2^s < 2^124: high < 2^60, so high << 64 does not overflow.
        const u128 prod = (high << 64) | low;
        whole = static_cast<std::uint64_t>(prod >> s);
        half = ((prod >> (s - 1)) & 1) != 0;
      }
    }
  } else {
    // x >= 10^17 > 2^56: with m < 2^24 that makes e >= 34, and p >= 16 - 38 = -22, so the
    // shift e + p lies in [12, 103]: the numerator is an integer below 2^127, 5^-p < 2^52.
    const u128 num = static_cast<u128>(m) << (e + p);
    const std::uint64_t den = kPow5[-p].low;
    std::uint64_t rem = 0;
    whole = detail::divide_64(num, den, rem);  // z < 10^18: the quotient fits 64 bits
    half = 2 * rem >= den;
  }
  if (whole >= kTen17) {
    // x >= 10^(k+1): one digit too many. floor(z/10 + 1/2) = floor((floor(z) + 5) / 10), so
    // rounding the integer part alone is exact.
    return {(whole + 5) / 10, k + 2};
  }
  return {whole + (half ? 1 : 0), k + 1};
}

// The seven-digit step on 17 digits r = d1..d7 * 10^10 + t (t = d8..d17).
// round_up: the eighth digit is 5 or more, i.e. t >= 5 * 10^9, on the magnitude. An exact half
// (t = 5 * 10^9) is increased. In terms of the exact value this is "fraction beyond the seventh
// digit >= 0.5 - 0.5e-10": 17-digit rounding turns a remainder of 0.49999999995 and above into
// 0.5000000000, so a 4 and nine 9s followed by 5 or more is increased, by design. (No finite
// Real has that digit pattern, so the rule never shows; exact halves, such as 12345675 or 2^-11,
// are common.)
constexpr bool round_up(std::uint64_t tail) { return tail >= kTen10 / 2; }

// "00" .. "99": two digits per table read, so that seven digits take three divisions by
// constants (each a multiply and a shift) instead of seven.
constexpr std::array<char, 200> make_pairs() {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}
constexpr auto kPairs = make_pairs();

// Writes the seven digits of q (10^6 <= q < 10^7) to out[0..7).
void put_digits7(char* out, std::uint32_t q) {
  const std::uint32_t high = q / 10000;  // d1 d2 d3
  const std::uint32_t low = q % 10000;   // d4 d5 d6 d7
  out[0] = static_cast<char>('0' + high / 100);
  std::memcpy(out + 1, &kPairs[2 * (high % 100)], 2);
  std::memcpy(out + 3, &kPairs[2 * (low / 100)], 2);
  std::memcpy(out + 5, &kPairs[2 * (low % 100)], 2);
}

}  // namespace

// Exact by construction: round_to_17 reads the 17 digits off an exact integer product, the
// seven-digit step is integer division with the round_up rule above, and the text is copied
// from those integers. Zero, infinities and NaN are handled before any of it.
ValueField format_real(float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;

  ValueField f;
  char* const field = f.chars.data();
  std::memset(field, ' ', 15);

  if (biased == 0xFF) {
    // Never reaches the field in this program (a fault ends the run first); shown safely.
    if (fraction != 0) {
      std::memcpy(field + 12, "NaN", 3);
    } else if (negative) {
      std::memcpy(field + 6, "-Infinity", 9);
    } else {
      std::memcpy(field + 7, "Infinity", 8);
    }
    return f;
  }
  if (biased == 0 && fraction == 0) {  // zero of either sign: no sign is shown
    std::memcpy(field + 3, "0.000000E+00", 12);
    return f;
  }

  const std::uint32_t m = biased == 0 ? fraction : (fraction | 0x800000);
  const int e = (biased == 0 ? 1 : static_cast<int>(biased)) - 150;

  const Digits17 d = round_to_17(m, e);
  auto q = static_cast<std::uint32_t>(d.r / kTen10);
  if (round_up(d.r % kTen10)) ++q;
  int exp10 = d.exp10;
  if (q == 10'000'000) {  // the carry left the first digit: 9999999.5 -> 1000000, one decade up
    q = 1'000'000;
    ++exp10;
  }

  // The seven digits followed by the zeros that fill the fixed form's places beyond them.
  char digits[13];
  put_digits7(digits, q);
  std::memset(digits + 7, '0', 6);

  // Fixed form for 1 <= |x| < 10^7, chosen by the exponent before the seven-digit step. No
  // Real of that range carries into the next decade (below 10^E the spacing of Reals exceeds
  // half a unit of the seventh digit for every E in 1..7), so exp10 == d.exp10 there; the
  // second test only keeps the field within 15 characters should that ever change.
  if (d.exp10 >= 1 && exp10 <= 7) {
    // E integer digits, the point, six digits: E + 7 characters, right-aligned. The copies
    // have fixed sizes; the first writes past the point and is overwritten by the later ones.
    const int int_digits = exp10;
    char* out = field + (8 - int_digits);
    std::memcpy(out, digits, 7);
    out[int_digits] = '.';
    std::memcpy(out + int_digits + 1, digits + int_digits, 6);
    if (negative) out[-1] = '-';
  } else {
    // d.ddddddE+XX, 12 characters; the exponent shown is the one after the digit step.
    char* out = field + 3;
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, 6);
    const int shown = exp10 - 1;
    const int mag = shown < 0 ? -shown : shown;  // 0..45
    out[8] = 'E';
    out[9] = shown < 0 ? '-' : '+';
    std::memcpy(out + 10, &kPairs[2 * mag], 2);
    if (negative) out[-1] = '-';
  }
  return f;
}

}  // namespace uplimit
