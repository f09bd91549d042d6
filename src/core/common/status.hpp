// The words of every status: one table, keyed by kind and number, from which the console's
// reports, the library's messages (C, C++, Python), uplimit-table and the page all take them.
//
// A number alone does not name a status: 6103 is the fault "divide by zero" (M) and the text
// that is not a number (F); 6104 the overflow (M) and the number beyond the Real range (F).
// Hence the kind letter, which is also the letter the console writes before the number.
//
// Pure and constant: the table is a constexpr array, so that a lookup can be checked at
// compile time and the console needs nothing at run time to find its words.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "core/common/rules.hpp"

namespace uplimit {

// The kinds, as the letters of the status codes.
// M: a fault of the arithmetic (the console's M reports).
inline constexpr char kFaultKind = 'M';
// F: the console's F reports, a number that cannot be read among them.
inline constexpr char kReadKind = 'F';
// T: uplimit-table's own statuses of a row.
inline constexpr char kTableKind = 'T';
// A: the library's statuses that the console cannot give.
inline constexpr char kArgumentKind = 'A';
// R: the rules by which the methods refuse an element (rules.hpp), by number.
inline constexpr char kRuleKind = 'R';
// C: why a number is not a count (uplimit_read_count's reasons).
inline constexpr char kCountKind = 'C';

struct StatusText {
  char kind;
  int number;
  // The words of the status. For M and F they are the console's report line, byte for byte
  // (the line after "- "; for M6201..M6203 the console writes the function's name and ": "
  // before them). Never empty, never null; NUL-terminated (a string literal), so that the C
  // interface can hand them out as they are.
  const char* text;
  // A longer explanation for the library's front ends, which know the cause in their own
  // computation (M6103 arises there only from sigma = 0); null where the text says it all.
  const char* explanation;
};

inline constexpr StatusText kStatusTexts[] = {
    // The arithmetic's traps: the console's words, and what causes each in one pass.
    {kFaultKind, 6101, "floating-point error: invalid",
     "invalid operation (sigma = 0 with X0 = 0)"},
    {kFaultKind, 6102, "floating-point error: denormal", nullptr},
    {kFaultKind, 6103, "floating-point error: divide by zero", "division by zero (sigma = 0)"},
    {kFaultKind, 6104, "floating-point error: overflow",
     "overflow: a result beyond the largest single-precision real"},
    {kFaultKind, 6105, "floating-point error: underflow", nullptr},
    {kFaultKind, 6106, "floating-point error: inexact", nullptr},
    {kFaultKind, 6110, "floating-point error: stack overflow", nullptr},
    // The errors of exp, log, sqrt and the real power.
    {kFaultKind, 6201, "DOMAIN error", nullptr},
    {kFaultKind, 6202, "SING error", nullptr},
    {kFaultKind, 6203, "OVERFLOW error", nullptr},
    // The console's F reports.
    {kReadKind, 6100, "repeat count does not fit in 32 bits", nullptr},
    {kReadKind, 6101, "repeat count holds a character that is not a digit", nullptr},
    {kReadKind, 6102, "number is too large for double precision", nullptr},
    {kReadKind, 6103, "value is not a number", nullptr},
    {kReadKind, 6104, "number is beyond the range of a single-precision real", nullptr},
    {kReadKind, 6302, "repeat count has a second number sign", nullptr},
    {kReadKind, 6303, "repeat count has a base other than 2 to 36", nullptr},
    {kReadKind, 6407, "input line is too long", nullptr},
    {kReadKind, 6421, "writing standard output was refused", nullptr},
    {kReadKind, 6422, "no room left to write standard output", nullptr},
    {kReadKind, 6500, "reading standard input failed", nullptr},
    {kReadKind, 6501, "end of input", nullptr},
    {kReadKind, 6502, "repeat count is zero", nullptr},
    {kReadKind, 6503, "second asterisk in a repeated value", nullptr},
    {kReadKind, 6504, "quoted or parenthesised text where a number is expected", nullptr},
    {kReadKind, 6700, "no memory for a console unit", nullptr},
    {kReadKind, 6741, "zero raised to a negative power", nullptr},
    // uplimit-table: a row that is not three numbers, and a unified interval asked for that
    // is not defined (the row keeps the console's limits); an accurate limit not defined (the
    // same), the rows of counts (--counts, --expected) that are not numbers of their kind, and
    // a count's limits the library refuses; the rows of --nuisance, whose columns a file's
    // header names, without a field for each, or with an empty cell where a value is needed.
    {kTableKind, 6001, "expected 3 numbers (cl x0 sigma)", nullptr},
    {kTableKind, 6002, "no unified interval", nullptr},
    {kTableKind, 6003, "no accurate limit", nullptr},
    {kTableKind, 6004, "expected 3 numbers (cl n b)", nullptr},
    {kTableKind, 6005, "expected 2 numbers (cl b)", nullptr},
    {kTableKind, 6006, "not a count", nullptr},
    {kTableKind, 6007, "no limit", nullptr},
    {kTableKind, 6008, "expected as many fields as the header has columns", nullptr},
    {kTableKind, 6009, "empty where a value is needed", nullptr},
    // The library's own: arguments no typed input can give, and a double-precision limit or
    // interval end beyond the double range (its number is that of the overflow,
    // UPLIMIT_OVERFLOW).
    {kArgumentKind, -1, "an argument is NaN or infinite", nullptr},
    {kArgumentKind, -2, "an argument is outside its allowed range", nullptr},
    // The statuses of a single rule have that rule's words.
    {kArgumentKind, -3, rule_words(static_cast<int>(Rule::count_unified_level)), nullptr},
    {kArgumentKind, -4, rule_words(static_cast<int>(Rule::background_range)), nullptr},
    {kArgumentKind, -5, rule_words(static_cast<int>(Rule::unified_range)), nullptr},
    {kArgumentKind, -6, rule_words(static_cast<int>(Rule::stopped)), nullptr},
    {kArgumentKind, 6104, rule_words(static_cast<int>(Rule::overflow)), nullptr},
    // Why a number is not a count: a negative number (-0 is the count 0), one that is not
    // whole by its exact value, one beyond the int64 counts.
    {kCountKind, 1, "a negative number", nullptr},
    {kCountKind, 2, "not a whole number", nullptr},
    {kCountKind, 3, "beyond 9223372036854775807", nullptr},
};

// The index of the entry of kind and number, or the table's size when the pair has none. An
// index, not a pointer: GCC does not take a pointer's comparison with null as a constant under
// the sanitizers, and the lookups are used in constant expressions.
[[nodiscard]] constexpr std::size_t find_status(char kind, int number) {
  std::size_t i = 0;
  for (const StatusText& s : kStatusTexts) {
    if (s.kind == kind && s.number == number) return i;
    ++i;
  }
  return i;
}

// The words of kind and number; empty for a pair the table does not hold.
[[nodiscard]] constexpr std::string_view status_text(char kind, int number) {
  const std::size_t i = find_status(kind, number);
  return i == std::size(kStatusTexts) ? std::string_view() : std::string_view(kStatusTexts[i].text);
}

// What a library front end says: the explanation where there is one, else the words; null for
// a pair the table does not hold.
[[nodiscard]] inline const char* status_message(char kind, int number) {
  if (kind == kRuleKind) return rule_words(number);
  const std::size_t i = find_status(kind, number);
  if (i == std::size(kStatusTexts)) return nullptr;
  const StatusText& s = kStatusTexts[i];
  return s.explanation != nullptr ? s.explanation : s.text;
}

}  // namespace uplimit
