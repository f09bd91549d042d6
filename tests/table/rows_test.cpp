// The pure pieces of uplimit-table: the row reader, the records, the messages, the command
// line.
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <uplimit/uplimit.h>

#include "diagnostics.hpp"
#include "options.hpp"
#include "record.hpp"
#include "rows.hpp"

namespace uplimit::table {
namespace {

struct RowCase {
  std::string_view line;
  LineKind kind;
  Fault fault;
  int status;
  std::array<float, 3> value;  // where read
};

constexpr LineKind kRow = LineKind::row;

TEST(RowReaderTest, SeparatorsNumbersAndFaults) {
  using std::string_view_literals::operator""sv;
  const RowCase cases[] = {
      {"0.9 0 1", kRow, Fault::none, 0, {0.9F, 0.0F, 1.0F}},
      {"  0.9\t\t-1.5 2  ", kRow, Fault::none, 0, {0.9F, -1.5F, 2.0F}},
      {"0.9,0,1", kRow, Fault::none, 0, {0.9F, 0.0F, 1.0F}},
      {"0.9 , 0 ,\t1", kRow, Fault::none, 0, {0.9F, 0.0F, 1.0F}},
      {"0.9 0 1\r", kRow, Fault::none, 0, {0.9F, 0.0F, 1.0F}},  // CR LF
      // The console's own number forms.
      {".95 1.5+3 2D+02", kRow, Fault::none, 0, {0.95F, 1500.0F, 200.0F}},
      {"", LineKind::skipped, Fault::none, 0, {}},
      {" \t \r", LineKind::skipped, Fault::none, 0, {}},
      {"# CL X0 SIGMA", LineKind::skipped, Fault::none, 0, {}},
      {"  #0.9 0 1", LineKind::skipped, Fault::none, 0, {}},
      {"cl x0 sigma", LineKind::header, Fault::none, 0, {}},
      {"CL,X0,Sigma", LineKind::header, Fault::none, 0, {}},
      // Not three numbers: too few, too many, empty fields, two commas.
      {"0.9 0", kRow, Fault::shape, kNotThreeNumbers, {}},
      {"0.9 0 1 2", kRow, Fault::shape, kNotThreeNumbers, {}},
      {"0.9,,1", kRow, Fault::shape, kNotThreeNumbers, {}},
      {",0.9 0 1", kRow, Fault::shape, kNotThreeNumbers, {}},
      {"0.9 0 1,", kRow, Fault::shape, kNotThreeNumbers, {}},
      {"0.9 ,, 1", kRow, Fault::shape, kNotThreeNumbers, {}},
      // Numbers that cannot be read: the console's F numbers, the first bad field counts.
      {"0.9 abc 1", kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, {0.9F, 0.0F, 1.0F}},
      {"0.9 0 1e39", kRow, Fault::read, UPLIMIT_BEYOND_REAL_RANGE, {0.9F, 0.0F, 0.0F}},
      {"1e309 1e39 1", kRow, Fault::read, UPLIMIT_TOO_LARGE_FOR_DOUBLE, {0.0F, 0.0F, 1.0F}},
      {"0.9 0\v 1", kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, {0.9F, 0.0F, 1.0F}},
      {"0.9 \"0\" 1", kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, {0.9F, 0.0F, 1.0F}},
      {"0.9 2*0 1", kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, {0.9F, 0.0F, 1.0F}},
      {"0.9 0\x00 1"sv, kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, {0.9F, 0.0F, 1.0F}},
      // Column names are a header only where allowed (see below), and only all three.
      {"cl x0 1", kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, {0.0F, 0.0F, 1.0F}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const Row row = read_row(c.line, true);
    EXPECT_EQ(row.kind, c.kind);
    EXPECT_EQ(row.fault, c.fault);
    EXPECT_EQ(row.status, c.status);
    if (c.fault == Fault::none || c.fault == Fault::read) {
      for (std::size_t i = 0; i < 3; ++i) {
        if (row.have[i]) {
          EXPECT_EQ(row.value[i], c.value[i]) << "field " << i;
        }
      }
    }
  }
  EXPECT_EQ(read_row("cl x0 sigma", false).fault, Fault::read);
  const Row bad = read_row("0.9 1e39 x", true);
  EXPECT_EQ(bad.bad_field, 1);
  EXPECT_EQ(bad.bad_text, "1e39");
  EXPECT_EQ((std::array<bool, 3>{true, false, false}), bad.have);
  const Row empty = read_row("0.9 ,, 1,", true);
  EXPECT_EQ(empty.fields, 4U);
  EXPECT_EQ(empty.empty_fields, 2U);
}

// Rows of counts: CL and B are the typed texts' doubles, N a count: a number whose exact value
// is a whole number from 0 to 2^63 - 1, however it is written. The double a text reads as
// cannot decide that (3.0000000000000001 is the double 3, 9223372036854775808 the double 2^63
// like 9223372036854775807); a text the number reader does not take at all keeps the reader's
// own status, as in every other column.
TEST(RowReaderTest, CountsAndBackgrounds) {
  struct Case {
    std::string_view line;
    Mode mode;
    LineKind kind;
    Fault fault;
    int status;
    int bad_field;
    std::int64_t count = 0;  // Mode::counts without a fault
    NotCount why = NotCount::none;
  };
  constexpr Mode kCounts = Mode::counts;
  constexpr Mode kExpected = Mode::expected;
  constexpr Fault kCount = Fault::count;
  const Case cases[] = {
      {"0.9 3 3", kCounts, kRow, Fault::none, 0, -1, 3},
      {"0.9, 007 ,0", kCounts, kRow, Fault::none, 0, -1, 7},
      {"0.9 9223372036854775807 1", kCounts, kRow, Fault::none, 0, -1, INT64_MAX},
      // Counts written otherwise: a sign, a point, an exponent (each of the console's forms).
      {"0.9 +3 3", kCounts, kRow, Fault::none, 0, -1, 3},
      {"0.9 -0 3", kCounts, kRow, Fault::none, 0, -1, 0},
      {"0.9 -0.000e-999 3", kCounts, kRow, Fault::none, 0, -1, 0},
      {"0.9 3. 3", kCounts, kRow, Fault::none, 0, -1, 3},
      {"0.9 3.0 3", kCounts, kRow, Fault::none, 0, -1, 3},
      {"0.9 1e3 3", kCounts, kRow, Fault::none, 0, -1, 1000},
      {"0.9 1+3 3", kCounts, kRow, Fault::none, 0, -1, 1000},
      {"0.9 2D+02 3", kCounts, kRow, Fault::none, 0, -1, 200},
      {"0.9 .5e1 3", kCounts, kRow, Fault::none, 0, -1, 5},
      {"0.9 1200e-2 3", kCounts, kRow, Fault::none, 0, -1, 12},
      {"0.9 0.0000000000000000000000000030e27 3", kCounts, kRow, Fault::none, 0, -1, 3},
      {"0.9 9.223372036854775807e18 3", kCounts, kRow, Fault::none, 0, -1, INT64_MAX},
      {"0.9 92233720368547758070e-1 3", kCounts, kRow, Fault::none, 0, -1, INT64_MAX},
      // Numbers that are not counts, each for its reason.
      {"0.9 3.5 3", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::fraction},
      {"0.9 3.0000000000000001 3", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::fraction},
      {"0.9 1200e-3 3", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::fraction},
      {"0.9 1e-999 3", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::fraction},
      {"0.9 -1 3", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::negative},
      {"0.9 -0.5 3", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::negative},
      {"0.9 9223372036854775808 1", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::too_large},
      {"0.9 1e19 3", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::too_large},
      {"0.9 10e18 3", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::too_large},
      {"0.9 1e30 3", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::too_large},
      {"0.9 abc 3", kCounts, kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, 1},
      {"0.9 0x10 3", kCounts, kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, 1},
      {"0.9 1e400 3", kCounts, kRow, Fault::read, UPLIMIT_TOO_LARGE_FOR_DOUBLE, 1},
      // The first bad field is the row's, whichever its kind.
      {"x 2.5 3", kCounts, kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, 0},
      {"0.9 2.5 1e39", kCounts, kRow, kCount, kNotACount, 1, 0, NotCount::fraction},
      {"0.9 3 1e39", kCounts, kRow, Fault::read, UPLIMIT_BEYOND_REAL_RANGE, 2},
      {"0.9 3", kCounts, kRow, Fault::shape, kNotThreeCountNumbers, -1},
      {"0.9,3,", kCounts, kRow, Fault::shape, kNotThreeCountNumbers, -1},
      {"CL N B", kCounts, LineKind::header, Fault::none, 0, -1},
      {"cl x0 sigma", kCounts, kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, 0},
      {"0.9 3", kExpected, kRow, Fault::none, 0, -1},
      {"0.9 3 3", kExpected, kRow, Fault::shape, kNotTwoNumbers, -1},
      {"0.9", kExpected, kRow, Fault::shape, kNotTwoNumbers, -1},
      {"0.9 b", kExpected, kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, 1},
      {"cl,b", kExpected, LineKind::header, Fault::none, 0, -1},
      {"cl sigma", Mode::gauss_expected, LineKind::header, Fault::none, 0, -1},
      {"cl b", Mode::gauss_expected, kRow, Fault::read, UPLIMIT_NOT_A_NUMBER, 0},
      {"0.9 2 1", Mode::gauss_expected, kRow, Fault::shape, kNotTwoNumbers, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const Row row = read_row(c.line, true, c.mode);
    EXPECT_EQ(row.kind, c.kind);
    EXPECT_EQ(row.fault, c.fault);
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.bad_field, c.bad_field);
    EXPECT_EQ(row.not_count, c.why);
    if (c.mode == kCounts && c.fault == Fault::none && c.kind == kRow) {
      EXPECT_EQ(row.count, c.count);
    }
  }
  const Row good = read_row("0.90000001 9223372036854775807 2.5", true, Mode::counts);
  EXPECT_EQ(good.typed[0], 0.90000001);  // the double, not the Real 0.9
  EXPECT_EQ(good.count, INT64_MAX);
  EXPECT_EQ(good.typed[2], 2.5);
  const Row background = read_row("0.95 1e-3", true, Mode::expected);
  EXPECT_EQ(background.typed[0], 0.95);
  EXPECT_EQ(background.typed[1], 1e-3);
  EXPECT_EQ(too_long_row(Mode::expected).status, kNotTwoNumbers);
}

// Each text is read once, as a double; the Real of a Gaussian row is that double rounded to
// single, which must be the Real the console stores for the text (uplimit_read_real): at
// halfway cases of single precision, the subnormals, the edge of the Real range.
TEST(RowReaderTest, RealsAreTheConsolesFromOneReading) {
  const std::string_view texts[] = {
      "0.9",
      "1.00000005960464477539",
      "1.0000000596046447753906",
      "3.4028234e38",
      "3.4028234663852886e38",
      "1e-45",
      "7e-46",
      "-1e-50",
      "1.5+3",
      "2D+02",
      "16777217",
      "0.1e-37",
      "1.17549435e-38",
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(std::string(text));
    float real = 0.0F;
    ASSERT_EQ(uplimit_read_real(text.data(), text.size(), &real), UPLIMIT_OK);
    for (const bool doubles : {true, false}) {
      const Row row = read_row("0.9 " + std::string(text) + " 1", true, Mode::gauss, doubles);
      ASSERT_EQ(row.fault, Fault::none);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(row.value[1]), std::bit_cast<std::uint32_t>(real));
    }
  }
}

// The records of one row of each kind, in every style.
TEST(RecordTest, EveryFormatAndDigitForm) {
  Row good = read_row("0.9 -1 1", true);
  Limits limits = compute_row(good, true);
  Row notice = read_row("0.9 -6 1", true);
  Limits notice_limits = compute_row(notice, true);
  // The records are the subject here, not the last bit of the unified interval (the C
  // library's erfc may differ in it from platform to platform): its ends are set to the
  // nearest doubles of the values to 16 digits, printed shortest. The ends are rounded outward
  // by the bound on their error, about 6e-14 here.
  ASSERT_NEAR(limits.upper, 0.8136458144760562, 2e-13);
  ASSERT_NEAR(notice_limits.upper, 0.1353381668295376, 2e-13);
  limits.upper = 0.8136458144760562;
  notice_limits.upper = 0.1353381668295376;
  Row fault = read_row("0.9 1 0", true);
  static_cast<void>(compute_row(fault, true));
  const Row unread = read_row("0.9 1e39 1", true);
  const Row shape = read_row("0.9 1", true);
  struct Case {
    Style style;
    const Row* row;
    const Limits* limits;
    std::string_view expected;
  };
  const Style csv{Format::csv, Digits::exact, false};
  const Style field{Format::csv, Digits::field, true};
  const Style tsv{Format::tsv, Digits::exact, true};
  const Style json{Format::json, Digits::exact, true};
  const Limits none;
  const Case cases[] = {
      {csv, &good, &limits, "7,0.9,-1,1,0.2817285,1.148226,0.8413448,\n"},
      {field, &good, &limits,
       "7,0.9,-1,1,2.817285E-01,1.148226,8.413448E-01,,0,"
       "0.8136458144760562\n"},
      {tsv, &notice, &notice_limits, "7\t0.9\t-6\t1\t-4.7182713\t\t1\t\t0\t0.1353381668295376\n"},
      {csv, &fault, &none, "7,0.9,1,0,,,,M6103\n"},
      {csv, &unread, &none, "7,0.9,1e39,1,,,,F6104\n"},
      {tsv, &shape, &none, "7\t\t\t\t\t\t\tT6001\t\t\n"},
      {json, &good, &limits,
       R"({"line":7,"cl":0.9,"x0":-1,"sigma":1,"simple":0.2817285,"recommended":1.148226,)"
       R"("p_neg":0.8413448,"status":null,"unified_lower":0,"unified_upper":0.8136458144760562})"
       "\n"},
      {json, &unread, &none,
       R"({"line":7,"cl":0.9,"x0":1e39,"sigma":1,"simple":null,"recommended":null,)"
       R"("p_neg":null,"status":"F6104","unified_lower":null,"unified_upper":null})"
       "\n"},
  };
  for (const Case& c : cases) {
    char buffer[kMaxRecord];
    const char* end = write_record(c.style, 7, *c.row, *c.limits, buffer);
    EXPECT_EQ(std::string_view(buffer, static_cast<std::size_t>(end - buffer)), c.expected);
  }
  EXPECT_EQ(header(csv), "line,cl,x0,sigma,simple,recommended,p_neg,status\n");
  EXPECT_EQ(header(tsv),
            "line\tcl\tx0\tsigma\tsimple\trecommended\tp_neg\tstatus\tunified_lower\t"
            "unified_upper\n");
  EXPECT_EQ(header(json), "");
}

// The longest record: every number at its longest, in the widest style.
TEST(RecordTest, LongestRecordFitsItsBound) {
  Row row = read_row("-1.17549435e-38 -1.17549435e-38 -1.17549435e-38", true);
  row.fault = Fault::none;
  Limits limits{-1.17549435e-38F,         -1.17549435e-38F,        -1.17549435e-38F, true,
                -2.2250738585072014e-308, -2.2250738585072014e-308};
  char buffer[kMaxRecord];
  const char* end = write_record(Style{Format::json, Digits::exact, true}, 18446744073709551615ULL,
                                 row, limits, buffer);
  EXPECT_LT(static_cast<std::size_t>(end - buffer), kMaxRecord);
}

// The records of the double-precision limits, from limits set here (the numbers are the
// library's business): every double shortest, --digits field changing only the console's
// Reals, a limit the library did not give empty, and the status where each mode has it.
TEST(RecordTest, CountsExpectedAndAccurateRecords) {
  Row count = read_row("0.9 6 3", true, Mode::counts);
  Limits counted;
  counted.counts = {7.5, 8.0, 0.15, 8.47};  // classical, bayes, the unified interval
  Row refused = read_row("1 6 3", true, Mode::counts);
  refused.fault = Fault::limit;
  refused.status = kNoLimit;
  Row partly = read_row("0.9 6 3", true, Mode::counts);  // one limit beyond the double range
  partly.fault = Fault::limit;
  partly.status = kNoLimit;
  Limits part = counted;
  part.counts[1] = Limits::kNone;  // bayes
  const Row not_count = read_row("0.9 2.5 3", true, Mode::counts);
  const Row background = read_row("0.9 3", true, Mode::expected);
  Limits expected;
  expected.expected = {4.421, 4.36, 2.44, 2.8, 5.91, 7.42};
  Row gauss = read_row("0.9 -5.2 1", true);
  Limits accurate = compute_row(gauss, false);
  accurate.accurate = 0.412618;
  Row no_accurate = read_row("0.9 1 -1", true);
  Limits kept = compute_row(no_accurate, false);
  no_accurate.fault = Fault::accurate;
  no_accurate.status = kNoAccurateLimit;

  const Style counts{Format::csv, Digits::field, false, false, Mode::counts};
  const Style counts_json{Format::json, Digits::exact, false, false, Mode::counts};
  const Style background_tsv{Format::tsv, Digits::exact, false, true, Mode::expected};
  const Style gauss_csv{Format::csv, Digits::exact, false, false, Mode::gauss, false, true};
  const Style gauss_both{Format::csv, Digits::field, true, false, Mode::gauss, false, true};
  const Limits none;
  struct Case {
    const Style* style;
    const Row* row;
    const Limits* limits;
    std::string_view expected;
  };
  const Case cases[] = {
      {&counts, &count, &counted, "7,0.9,6,3,7.5,8,0.15,8.47,\n"},
      {&counts, &refused, &none, "7,1,6,3,,,,,T6007\n"},
      {&counts, &partly, &part, "7,0.9,6,3,7.5,,0.15,8.47,T6007\n"},
      {&counts, &not_count, &none, "7,0.9,2.5,3,,,,,T6006\n"},
      {&counts_json, &count, &counted,
       R"({"line":7,"cl":0.9,"n":6,"b":3,"classical":7.5,"bayes":8,"unified_lower":0.15,)"
       R"("unified_upper":8.47,"status":null})"
       "\n"},
      {&background_tsv, &background, &expected,
       "f\t7\t0.9\t3\t4.421\t4.36\t2.44\t2.8\t5.91\t7.42\t\n"},
      {&gauss_csv, &gauss, &accurate, "7,0.9,-5.2,1,-3.9182713,1e+10,0.9999999,,0.412618\n"},
      {&gauss_both, &no_accurate, &kept,
       "7,0.9,1,-1,-2.817285E-01,-1.148226,8.413448E-01,T6003,,,\n"},
  };
  for (const Case& c : cases) {
    char buffer[kMaxRecord + 1];
    const char* end = write_record(*c.style, 7, *c.row, *c.limits, buffer, nullptr, "f");
    EXPECT_EQ(std::string_view(buffer, static_cast<std::size_t>(end - buffer)), c.expected);
  }
  EXPECT_EQ(header(counts), "line,cl,n,b,classical,bayes,unified_lower,unified_upper,status\n");
  EXPECT_EQ(header(background_tsv),
            "file\tline\tcl\tb\tmean\tmedian\tminus2\tminus1\tplus1\tplus2\tstatus\n");
  EXPECT_EQ(header(gauss_csv), "line,cl,x0,sigma,simple,recommended,p_neg,status,gauss_bayes\n");
  EXPECT_EQ(header(gauss_both),
            "line,cl,x0,sigma,simple,recommended,p_neg,status,unified_lower,unified_upper,"
            "gauss_bayes\n");
}

// The longest record of each mode: every number at its longest, in JSON.
TEST(RecordTest, LongestRecordOfEachModeFitsItsBound) {
  constexpr double kLong = -2.2250738585072014e-308;
  Row gauss = read_row("-1.17549435e-38 -1.17549435e-38 -1.17549435e-38", true);
  Limits all{-1.17549435e-38F,
             -1.17549435e-38F,
             -1.17549435e-38F,
             true,
             kLong,
             kLong,
             kLong,
             kLong,
             kLong};
  all.expected = {kLong, kLong, kLong, kLong, kLong, kLong};
  Row count = read_row("0.9 9223372036854775807 1", true, Mode::counts);
  count.typed = {kLong, kLong, kLong};
  Row background = read_row("0.9 1", true, Mode::expected);
  background.typed = {kLong, kLong, kLong};
  const std::pair<Style, const Row*> cases[] = {
      {Style{Format::json, Digits::exact, true, false, Mode::gauss, false, true}, &gauss},
      {Style{Format::json, Digits::exact, false, false, Mode::counts}, &count},
      {Style{Format::json, Digits::exact, false, false, Mode::expected}, &background},
  };
  for (const auto& [style, row] : cases) {
    char buffer[kMaxRecord];
    const char* end = write_record(style, 18446744073709551615ULL, *row, all, buffer);
    EXPECT_LT(static_cast<std::size_t>(end - buffer), kMaxRecord)
        << std::string_view(buffer, static_cast<std::size_t>(end - buffer));
  }
}

// JSON's number grammar decides how a typed text is echoed in JSON: as it is, or as a string.
TEST(RecordTest, JsonNumbersByTheGrammar) {
  const std::pair<std::string_view, bool> cases[] = {
      {"0", true},     {"-0", true},      {"0.9", true},       {"100000", true}, {"1e2", true},
      {"1E+02", true}, {"-1.5e-3", true}, {"+3", false},       {"1.", false},    {".5", false},
      {"01", false},   {"-", false},      {"1e", false},       {"1e+", false},   {"0x10", false},
      {"2D0", false},  {"1.5+3", false},  {"Infinity", false}, {"NaN", false},   {"1.e2", false},
      {"", false},     {"1 ", false},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(is_json_number(text), number) << text;
}

// The echoed texts need room of their own: a record holding the longest text the reader takes,
// at its widest once escaped, fits the row's room; a longer text is not echoed at all.
TEST(RecordTest, EchoedTextsFitTheRecordsRoom) {
  using std::string_view_literals::operator""sv;
  const std::string widest(kLongestNumber, '\x01');
  const std::string longer(kLongestNumber + 1, '7');
  for (const std::string& text : {widest, longer}) {
    const std::string line = text + " " + text + " " + text;  // the row's texts lie in it
    const Row row = read_row(line, true);
    ASSERT_EQ(row.fault, Fault::read);
    for (const Format format : {Format::csv, Format::tsv, Format::json}) {
      const Style style{format, Digits::exact, true, false, Mode::gauss, false, true};
      std::string buffer(record_room(row), '\0');
      ASSERT_LE(buffer.size(), kMaxRecord);
      const char* end = write_record(style, 18446744073709551615ULL, row, Limits{}, buffer.data());
      const std::string_view record(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
      EXPECT_LE(record.size(), buffer.size());
      EXPECT_EQ(record.find('\n'), record.size() - 1);
      if (text == longer) {
        EXPECT_EQ(record.find("777"), std::string_view::npos) << record;
      } else if (format == Format::json) {
        EXPECT_NE(record.find(R"("cl":"\u0001\u0001)"), std::string_view::npos);
      }
    }
  }
  // In CSV and TSV a text holding a quote or the separator is quoted, its quotes doubled.
  const Row quoted = read_row("0.9 \"1\" 1", true);
  char buffer[kMaxRecord];
  const char* end = write_record(Style{}, 1, quoted, Limits{}, buffer);
  EXPECT_EQ(std::string_view(buffer, static_cast<std::size_t>(end - buffer)),
            "1,0.9,\"\"\"1\"\"\",1,,,,F6103\n"sv);
}

// The file column: its field is made once a file, quoted or escaped as the format needs, and
// leads every record of that file.
TEST(RecordTest, FileColumn) {
  using std::string_view_literals::operator""sv;
  const Style csv{Format::csv, Digits::exact, false, true};
  const Style tsv{Format::tsv, Digits::exact, false, true};
  const Style json{Format::json, Digits::exact, false, true};
  struct Case {
    const Style* style;
    std::string_view name;
    std::string_view field;
  };
  const Case cases[] = {
      {&csv, "data.txt", "data.txt"},
      {&csv, "-", "-"},
      {&csv, "a,b \"c\".txt", "\"a,b \"\"c\"\".txt\""},
      {&csv, "a\tb", "a\tb"},
      {&csv, "line\nfeed\r", "\"line\nfeed\r\""},
      {&tsv, "a,b", "a,b"},
      {&tsv, "a\tb", "\"a\tb\""},
      {&json, "dir/data.txt", "\"dir/data.txt\""},
      {&json, "q\"b\\\x01\x7f\tü€😀", "\"q\\\"b\\\\\\u0001\x7f\\tü€😀\""},
      // Bytes that are not UTF-8 (a Latin-1 name, a cut sequence, an encoded surrogate, an
      // overlong form) cannot be in JSON: each becomes U+FFFD.
      {&json, "caf\xe9 \xe2\x82 \xed\xa0\x80 \xc0\xaf"sv,
       "\"caf\xef\xbf\xbd \xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
       "\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(file_field(*c.style, c.name), c.field) << c.name;

  Row good = read_row("0.9 0 1", true);
  const Limits limits = compute_row(good, false);
  const std::string long_name(300, 'n');
  const std::string field = file_field(json, long_name);
  std::string buffer(kMaxRecord + field.size(), '\0');
  const char* end = write_record(json, 3, good, limits, buffer.data(), nullptr, field);
  EXPECT_EQ(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())),
            R"({"file":")" + long_name +
                R"(","line":3,"cl":0.9,"x0":0,"sigma":1,"simple":1.2817285,)"
                R"("recommended":1.6452113,"p_neg":0.49999994,"status":null})"
                "\n");
  end = write_record(csv, 3, good, limits, buffer.data(), nullptr, "x.txt");
  EXPECT_EQ(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())),
            "x.txt,3,0.9,0,1,1.2817285,1.6452113,0.49999994,\n");
  EXPECT_EQ(header(csv), "file,line,cl,x0,sigma,simple,recommended,p_neg,status\n");
  EXPECT_EQ(header(Style{Format::tsv, Digits::exact, true, true}),
            "file\tline\tcl\tx0\tsigma\tsimple\trecommended\tp_neg\tstatus\tunified_lower\t"
            "unified_upper\n");
}

// Where the unified interval is asked for and not defined, the console's limits stay, with
// the status T6002 and a message naming the value at fault.
TEST(RecordTest, UnifiedIntervalNotDefined) {
  const Style csv{Format::csv, Digits::exact, true};
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0.49999997 0 1",
       "no unified interval: the unified interval of a Gaussian needs cl of at least 0.5 (cl = "
       "0.49999997, x0 = 0, sigma = 1)"},
      {"1 0 1",
       "no unified interval: cl must lie between 0 and 1 (neither 0 nor 1) (cl = 1, x0 = 0, sigma "
       "= 1)"},
      {"-2 0 1",
       "no unified interval: cl must lie between 0 and 1 (neither 0 nor 1) (cl = -2, x0 = 0, sigma "
       "= 1)"},
      {"0.9 1 -0.5", "no unified interval: sigma must be above 0 (cl = 0.9, x0 = 1, sigma = -0.5)"},
  };
  for (const auto& [line, message] : cases) {
    Row row = read_row(line, true);
    const Limits limits = compute_row(row, true);
    EXPECT_EQ(row.fault, Fault::unified) << line;
    EXPECT_EQ(status_code(row), "T6002") << line;
    EXPECT_EQ(describe(row, 1 << 20), "T6002: " + std::string(message));
    char buffer[kMaxRecord];
    const std::string record(buffer, write_record(csv, 1, row, limits, buffer));
    EXPECT_NE(record.find(",T6002,,\n"), std::string::npos) << record;
    EXPECT_EQ(record.find(",,,,T6002"), std::string::npos) << "the console's limits are kept";
  }
  Row edge = read_row("0.5 0 1", true);
  static_cast<void>(compute_row(edge, true));
  EXPECT_EQ(edge.fault, Fault::none);
  Row plain = read_row("0.3 0 1", true);
  static_cast<void>(compute_row(plain, false));
  EXPECT_EQ(plain.fault, Fault::none);
}

