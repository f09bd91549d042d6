#include "console/list_scan.hpp"

namespace uplimit {
namespace {

constexpr std::uint64_t kCountLimit = 0xFFFFFFFFULL;  // saturation point of the accumulators

// The value of an alphanumeric digit, or 36 (below no base) for anything else.
unsigned digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A') + 10;
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 10;
  return 36;
}

}  // namespace

RepeatCount parse_repeat_count(std::string_view text) {
  std::size_t hashes = 0;
  std::size_t hash_at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#') {
      if (++hashes == 2) return {0, 6302};
      hash_at = i;
    }
  }

  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  unsigned base = 10;
  std::size_t digits_from = i;
  if (hashes == 1) {
    // The base is decimal; it saturates so that a long run of digits is still "not 2 to 36".
    std::uint64_t b = 0;
    for (std::size_t k = i; k < hash_at; ++k) {
      if (text[k] < '0' || text[k] > '9') return {0, 6101};
      b = b * 10 + static_cast<unsigned>(text[k] - '0');
      if (b > 36) b = 37;
    }
    if (b == 0) b = 16;
    if (b < 2 || b > 36) return {0, 6303};
    base = static_cast<unsigned>(b);
    digits_from = hash_at + 1;
  }

  // Every character is checked before the range, so "99999999999x" is the bad character
  // (F6101) rather than the size. The accumulator saturates just above 2^32 - 1.
  std::uint64_t magnitude = 0;
  for (std::size_t k = digits_from; k < text.size(); ++k) {
    const unsigned d = digit_value(text[k]);
    if (d >= base) return {0, 6101};
    magnitude = magnitude * base + d;
    if (magnitude > kCountLimit) magnitude = kCountLimit + 1;
  }

  // A decimal count is a signed 32-bit integer (down to -2147483648); a based count is a
  // 32-bit pattern, so 16#FFFFFFFF is 4294967295 copies rather than a count that turns
  // negative and never runs out.
  const std::uint64_t limit =
      hashes == 1 ? kCountLimit : (negative ? 2147483648ULL : 2147483647ULL);
  if (magnitude > limit) return {0, 6100};

  // A count gives that many targets a value; below one it has no meaning, and a negative
  // count would never run out (the slash after it would no longer end the list), so every
  // count below 1 is refused like 0.
  if (negative || magnitude == 0) return {0, 6502};
  return {static_cast<std::uint32_t>(magnitude), 0};
}

}  // namespace uplimit
