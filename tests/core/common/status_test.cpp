// The table of status words: the console's report lines byte for byte, one entry per kind and
// number, and words for every status a front end can give.
#include "core/common/status.hpp"

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace uplimit {
namespace {

// A lookup is a constant: the console finds its words without running anything.
static_assert(status_text(kReadKind, 6501) == "end of input");
static_assert(status_text(kTableKind, 6103).empty());

// The console's report lines, written out here rather than taken from the table, so that a
// change of a word in the table fails here: these bytes are the program's output.
TEST(StatusTextTest, TheConsolesWordsByteForByte) {
  // One number, two meanings: the kind tells them apart.
  EXPECT_STRNE(status_message(kFaultKind, 6103), status_message(kReadKind, 6103));
  const std::pair<int, std::string_view> faults[] = {
      {6101, "floating-point error: invalid"},
      {6102, "floating-point error: denormal"},
      {6103, "floating-point error: divide by zero"},
      {6104, "floating-point error: overflow"},
      {6105, "floating-point error: underflow"},
      {6106, "floating-point error: inexact"},
      {6110, "floating-point error: stack overflow"},
      {6201, "DOMAIN error"},
      {6202, "SING error"},
      {6203, "OVERFLOW error"},
  };
  const std::pair<int, std::string_view> reads[] = {
      {6100, "repeat count does not fit in 32 bits"},
      {6101, "repeat count holds a character that is not a digit"},
      {6102, "number is too large for double precision"},
      {6103, "value is not a number"},
      {6104, "number is beyond the range of a single-precision real"},
      {6302, "repeat count has a second number sign"},
      {6303, "repeat count has a base other than 2 to 36"},
      {6407, "input line is too long"},
      {6421, "writing standard output was refused"},
      {6422, "no room left to write standard output"},
      {6500, "reading standard input failed"},
      {6501, "end of input"},
      {6502, "repeat count is zero"},
      {6503, "second asterisk in a repeated value"},
      {6504, "quoted or parenthesised text where a number is expected"},
      {6700, "no memory for a console unit"},
      {6741, "zero raised to a negative power"},
  };
  for (const auto& [number, text] : faults) EXPECT_EQ(status_text(kFaultKind, number), text);
  for (const auto& [number, text] : reads) EXPECT_EQ(status_text(kReadKind, number), text);
}

TEST(StatusTextTest, OneEntryPerKindAndNumberWithOneLineOfWords) {
  std::set<std::pair<char, int>> seen;
  for (const StatusText& s : kStatusTexts) {
    SCOPED_TRACE(std::string(1, s.kind) + std::to_string(s.number));
    EXPECT_TRUE(seen.insert({s.kind, s.number}).second) << "a second entry";
    EXPECT_NE(std::string_view("MFTAC").find(s.kind), std::string_view::npos);
    for (const char* words : {s.text, s.explanation}) {
      if (words == nullptr) continue;
      const std::string_view w(words);
      EXPECT_FALSE(w.empty());
      for (char c : w) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "printable ASCII only: " << w;
    }
    EXPECT_NE(s.text, nullptr);
    EXPECT_EQ(status_message(s.kind, s.number), s.explanation != nullptr ? s.explanation : s.text);
  }
  // Every status a front end gives has words: the library's calls, uplimit-table's rows.
  const std::pair<char, int> given[] = {
      {kFaultKind, 6101},  {kFaultKind, 6103},    {kFaultKind, 6104}, {kReadKind, 6102},
      {kReadKind, 6103},   {kReadKind, 6104},     {kTableKind, 6001}, {kTableKind, 6002},
      {kTableKind, 6003},  {kTableKind, 6004},    {kTableKind, 6005}, {kTableKind, 6006},
      {kTableKind, 6007},  {kTableKind, 6008},    {kTableKind, 6009}, {kArgumentKind, -1},
      {kArgumentKind, -2}, {kArgumentKind, 6104},
  };
  for (const auto& [kind, number] : given) EXPECT_NE(status_message(kind, number), nullptr);
  EXPECT_EQ(status_message(kFaultKind, 0), nullptr);
}

}  // namespace
}  // namespace uplimit