// The unified interval of a row is the library's for the typed texts read as doubles, as
// on the page, not for the Reals the row shows: 0.90000001 and 0.9 are one Real but two
// doubles, and CL 0.99999999, the Real 1, still has an interval while 0.4999999999, the Real
// 0.5, has none.
TEST(RecordTest, UnifiedIntervalOfTheTypedTexts) {
  const std::array<std::string_view, 3> rows[] = {
      {"0.9", "1.1", "1"},      {"0.90000001", "0.1", "1"}, {"0.95", "1e-50", "2.5"},
      {".68", "-1.5D0", "0.3"}, {"0.99999999", "0", "1"},   {"0.4999999999", "0", "1"},
  };
  for (const auto& texts : rows) {
    const std::string line =
        std::string(texts[0]) + " " + std::string(texts[1]) + " " + std::string(texts[2]);
    std::array<double, 3> typed{};
    for (std::size_t i = 0; i < typed.size(); ++i)
      ASSERT_EQ(uplimit_read_double(texts[i].data(), texts[i].size(), &typed[i]), UPLIMIT_OK);
    double lower = 0.0;
    double upper = 0.0;
    const bool defined =
        uplimit_unified_interval(typed[0], typed[1], typed[2], &lower, &upper) == UPLIMIT_OK;
    Row row = read_row(line, true);
    const Limits limits = compute_row(row, true);
    EXPECT_EQ(limits.unified, defined) << line;
    EXPECT_EQ(row.fault, defined ? Fault::none : Fault::unified) << line;
    if (defined) {
      EXPECT_EQ(limits.lower, lower) << line;
      EXPECT_EQ(limits.upper, upper) << line;
    }
  }
  Row low = read_row("0.4999999999 0 1", true);
  static_cast<void>(compute_row(low, true));
  EXPECT_EQ(describe(low, 1 << 20),
            "T6002: no unified interval: the unified interval of a Gaussian needs cl of at least "
            "0.5 (cl = 0.4999999999, x0 = 0, "
            "sigma = 1)");
}

