// The pure pieces of uplimit-table's rows of a count with nuisances (--nuisance): the header
// that names a file's columns, the rows read under it, the forms their cells choose, their
// records and messages, and the options.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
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

// The inputs by name, as the tests write them.
std::uint8_t input(std::string_view name) {
  for (std::size_t k = 0; k < kNuisanceColumns; ++k)
    if (kNuisanceInputs[k].name == name) return static_cast<std::uint8_t>(k);
  ADD_FAILURE() << "no input " << name;
  return 0;
}

std::vector<std::string_view> names(const Header& header) {
  std::vector<std::string_view> named;
  for (std::size_t i = 0; i < header.size; ++i)
    named.push_back(kNuisanceInputs[header.input[i]].name);
  return named;
}

Header header_of(std::string_view line) {
  const HeaderReading reading = read_header(line);
  EXPECT_EQ(reading.fault, HeaderFault::none) << line;
  return reading.header;
}

constexpr std::string_view kEvery = "cl,n,b,b_sd,off,tau,eff,eff_sd,eff_k,eff_m";

TEST(NuisanceHeaderTest, ColumnsByNameInAnyOrderAndCase) {
  struct Good {
    std::string_view line;
    std::vector<std::string_view> columns;
    bool tabs;
  };
  const Good good[] = {
      {"cl,n,b", {"cl", "n", "b"}, false},
      {" N , CL,Off,TAU \r", {"n", "cl", "off", "tau"}, false},
      {"eff_m eff_k\tn cl", {"eff_m", "eff_k", "n", "cl"}, false},
      // Names between single tabs alone make a tab-separated file; a blank or a comma among
      // them does not.
      {"cl\tn\tb_sd\tb", {"cl", "n", "b_sd", "b"}, true},
      {"cl\tn b", {"cl", "n", "b"}, false},
      {"cl\tn,b", {"cl", "n", "b"}, false},
      {kEvery, {"cl", "n", "b", "b_sd", "off", "tau", "eff", "eff_sd", "eff_k", "eff_m"}, false},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(std::string(g.line));
    const HeaderReading reading = read_header(g.line);
    EXPECT_EQ(reading.fault, HeaderFault::none);
    EXPECT_EQ(names(reading.header), g.columns);
    EXPECT_EQ(reading.header.tabs, g.tabs);
  }

  struct Bad {
    std::string_view line;
    HeaderFault fault;
    std::size_t field;  // the field at fault, or the input missing
    std::string_view text;
  };
  const Bad bad[] = {
      {"cl,n,effsd", HeaderFault::unknown, 2, "effsd"},
      {"cl,n,b,B", HeaderFault::repeated, 3, "B"},
      {"cl,n,,b", HeaderFault::unnamed, 2, ""},
      {"cl,n,", HeaderFault::unnamed, 2, ""},
      {"cl\tn\t\tb", HeaderFault::unnamed, 2, ""},
      {"cl,b", HeaderFault::missing, input("n"), ""},
      {"n b", HeaderFault::missing, input("cl"), ""},
      // A row where the header is due: its first field is a number.
      {"0.9,5,1", HeaderFault::no_header, 0, "0.9"},
      {"1e2 cl n", HeaderFault::no_header, 0, "1e2"},
      // More fields than there are inputs: the first name beyond them is at fault.
      {"cl,n,b,b_sd,off,tau,eff,eff_sd,eff_k,eff_m,CL", HeaderFault::repeated, 10, "CL"},
      {"cl,n,b,b_sd,off,tau,eff,eff_sd,eff_k,eff_m,x,y,z", HeaderFault::unknown, 10, "x"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(std::string(b.line));
    const HeaderReading reading = read_header(b.line);
    EXPECT_EQ(reading.fault, b.fault);
    EXPECT_EQ(reading.field, b.field);
    EXPECT_EQ(reading.text, b.text);
  }
}

// A row's cells under the header of every column: each read as its column's kind (a count
// exactly, by uplimit_read_count), an empty one its default, the first fault in the file's
// order of the fields the row's. The forms follow from the cells filled, as Python chooses
// them from the keywords given; half of a form is refused by the form's rule before the
// library is asked, and a mixed row by the library, which checks the record it is given.
TEST(NuisanceRowTest, CellsFaultsAndForms) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string_view cells;  // cl,n,b,b_sd,off,tau,eff,eff_sd,eff_k,eff_m
    Fault fault;
    int status;
    std::string_view bad;  // the input at fault
    // Where the row is read: cl and the record as the library is given it (a form 0 where
    // the row is refused before it is chosen).
    double cl = kNone;
    uplimit_counts counts{};
    int rule = 0;  // Fault::limit: the rule
  };
  constexpr int kSide = UPLIMIT_SIDEBAND;
  constexpr int kGauss = UPLIMIT_GAUSS;
  constexpr int kBinomial = UPLIMIT_BINOMIAL;
  constexpr Fault kLimit = Fault::limit;
  constexpr Fault kNo = Fault::none;
  const Case cases[] = {
      // Nothing but cl and n: a known background of 0 and an efficiency of 1.
      {"0.9,5,,,,,,,,", kNo, 0, "", 0.9, {5, kGauss, 0, 0, 0, 0, kGauss, 1, 0, 0, 0}},
      {"0.95,7,1.5,0.3,,,0.8,,,",
       kNo,
       0,
       "",
       0.95,
       {7, kGauss, 1.5, 0.3, 0, 0, kGauss, 0.8, 0, 0, 0}},
      {"0.95,10,,,3,2.5,0.9,0.05,,",
       kNo,
       0,
       "",
       0.95,
       {10, kSide, 0, 0, 3, 2.5, kGauss, 0.9, 0.05, 0, 0}},
      {"0.9,3e0,,,,,,,4,5.0", kNo, 0, "", 0.9, {3, kGauss, 0, 0, 0, 0, kBinomial, 1, 0, 4, 5}},
      // A b of 0 beside a sideband is no other form: the library takes it, as Python's does.
      {"0.9,5,0,,3,2,,,,", kNo, 0, "", 0.9, {5, kSide, 0, 0, 3, 2, kGauss, 1, 0, 0, 0}},
      // Half of a form, in the form's words, however bad the rest: the forms come first.
      {"0.9,5,,,3,,,,,",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, 0, 0, 0, 3, 0, 0, 1, 0, 0, 0},
       UPLIMIT_RULE_BACKGROUND_FORM},
      {"0.9,5,,,,2,,,,",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0},
       UPLIMIT_RULE_BACKGROUND_FORM},
      {"0.9,5,,,,,,,0,",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, kGauss, 0, 0, 0, 0, 0, 1, 0, 0, 0},
       UPLIMIT_RULE_EFFICIENCY_FORM},
      {"0.9,5,,,0,,,,,7",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, 0, 0, 0, 0, 0, 0, 1, 0, 0, 7},
       UPLIMIT_RULE_BACKGROUND_FORM},
      {"1.5,5,,,3,,,,,",
       kLimit,
       kNoLimit,
       "",
       1.5,
       {5, 0, 0, 0, 3, 0, 0, 1, 0, 0, 0},
       UPLIMIT_RULE_BACKGROUND_FORM},
      // Two forms mixed: the library refuses the record by the form's rule.
      {"0.9,5,1,,3,2,,,,",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, kSide, 1, 0, 3, 2, kGauss, 1, 0, 0, 0},
       UPLIMIT_RULE_BACKGROUND_FORM},
      {"0.9,5,,0.5,3,2,,,,",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, kSide, 0, 0.5, 3, 2, kGauss, 1, 0, 0, 0},
       UPLIMIT_RULE_BACKGROUND_FORM},
      {"0.9,5,,,,,0.5,,4,5",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, kGauss, 0, 0, 0, 0, kBinomial, 0.5, 0, 4, 5},
       UPLIMIT_RULE_EFFICIENCY_FORM},
      // The library's other rules, in its order.
      {"1,5,,,,,,,,",
       kLimit,
       kNoLimit,
       "",
       1,
       {5, kGauss, 0, 0, 0, 0, kGauss, 1, 0, 0, 0},
       UPLIMIT_RULE_LEVEL},
      {"0.9,5,,,3,0,,,,",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, kSide, 0, 0, 3, 0, kGauss, 1, 0, 0, 0},
       UPLIMIT_RULE_TAU},
      {"0.9,5,,,,,,,6,5",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, kGauss, 0, 0, 0, 0, kBinomial, 1, 0, 6, 5},
       UPLIMIT_RULE_TRIALS},
      {"0.9,5,-1,,,,,,,",
       kLimit,
       kNoLimit,
       "",
       0.9,
       {5, kGauss, -1, 0, 0, 0, kGauss, 1, 0, 0, 0},
       UPLIMIT_RULE_BACKGROUND},
      // Cells that are no numbers, counts that are none, an empty cl or n, the first in the
      // file's order of the fields.
      {"0.9,2.5,,,,,,,,", Fault::count, kNotACount, "n"},
      {"0.9,5,,,1.5,2,,,,", Fault::count, kNotACount, "off"},
      {"0.9,5,,,,,,,-1,3", Fault::count, kNotACount, "eff_k"},
      {"0.9,5,,,,,,,1,1e19", Fault::count, kNotACount, "eff_m"},
      {"0.9,5,x,,,,,,,", Fault::read, UPLIMIT_NOT_A_NUMBER, "b"},
      {"0.9,5,,,,,1e39,,,", Fault::read, UPLIMIT_BEYOND_REAL_RANGE, "eff"},
      {",5,,,,,,,,", Fault::empty, kEmptyCell, "cl"},
      {"0.9,,x,,,,,,,", Fault::empty, kEmptyCell, "n"},
      {"x,,,,,,,,,", Fault::read, UPLIMIT_NOT_A_NUMBER, "cl"},
      // Not a field for each column.
      {"0.9,5", Fault::shape, kNotAsManyFields, ""},
      {"0.9,5,,,,,,,,,", Fault::shape, kNotAsManyFields, ""},
  };
  const Header header = header_of(kEvery);
  const NuisanceFlags flags;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cells));
    NuisanceRow row = read_nuisance_row(c.cells, header);
    EXPECT_EQ(row.row.kind, LineKind::row);
    const std::array<double, kNuisanceLimits> limits = nuisance_limits(row, flags);
    EXPECT_EQ(row.row.fault, c.fault);
    EXPECT_EQ(row.row.status, c.status);
    EXPECT_EQ(row.row.bad_field, c.bad.empty() ? -1 : input(c.bad));
    if (c.fault != Fault::none && c.fault != Fault::limit) continue;
    EXPECT_EQ(row.row.rule, c.rule);
    EXPECT_EQ(row.numbers[0], c.cl);
    const uplimit_counts& got = row.counts;
    const uplimit_counts& want = c.counts;
    EXPECT_EQ(got.n, want.n);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.b_sd, want.b_sd);
    EXPECT_EQ(got.off, want.off);
    EXPECT_EQ(got.tau, want.tau);
    EXPECT_EQ(got.eff, want.eff);
    EXPECT_EQ(got.eff_sd, want.eff_sd);
    EXPECT_EQ(got.eff_k, want.eff_k);
    EXPECT_EQ(got.eff_m, want.eff_m);
    EXPECT_EQ(got.background, want.background);
    EXPECT_EQ(got.efficiency, want.efficiency);
    // A refused row has no outputs; a row the library computes has both ends.
    EXPECT_EQ(std::isnan(limits[0]), c.fault == Fault::limit);
  }
  const NuisanceRow count = read_nuisance_row("0.9,2.5,,,,,,,,", header);
  EXPECT_EQ(count.row.not_count, NotCount::fraction);
  EXPECT_EQ(count.row.bad_text, "2.5");
  EXPECT_EQ(read_nuisance_row("0.9,5", header).row.fields, 2U);
  for (const std::string_view skipped : {"", "  \t", "# cl,n", " #", "\r"})
    EXPECT_EQ(read_nuisance_row(skipped, header).row.kind, LineKind::skipped) << skipped;
}