// The messages of the rows of counts and of the accurate limit: the value the library refuses,
// or its words for a result beyond the double range.
TEST(RecordTest, MessagesOfTheDoublePrecisionLimits) {
  const std::pair<std::string_view, std::string_view> counts[] = {
      {"0.9 2.5 3", "T6006: not a count: not a whole number (n \"2.5\")"},
      {"0.9 3.0000000000000001 3",
       "T6006: not a count: not a whole number (n \"3.0000000000000001\")"},
      {"0.9 -2 3", "T6006: not a count: a negative number (n \"-2\")"},
      {"0.9 1e19 3", "T6006: not a count: beyond 9223372036854775807 (n \"1e19\")"},
      {"0.9 abc 3", "F6103: value is not a number (n \"abc\")"},
      {"0.9 3 x", "F6103: value is not a number (b \"x\")"},
      {"0.9 3", "T6004: expected 3 numbers (cl n b), found 2"},
      {"1 3 3",
       "T6007: no limit: cl must lie between 0 and 1 (neither 0 nor 1) (cl = 1, n = 3, b = 3)"},
      {"0 3 3",
       "T6007: no limit: cl must lie between 0 and 1 (neither 0 nor 1) (cl = 0, n = 3, b = 3)"},
      {"0.9 3 -1",
       "T6007: no limit: b cannot be negative: an expected background is 0 or more (cl = 0.9, n = "
       "3, b = -1)"},
      // A count method's own rule, in the library's words, with the row's values.
      {"0.3 3 1",
       "T6007: no limit: the unified interval of a count needs cl of at least 0.5 (cl = 0.3, "
       "n = 3, b = 1)"},
      {"0.9 3 2e5",
       "T6007: no limit: the unified interval needs n below 2^53 and b of at most 1e5 (cl = 0.9, "
       "n = 3, b = 2e+05)"},
      {"0.9 3 1e17",
       "T6007: no limit: the classical and Bayesian limits need b of at most 1e6 (any b at n = 0) "
       "(cl = 0.9, n = 3, b = 1e+17)"},
  };
  for (const auto& [line, message] : counts) {
    Row row = read_row(line, true, Mode::counts);
    static_cast<void>(count_limits(row, false));
    EXPECT_EQ(describe(row, 1 << 20), message) << line;
  }
  Row background = read_row("0.9 -0.5", true, Mode::expected);
  static_cast<void>(count_limits(background, true));
  EXPECT_EQ(describe(background, 1 << 20),
            "T6007: no limit: b cannot be negative: an expected background is 0 or more (cl = 0.9, "
            "b = -0.5)");
  EXPECT_EQ(describe(read_row("0.9 3 3", true, Mode::expected), 1 << 20),
            "T6005: expected 2 numbers (cl b), found 3");
  // Where the values are all accepted, a missing limit lies beyond the double range.
  Row beyond = read_row("0.9 3 3", true, Mode::counts);
  beyond.fault = Fault::limit;
  beyond.status = kNoLimit;
  beyond.rule = 13;  // the result beyond the double range
  EXPECT_EQ(describe(beyond, 1 << 20),
            "T6007: no limit: the result lies beyond the double range (cl = 0.9, n = 3, b = 3)");

  // The accurate limit takes what the console does not check: a negative sigma, a CL of 1.
  const std::pair<std::string_view, std::string_view> gauss[] = {
      {"0.9 1 -1",
       "T6003: no accurate limit: sigma must be above 0 (cl = 0.9, x0 = 1, sigma = -1)"},
      {"1 0 1",
       "T6003: no accurate limit: cl must lie between 0 and 1 (neither 0 nor 1) (cl = 1, x0 = 0, "
       "sigma = 1)"},
  };
  for (const auto& [line, message] : gauss) {
    Row row = read_row(line, true);
    const Limits limits = compute_row(row, false, true);
    EXPECT_EQ(row.fault, Fault::accurate) << line;
    EXPECT_EQ(describe(row, 1 << 20), message) << line;
    EXPECT_TRUE(std::isnan(limits.accurate)) << line;
  }
  // Both missing: the unified interval names the status.
  Row both = read_row("0.9 1 -1", true);
  static_cast<void>(compute_row(both, true, true));
  EXPECT_EQ(status_code(both), "T6002");
}

TEST(RecordTest, MessagesNameTheColumnAndShowTheTextSafely) {
  using std::string_view_literals::operator""sv;
  EXPECT_EQ(describe(read_row("0.9 1.2x 1", true), 1 << 20),
            "F6103: value is not a number (x0 \"1.2x\")");
  EXPECT_EQ(describe(read_row("0.9 0 \"a\\\x01\x00\xff\""sv, true), 1 << 20),
            "F6103: value is not a number (sigma \"\\\"a\\\\\\x01\\x00\\xff\\\"\")"sv);
  EXPECT_EQ(describe(read_row(std::string(300, '7') + " 0 1", true), 1 << 20),
            "F6103: value is not a number (cl \"" + std::string(40, '7') + "\"...)");
  EXPECT_EQ(describe(read_row("0.9 0 1 2", true), 1 << 20),
            "T6001: expected 3 numbers (cl x0 sigma), found 4");
  EXPECT_EQ(describe(read_row(",0.9,", true), 1 << 20),
            "T6001: expected 3 numbers (cl x0 sigma), found 3 fields, 2 of them empty");
  EXPECT_EQ(describe(too_long_row(), 1 << 20),
            "T6001: expected 3 numbers (cl x0 sigma), found a line longer than 1048576 bytes");
}

// The texts that name a file on standard error beyond those the command tests reach (a failed
// write, the progress line) escape the name as the values are escaped.
TEST(RecordTest, NamesOnStandardErrorAreEscaped) {
  const std::string name = "a\nb\x1b[2J\\.txt";
  const std::string shown = "a\\x0ab\\x1b[2J\\\\.txt";
  EXPECT_EQ(output_message("'" + name + "'", ENOSPC),
            "uplimit-table: error writing '" + shown + "': No space left on device\n");
  EXPECT_EQ(progress_text(10, 1.0, 1, 2, name),
            "uplimit-table: 10 rows, 10 rows/s, 50% of " + shown);
}