// A row's fields are separated as its header's: by commas (an empty cell between two, or at
// either end), by single tabs (two tabs hold an empty cell, one at either end too), or by runs
// of blanks, where no cell can be empty.
TEST(NuisanceRowTest, SeparatorsOfTheHeader) {
  struct Case {
    std::string_view header;
    std::string_view line;
    Fault fault;
    std::vector<std::string_view> texts;  // each column's, in the header's order
  };
  const Case cases[] = {
      {"cl,n,eff_k,eff_m", "0.9 , 3,, ", Fault::none, {"0.9", "3", "", ""}},
      {"eff_k,cl,n,eff_m", ",0.9,3,", Fault::none, {"", "0.9", "3", ""}},
      {"cl\tn\teff_k\teff_m", "0.9\t3\t\t\r", Fault::none, {"0.9", "3", "", ""}},
      {"eff_k\tcl\tn\teff_m", "\t 0.9 \t3\t", Fault::none, {"", "0.9", "3", ""}},
      {"cl\tn\tb", "0.9\t3\t1 ", Fault::none, {"0.9", "3", "1"}},
      {"cl\tn\tb", "0.9 3 1", Fault::shape, {}},
      {"cl n b", "0.9\t3   1", Fault::none, {"0.9", "3", "1"}},
      {"cl n b", "0.9 3", Fault::shape, {}},
      {"cl n b", "0.9,3,", Fault::none, {"0.9", "3", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " / " + std::string(c.line));
    const Header header = header_of(c.header);
    const NuisanceRow row = read_nuisance_row(c.line, header);
    EXPECT_EQ(row.row.fault, c.fault);
    if (c.fault != Fault::none) continue;
    for (std::size_t i = 0; i < header.size; ++i)
      EXPECT_EQ(row.text[header.input[i]], c.texts[i]) << i;
  }
}

// The outputs are the library's for the record the cells make, bounded or not: the published
// interval, an upper end of +inf where the ratio stays below the quantile, and the empty set
// (NaN, NaN, no fault) where the unbounded best fit lies below zero; the Bayesian limit beside
// them, and a row's fault where only it is refused (an improper posterior), the interval kept.
TEST(NuisanceRowTest, LimitsAreTheLibrarysForTheRecord) {
  const Header header = header_of("n,cl,b,off,tau,eff,eff_sd,eff_k,eff_m");
  struct Case {
    std::string_view cells;
    bool bounded;
  };
  const Case cases[] = {
      {"10,0.95,,3,2.5,0.9,0.05,,", true},
      {"5,0.9,1.5,,,,,,", true},
      {"3,0.9,,1,1,0.1,0.2,,", true},
      {"3,0.9,1,,,,,0,4", true},
      {"0,0.9,5,,,,,,", true},
      {"0,0.9,5,,,,,,", false},
      {"9,0.68,2,,,,,3,4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cells) + (c.bounded ? "" : " unbounded"));
    NuisanceRow row = read_nuisance_row(c.cells, header);
    NuisanceFlags flags;
    flags.bounded = c.bounded;
    const std::array<double, kNuisanceLimits> got = nuisance_limits(row, flags);
    double bayes = std::numeric_limits<double>::quiet_NaN();
    const bool bayes_given = uplimit_bayes_upper(row.numbers[0], &row.counts, &bayes) == UPLIMIT_OK;
    ASSERT_EQ(row.row.fault, bayes_given ? Fault::none : Fault::limit);
    double lower = 0.0;
    double upper = 0.0;
    ASSERT_EQ(
        uplimit_profile_interval(row.numbers[0], &row.counts,
                                 c.bounded ? UPLIMIT_BOUNDED : UPLIMIT_UNBOUNDED, &lower, &upper),
        UPLIMIT_OK);
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    EXPECT_PRED2(same, got[0], lower);
    EXPECT_PRED2(same, got[1], upper);
    EXPECT_PRED2(same, got[2], bayes);
  }
  NuisanceRow published = read_nuisance_row("10,0.95,,3,2.5,0.9,0.05,,", header);
  const std::array<double, kNuisanceLimits> ends = nuisance_limits(published, NuisanceFlags{});
  EXPECT_NEAR(ends[0], 3.88417, 5e-6);
  EXPECT_NEAR(ends[1], 18.45826, 5e-6);
  NuisanceRow open = read_nuisance_row("3,0.9,1,,,,,0,4", header);
  EXPECT_EQ(nuisance_limits(open, NuisanceFlags{})[1], HUGE_VAL);
  NuisanceRow empty = read_nuisance_row("0,0.9,5,,,,,,", header);
  NuisanceFlags unbounded;
  unbounded.bounded = false;
  const std::array<double, kNuisanceLimits> none = nuisance_limits(empty, unbounded);
  EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]));
  EXPECT_EQ(empty.row.fault, Fault::none);
}