TEST(ArgumentsTest, OptionsFilesAndUsageErrors) {
  auto parse = [](std::vector<std::string_view> args) { return parse_arguments(args); };
  ParsedArguments p = parse(
      {"--format=json", "a.txt", "-", "--digits", "field", "-oout.csv", "--unified", "--", "-x"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.files, (std::vector<std::string>{"a.txt", "-", "-x"}));
  EXPECT_EQ(p.options.output, "out.csv");
  EXPECT_EQ(p.options.style.format, Format::json);
  EXPECT_EQ(p.options.style.digits, Digits::field);
  EXPECT_TRUE(p.options.style.unified);
  p = parse({"-o", "x", "--format", "tsv", "--output=y"});
  EXPECT_EQ(p.options.output, "y");
  EXPECT_EQ(p.options.files, (std::vector<std::string>{"-"}));
  EXPECT_FALSE(p.options.style.file);
  // The file column: on with more than one input, or asked for with -H.
  EXPECT_TRUE(parse({"a.txt", "-"}).options.style.file);
  EXPECT_TRUE(parse({"-H"}).options.style.file);
  EXPECT_TRUE(parse({"--with-filename", "a.txt"}).options.style.file);
  EXPECT_FALSE(parse({"a.txt"}).options.style.file);
  // "-o -" is standard output.
  EXPECT_EQ(parse({"-o", "-", "a.txt"}).options.output, "");
  EXPECT_EQ(parse({"--output=-"}).options.output, "");
  EXPECT_TRUE(parse({"-h"}).options.help);
  EXPECT_TRUE(parse({"--version"}).options.version);

  const std::pair<std::vector<std::string_view>, std::string_view> bad[] = {
      {{"--frmat=csv"}, "unknown option '--frmat=csv'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--format=xml"}, "invalid format 'xml' (csv, tsv or json)"},
      {{"--digits", "7"}, "invalid digits '7' (exact or field)"},
      {{"--digits"}, "option '--digits' needs a value"},
      {{"-o"}, "option '-o' needs a value"},
      {{"--output="}, "option '--output' needs a file name"},
      {{"--unified=yes"}, "option '--unified' takes no value"},
      {{"-hx"}, "option '-h' takes no value"},
      {{"-Hx"}, "option '-H' takes no value"},
      // The options of one kind of row with the other's.
      {{"--raw"}, "option '--raw' needs '--counts' or '--expected'"},
      {{"--method=bayes"}, "option '--method' needs '--expected'"},
      {{"--counts", "--method", "bayes"}, "option '--method' needs '--expected'"},
      {{"--expected", "--method=fc"},
       "invalid method 'fc' (classical, bayes, unified or unified_raw)"},
      {{"--expected", "--method"}, "option '--method' needs a value"},
      // --raw is --method unified_raw: with another method it contradicts, in either order.
      {{"--expected", "--raw", "--method", "bayes"},
       "option '--raw' (the method unified_raw) conflicts with '--method bayes'"},
      {{"--counts", "--expected", "--method=classical", "--raw"},
       "option '--raw' (the method unified_raw) conflicts with '--method classical'"},
      {{"--expected", "--unified"}, "option '--unified' is for CL X0 SIGMA rows, not '--expected'"},
      {{"--expected", "--counts", "--accurate"},
       "option '--accurate' is for CL X0 SIGMA rows, not '--expected'"},
      {{"--accurate", "--counts"}, "option '--accurate' is for CL X0 SIGMA rows, not '--counts'"},
      {{"--counts", "--unified"}, "option '--unified' is for CL X0 SIGMA rows, not '--counts'"},
      {{"--counts=1"}, "option '--counts' takes no value"},
  };
  for (const auto& [args, message] : bad) EXPECT_EQ(parse(args).error, message);
}