std::string record(const Style& style, const NuisanceRow& row,
                   const std::array<double, kNuisanceLimits>& limits) {
  std::string out(record_room(row) + 8, '\0');
  const char* end = write_record(style, 7, row, limits, out.data(), "f");
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

// The records: the inputs echoed as typed in the first header's order (an empty cell empty, in
// JSON null), a later file's columns put in that order, the outputs shortest, an infinite end
// "inf" (in JSON a string), the empty set and a refused row's outputs empty, the status last.
TEST(NuisanceRecordTest, EveryFormat) {
  const Header first = header_of("n,CL,off,tau,b");
  Style csv;
  csv.mode = Mode::nuisance;
  csv.nuisance = nuisance_columns(first);
  Style tsv = csv;
  tsv.format = Format::tsv;
  tsv.file = true;
  Style json = csv;
  json.format = Format::json;
  EXPECT_EQ(header(csv), "line,n,cl,off,tau,b,profile_lower,profile_upper,bayes_upper,status\n");
  EXPECT_EQ(header(tsv),
            "file\tline\tn\tcl\toff\ttau\tb\tprofile_lower\tprofile_upper\tbayes_upper\tstatus\n");
  EXPECT_EQ(header(json), "");

  const Header later = header_of("b,cl,tau,off,n");
  const NuisanceRow good = read_nuisance_row("10,0.95,3,2.5,", first);
  const NuisanceRow reordered = read_nuisance_row(",0.95,2.5,3,10", later);
  const NuisanceRow typed = read_nuisance_row("1e1,.95,+3,2.5,", first);
  NuisanceRow refused = read_nuisance_row("10,0.95,3,,", first);
  static_cast<void>(nuisance_limits(refused, NuisanceFlags{}));
  const NuisanceRow shape = read_nuisance_row("10,0.95", first);
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const std::array<double, kNuisanceLimits> ends = {3.5, 18.25, 17.5};
  const std::array<double, kNuisanceLimits> open = {0, HUGE_VAL, kNone};
  const std::array<double, kNuisanceLimits> empty = {kNone, kNone, kNone};
  struct Case {
    const Style* style;
    const NuisanceRow* row;
    const std::array<double, kNuisanceLimits>* limits;
    std::string_view expected;
  };
  const Case cases[] = {
      {&csv, &good, &ends, "7,10,0.95,3,2.5,,3.5,18.25,17.5,\n"},
      {&csv, &reordered, &ends, "7,10,0.95,3,2.5,,3.5,18.25,17.5,\n"},
      {&csv, &good, &open, "7,10,0.95,3,2.5,,0,inf,,\n"},
      {&csv, &good, &empty, "7,10,0.95,3,2.5,,,,,\n"},
      {&csv, &refused, &empty, "7,10,0.95,3,,,,,,T6007\n"},
      {&csv, &shape, &empty, "7,,,,,,,,,T6008\n"},
      {&tsv, &good, &open, "f\t7\t10\t0.95\t3\t2.5\t\t0\tinf\t\t\n"},
      {&json, &good, &open,
       R"({"line":7,"n":10,"cl":0.95,"off":3,"tau":2.5,"b":null,"profile_lower":0,)"
       R"("profile_upper":"inf","bayes_upper":null,"status":null})"
       "\n"},
      {&json, &typed, &ends,
       R"({"line":7,"n":1e1,"cl":".95","off":"+3","tau":2.5,"b":null,"profile_lower":3.5,)"
       R"("profile_upper":18.25,"bayes_upper":17.5,"status":null})"
       "\n"},
      {&json, &refused, &empty,
       R"({"line":7,"n":10,"cl":0.95,"off":3,"tau":null,"b":null,"profile_lower":null,)"
       R"("profile_upper":null,"bayes_upper":null,"status":"T6007"})"
       "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(record(*c.style, *c.row, *c.limits), c.expected);
}

// The longest record: every column's text at its widest once escaped, every number at its
// longest, in JSON with the file column.
TEST(NuisanceRecordTest, LongestRecordFitsItsRoom) {
  const std::string widest(kLongestNumber, '\x01');
  std::string line;
  for (std::size_t k = 0; k < kNuisanceColumns; ++k) line += (k > 0 ? "," : "") + widest;
  const Header header = header_of(kEvery);
  NuisanceRow row = read_nuisance_row(line, header);
  ASSERT_EQ(row.row.fault, Fault::read);
  row.row.fault = Fault::limit;  // its outputs written as well as its status
  row.row.status = kNoLimit;
  Style json;
  json.format = Format::json;
  json.file = true;
  json.mode = Mode::nuisance;
  json.nuisance = nuisance_columns(header);
  std::array<double, kNuisanceLimits> limits{};
  limits.fill(-2.2250738585072014e-308);
  std::string out(record_room(row) + 3, '\0');
  const char* end = write_record(json, 18446744073709551615ULL, row, limits, out.data(), "\"f\"");
  EXPECT_LE(static_cast<std::size_t>(end - out.data()), out.size());
  EXPECT_EQ(end[-1], '\n');
}

TEST(NuisanceMessagesTest, RowsSayWhatIsWrongWithTheirValues) {
  const Header header = header_of("n,cl,b,off,tau,eff,eff_k,eff_m");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2.5,0.9,,,,,,", "T6006: not a count: not a whole number (n \"2.5\")"},
      {"3,0.9,,-1,2,,,", "T6006: not a count: a negative number (off \"-1\")"},
      {"3,0.9,x,,,,,", "F6103: value is not a number (b \"x\")"},
      {"3,,,,,,,", "T6009: empty where a value is needed (cl)"},
      {"3,0.9", "T6008: expected as many fields as the header has columns (8), found 2"},
      // The library's words, and the values of the cells filled, in the order of the inputs.
      {"3,0.9,1,3,2,,,",
       "T6007: no limit: the background is one of b, b +- b_sd or a sideband off, tau (the others "
       "left out) (cl = 0.9, n = 3, b = 1, off = 3, tau = 2)"},
      {"3,0.9,,3,,,,",
       "T6007: no limit: the background is one of b, b +- b_sd or a sideband off, "
       "tau (the others left out) (cl = 0.9, n = 3, off = 3)"},
      {"3,0.9,,,,0.5,4,5",
       "T6007: no limit: the efficiency is one of eff, eff +- eff_sd or eff_k of eff_m (the others "
       "left out) (cl = 0.9, n = 3, eff = 0.5, eff_k = 4, eff_m = 5)"},
      {"3,1.5,,,,,,",
       "T6007: no limit: cl must lie between 0 and 1 (neither 0 nor 1) (cl = 1.5, "
       "n = 3)"},
  };
  for (const auto& [line, message] : cases) {
    NuisanceRow row = read_nuisance_row(line, header);
    static_cast<void>(nuisance_limits(row, NuisanceFlags{}));
    EXPECT_EQ(describe(row, 1 << 20), message) << line;
  }
  // The words are the library's, as uplimit_message gives them, not the table's own.
  NuisanceRow half = read_nuisance_row("3,0.9,,,2,,,", header);
  static_cast<void>(nuisance_limits(half, NuisanceFlags{}));
  EXPECT_NE(describe(half, 1 << 20).find(uplimit_message('R', UPLIMIT_RULE_BACKGROUND_FORM)),
            std::string::npos);
  EXPECT_EQ(describe(too_long_nuisance_row(header), 64),
            "T6008: expected as many fields as the header has columns (8), found a line longer "
            "than 64 bytes");
  EXPECT_EQ(row_message("a\nb", 4, read_nuisance_row("3,", header), 64),
            "a\\x0ab:4: T6008: expected as many fields as the header has columns (8), found 2\n");
}

TEST(NuisanceMessagesTest, HeadersThatCannotBeTaken) {
  const std::string columns =
      " (the columns are cl and n, and any of b, b_sd, off, tau, eff, eff_sd, eff_k and eff_m)\n";
  const std::pair<std::string_view, std::string> cases[] = {
      {"cl,n,effsd", "unknown column 'effsd' in the header" + columns},
      {"cl,n,\x1b[2J", "unknown column '\\x1b[2J' in the header" + columns},
      {"cl,n,b,B", "column 'B' named twice in the header\n"},
      {"cl,,n", "the header's column 2 has no name" + columns},
      {"cl,b", "the header names no column n" + columns},
      {"0.9,3,1",
       "no header: the first line must name the columns, not begin with the number '0.9'" +
           columns},
  };
  for (const auto& [line, message] : cases) {
    EXPECT_EQ(header_message("d.csv", 3, read_header(line), 64),
              "uplimit-table: d.csv:3: " + message)
        << line;
  }
  HeaderReading too_long;
  too_long.fault = HeaderFault::too_long;
  EXPECT_EQ(header_message("-", 1, too_long, 64),
            "uplimit-table: -:1: no header: the first line is longer than 64 bytes" + columns);
  const Header first = header_of("cl,n,b,eff");
  EXPECT_EQ(other_columns_message("b.csv", 1, header_of("n,cl,off,tau,eff"), first, "a.csv"),
            "uplimit-table: b.csv:1: the columns are not those of the first header (a.csv: cl, n, "
            "b, eff), which every record has: this one names off and tau and lacks b\n");
  EXPECT_EQ(other_columns_message("b.csv", 1, header_of("n,cl"), first, "a.csv"),
            "uplimit-table: b.csv:1: the columns are not those of the first header (a.csv: cl, n, "
            "b, eff), which every record has: this one lacks b and eff\n");
}

TEST(NuisanceArgumentsTest, ModeFlagsAndConflicts) {
  auto parse = [](std::vector<std::string_view> args) { return parse_arguments(args); };
  ParsedArguments p = parse({"--nuisance", "a.csv"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.style.mode, Mode::nuisance);
  EXPECT_TRUE(p.options.style.flags.bounded);
  p = parse({"--unbounded", "--format=json", "--nuisance"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.style.mode, Mode::nuisance);
  EXPECT_FALSE(p.options.style.flags.bounded);
  const std::pair<std::vector<std::string_view>, std::string_view> bad[] = {
      {{"--unbounded"}, "option '--unbounded' needs '--nuisance'"},
      {{"--counts", "--unbounded"}, "option '--unbounded' needs '--nuisance'"},
      {{"--nuisance", "--counts"}, "option '--counts' is another kind of row than '--nuisance'"},
      {{"--expected", "--nuisance"},
       "option '--expected' is another kind of row than '--nuisance'"},
      {{"--nuisance", "--raw"}, "option '--raw' needs '--counts' or '--expected'"},
      {{"--nuisance", "--method=bayes"}, "option '--method' needs '--expected'"},
      {{"--nuisance", "--unified"}, "option '--unified' is for CL X0 SIGMA rows, not '--nuisance'"},
      {{"--accurate", "--nuisance"},
       "option '--accurate' is for CL X0 SIGMA rows, not '--nuisance'"},
      {{"--nuisance=1"}, "option '--nuisance' takes no value"},
  };
  for (const auto& [args, message] : bad) EXPECT_EQ(parse(args).error, message);
}

}  // namespace
}  // namespace uplimit::table