TEST(ArgumentsTest, KindsOfRow) {
  auto parse = [](std::vector<std::string_view> args) { return parse_arguments(args); };
  const Style gauss = parse({"--accurate", "--unified"}).options.style;
  EXPECT_EQ(gauss.mode, Mode::gauss);
  EXPECT_TRUE(gauss.accurate);
  EXPECT_TRUE(gauss.unified);
  const Style counts = parse({"--counts", "--raw", "--digits=field"}).options.style;
  EXPECT_EQ(counts.mode, Mode::counts);
  EXPECT_TRUE(counts.raw);
  EXPECT_EQ(parse({"--expected", "a.txt", "--counts"}).options.style.mode, Mode::expected);
  EXPECT_FALSE(parse({"--counts"}).options.style.raw);
  // The expected limits: of a Gaussian without --counts, of a count with it; the method
  // unified unless another is asked for, --raw being unified_raw.
  struct Expected {
    std::vector<std::string_view> args;
    Mode mode;
    int method;
  };
  const Expected expected[] = {
      {{"--expected"}, Mode::gauss_expected, UPLIMIT_UNIFIED},
      {{"--expected", "--counts"}, Mode::expected, UPLIMIT_UNIFIED},
      {{"--expected", "--method=bayes"}, Mode::gauss_expected, UPLIMIT_BAYES},
      {{"--method", "classical", "--counts", "--expected"}, Mode::expected, UPLIMIT_CLASSICAL},
      {{"--expected", "--method=bayes", "--method=unified"}, Mode::gauss_expected, UPLIMIT_UNIFIED},
      {{"--expected", "--raw"}, Mode::gauss_expected, UPLIMIT_UNIFIED_RAW},
      {{"--expected", "--counts", "--raw", "--method=unified_raw"},
       Mode::expected,
       UPLIMIT_UNIFIED_RAW},
  };
  for (const auto& [args, mode, method] : expected) {
    const ParsedArguments p = parse(args);
    ASSERT_EQ(p.error, "") << args[0];
    EXPECT_EQ(p.options.style.mode, mode) << args.size();
    EXPECT_EQ(p.options.style.method, method) << args.size();
  }
}

}  // namespace
}  // namespace uplimit::table
