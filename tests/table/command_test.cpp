// The built uplimit-table as a user runs it: exact bytes on standard output and error, and the
// exit status, through pipes; the same numbers as the console program for the same lines.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <uplimit/uplimit.hpp>

#include "support/harness.hpp"

namespace uplimit {
namespace {

using test::RunOptions;
using test::RunResult;

const std::string kHeader = "line,cl,x0,sigma,simple,recommended,p_neg,status\n";
const std::string kHint = "Try 'uplimit-table --help' for more information.\n";

RunResult table(const std::string& input, std::vector<std::string> args = {},
                RunOptions options = {}) {
  options.binary = UPLIMIT_TABLE_BINARY;
  options.args = std::move(args);
  return test::run_program(input, options);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string trimmed(const std::string& field) { return field.substr(field.find_first_not_of(' ')); }

// A file in the test's temporary directory, removed with the object.
struct TempFile {
  explicit TempFile(const std::string& name, const std::string& content = "")
      : path(::testing::TempDir() + "uplimit_table_" + std::to_string(::getpid()) + "_" + name) {
    std::ofstream(path, std::ios::binary) << content;
  }
  ~TempFile() { std::remove(path.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string path;
};

// Typed lines, each a row for both programs: the console's number forms, the notice, the
// far-out quantile, tiny and huge values, both separators.
const char* const kTypedRows[] = {
    "0.9 0 1",
    "0.95, 1.5, 0.5",
    "0.9 -1 1",
    "0.9,-3,1",
    "0.9 -6 1",
    "0.9 10 1",
    ".5 0 1",
    "1 0 1",
    "0 0 1",
    "-0.1 0 1",
    "0.9 1 -1",
    "0.9 -5.4203954 1",
    "0.9 -5.4203958 1",
    "0.9 1.5+3 2D+02",
    "0.68 1e-30 1e-31",
    "0.99 3.4e37 1e36",
    "0.9\t-0\t1e-45",
    "0.999999 123456.7 0.001",
    "0.6827 2-1 3.3333333333",
};

TEST(TableCommandTest, SameLimitsAsTheConsoleInBothDigitForms) {
  std::string input;
  for (const char* row : kTypedRows) input += std::string(row) + "\n";
  // The console's result fields: two a pass, the notice as an empty field.
  const RunResult console = test::run_program(input);
  std::vector<std::string> fields;
  for (std::size_t at = 0; (at = console.out.find("X(CL)=", at)) != std::string::npos;) {
    fields.push_back(trimmed(console.out.substr(at + 6, 15)));
    at += 6;
    if (const std::size_t notice = console.out.find("isn't calculated", at);
        notice != std::string::npos && notice < console.out.find("X(CL)=", at))
      fields.emplace_back();
  }
  ASSERT_EQ(fields.size(), 2 * std::size(kTypedRows)) << console.out;

  const RunResult field = table(input, {"--digits", "field"});
  const RunResult exact = table(input);
  EXPECT_EQ(field.status, 0);
  EXPECT_EQ(exact.status, 0);
  EXPECT_EQ(field.err + exact.err, "");
  const std::vector<std::string> field_lines = split(field.out, '\n');
  const std::vector<std::string> exact_lines = split(exact.out, '\n');
  ASSERT_EQ(field_lines.size(), std::size(kTypedRows) + 2);  // the header, the last line end
  ASSERT_EQ(exact_lines.size(), field_lines.size());
  for (std::size_t i = 0; i < std::size(kTypedRows); ++i) {
    SCOPED_TRACE(kTypedRows[i]);
    const std::vector<std::string> f = split(field_lines[i + 1], ',');
    const std::vector<std::string> e = split(exact_lines[i + 1], ',');
    ASSERT_EQ(f.size(), 8U);
    ASSERT_EQ(e.size(), 8U);
    EXPECT_EQ(f[0], std::to_string(i + 1));
    for (std::size_t k = 0; k < 2; ++k) {
      const std::string& want = fields[2 * i + k];
      EXPECT_EQ(f[4 + k], want);
      // The exact form is the shortest text of the same Real: read back, it gives the
      // console's field, and its own text again.
      if (want.empty()) {
        EXPECT_EQ(e[4 + k], "");
        continue;
      }
      const float x = std::strtof(e[4 + k].c_str(), nullptr);
      EXPECT_EQ(trimmed(format_field(x)), want);
      char shortest[32];
      EXPECT_EQ(std::string(shortest, std::to_chars(shortest, shortest + 32, x).ptr), e[4 + k]);
    }
  }
}

TEST(TableCommandTest, BadRowsAreReportedAndCostNoOtherRow) {
  const std::string input =
      "# measurements of the week\n"
      "cl,x0,sigma\n"
      "0.9 0 1\n"
      "0.9 1 0\n"
      "0.9 0 0\n"
      "1 0 1e29\n"
      "1e309 0 1\n"
      "0.9 1.2x 1\n"
      "0.9 0 1e39\n"
      "0.9 0\n"
      "0.9 0 1 2\n"
      "0.9,,1\n"
      "\n"
      "0.95 1.5 0.5\n";
  const RunResult r = table(input);
  EXPECT_EQ(r.out, kHeader +
                       "3,0.9,0,1,1.2817285,1.6452113,0.49999994,\n"
                       "4,0.9,1,0,,,,M6103\n"
                       "5,0.9,0,0,,,,M6101\n"
                       "6,1,0,1e29,,,,M6104\n"
                       "7,1e309,0,1,,,,F6102\n"
                       "8,0.9,1.2x,1,,,,F6103\n"
                       "9,0.9,0,1e39,,,,F6104\n"
                       "10,,,,,,,T6001\n"
                       "11,,,,,,,T6001\n"
                       "12,,,,,,,T6001\n"
                       "14,0.95,1.5,0.5,2.3226056,2.3229332,0.0013499671,\n");
  EXPECT_EQ(r.err,
            "-:4: M6103: division by zero (sigma = 0)\n"
            "-:5: M6101: invalid operation (sigma = 0 with X0 = 0)\n"
            "-:6: M6104: overflow: a result beyond the largest single-precision real\n"
            "-:7: F6102: number is too large for double precision (cl \"1e309\")\n"
            "-:8: F6103: value is not a number (x0 \"1.2x\")\n"
            "-:9: F6104: number is beyond the range of a single-precision real (sigma \"1e39\")\n"
            "-:10: T6001: expected 3 numbers (cl x0 sigma), found 2\n"
            "-:11: T6001: expected 3 numbers (cl x0 sigma), found 4\n"
            "-:12: T6001: expected 3 numbers (cl x0 sigma), found 3 fields, 1 of them empty\n");
  EXPECT_EQ(r.status, 1);

  // Each code is the number of the report that ends the console's run on the same line.
  const std::pair<const char*, const char*> codes[] = {
      {"0.9 1 0", "M6103"},   {"0.9 0 0", "M6101"},    {"1 0 1e29", "M6104"},
      {"1e309 0 1", "F6102"}, {"0.9 1.2x 1", "F6103"}, {"0.9 0 1e39", "F6104"}};
  for (const auto& [line, code] : codes) {
    EXPECT_NE(test::run_program(std::string(line) + "\n").err.find(std::string("error ") + code),
              std::string::npos)
        << line;
  }
}

TEST(TableCommandTest, FilesInOrderWithTheirOwnLinesAndHeaders) {
  const TempFile a("a.txt",
                   "\xEF\xBB\xBF"
                   "CL X0 SIGMA\n0.9 0 1\n0.9 x 1\n");
  const TempFile b("b.txt",
                   "# CR LF, no line feed at the end\r\ncl x0 sigma\r\n0.9 0 1\r\n0.9 -1 1");
  const std::string dir = ::testing::TempDir();
  const RunResult r = table("0.9 0 1 extra\n0.95 0 1\n", {a.path, "missing.txt", "-", dir, b.path});
  EXPECT_EQ(r.out, "file," + kHeader + a.path + ",2,0.9,0,1,1.2817285,1.6452113,0.49999994,\n" +
                       a.path + ",3,0.9,x,1,,,,F6103\n" +
                       "-,1,,,,,,,T6001\n"
                       "-,2,0.95,0,1,1.6452113,1.9603943,0.49999994,\n" +
                       b.path + ",3,0.9,0,1,1.2817285,1.6452113,0.49999994,\n" + b.path +
                       ",4,0.9,-1,1,0.2817285,1.148226,0.8413448,\n");
  EXPECT_EQ(r.err, a.path + ":3: F6103: value is not a number (x0 \"x\")\n" +
                       "uplimit-table: missing.txt: No such file or directory\n" +
                       "-:1: T6001: expected 3 numbers (cl x0 sigma), found 4\n" +
                       "uplimit-table: " + dir + ": Is a directory\n");
  EXPECT_EQ(r.status, 1);
}

// With more than one input, or with -H, each record names its file first, as the messages
// do: "-" for standard input, quoted in CSV where the name needs it, escaped in JSON.
TEST(TableCommandTest, FileColumnNamesEachRecordsInput) {
  const TempFile a("a,\"quoted\".txt", "0.9 0 1\n0.9 x 1\n");
  const TempFile b("b.txt", "0.9 -1 1\n");
  const std::string row1 = ",0.9,0,1,1.2817285,1.6452113,0.49999994,\n";
  std::string quoted = a.path;
  quoted.replace(quoted.find('"'), 1, "\"\"");
  quoted.replace(quoted.rfind('"'), 1, "\"\"");
  RunResult r = table("0.9 1 0\n", {a.path, "-", b.path});
  EXPECT_EQ(r.out, "file," + kHeader + "\"" + quoted + "\",1" + row1 + "\"" + quoted +
                       "\",2,0.9,x,1,,,,F6103\n-,1,0.9,1,0,,,,M6103\n" + b.path +
                       ",1,0.9,-1,1,0.2817285,1.148226,0.8413448,\n");
  EXPECT_EQ(r.err, a.path +
                       ":2: F6103: value is not a number (x0 \"x\")\n-:1: M6103: division by zero "
                       "(sigma = 0)\n");
  EXPECT_EQ(r.status, 1);

  r = table("0.9 0 1\n", {"-H", "--format=json"});
  EXPECT_EQ(r.out, R"({"file":"-","line":1,"cl":0.9,"x0":0,"sigma":1,"simple":1.2817285,)"
                   R"("recommended":1.6452113,"p_neg":0.49999994,"status":null})"
                   "\n");
  r = table("", {"--with-filename", "--format=tsv", b.path});
  EXPECT_EQ(r.out, "file\tline\tcl\tx0\tsigma\tsimple\trecommended\tp_neg\tstatus\n" + b.path +
                       "\t1\t0.9\t-1\t1\t0.2817285\t1.148226\t0.8413448\t\n");
  // One input without -H: the columns as they always were.
  EXPECT_EQ(table("", {b.path}).out, kHeader + "1,0.9,-1,1,0.2817285,1.148226,0.8413448,\n");
}

// Names are shown escaped in the messages, as the values are: a name holding a line feed or a
// control byte makes no second line and sends the terminal nothing, whichever message shows
// it (a bad row, an input or an output that cannot be opened, a refusal, a usage error).
TEST(TableCommandTest, NamesInMessagesAreEscaped) {
  const TempFile hostile("a\nb.txt:1: forged\x07", "0.9 0 1\n0.9 x 1\n");
  const std::string dir = hostile.path.substr(0, hostile.path.find("a\nb"));
  const std::string shown = dir + "a\\x0ab.txt:1: forged\\x07";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{hostile.path, dir + "missing \xc3\xa9\\.txt"},
       shown + ":2: F6103: value is not a number (x0 \"x\")\n" + "uplimit-table: " + dir +
           "missing \\xc3\\xa9\\\\.txt: No such file or directory\n"},
      {{"-o", "/nonexistent/\x1b[2J.csv"},
       "uplimit-table: /nonexistent/\\x1b[2J.csv: No such file or directory\n"},
      {{"-o", hostile.path, hostile.path},
       "uplimit-table: '" + shown + "' is read as input; writing it would destroy it\n" + kHint},
      {{"--format", "csv\n-:1: forged"},
       "uplimit-table: invalid format 'csv\\x0a-:1: forged' (csv, tsv or json)\n" + kHint},
  };
  for (const auto& [args, err] : cases) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(table("", args).err, err);
  }
}

// Line ends: LF, CR LF, and a carriage return alone (old Mac files), each one end; CR LF is
// one end also where the two bytes come in two reads.
TEST(TableCommandTest, LoneCarriageReturnEndsALine) {
  const std::string good = ",0.9,0,1,1.2817285,1.6452113,0.49999994,\n";
  RunResult r = table("cl x0 sigma\r0.9 0 1\r0.9 0 1\r\r\n0.9 0 1\n\r0.9 0 1\r");
  EXPECT_EQ(r.out, kHeader + "2" + good + "3" + good + "5" + good + "7" + good);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // A line too long to hold ends at its lone CR too, and the next line is read.
  r = table("0.9 " + std::string(3 << 20, '7') + " 1\r0.9 0 1\r");
  EXPECT_EQ(r.out, kHeader + "1,,,,,,,T6001\n2" + good);

  // From a file, the first read fills the whole buffer (the longest line, 1 MiB, with its CR
  // LF): a first line that puts the next line's CR last in it leaves the LF to the next read.
  const std::size_t buffer = (std::size_t{1} << 20) + 2;
  const std::string first = "#" + std::string(buffer - 8 - 3, ' ') + "\r\n";
  const TempFile split("split.txt", first + "0.9 0 1\r\n0.9 0 1\r\n");
  ASSERT_EQ(first.size() + 7, buffer - 1);
  RunOptions from_file;
  from_file.stdin_path = split.path;
  r = table("", {}, from_file);
  EXPECT_EQ(r.out, kHeader + "2" + good + "3" + good);
  EXPECT_EQ(r.err, "");
}

// With --unified, a row whose interval is not defined keeps the console's limits and gets a
// status of its own, T6002, with a message: the interval asked for is missing.
TEST(TableCommandTest, UnifiedIntervalNotDefinedIsABadRow) {
  const RunResult r = table("0.3 -1 1\n1 0 1\n0.9 1 -1\n0.9 0 1\n", {"--unified"});
  // The good row's upper end is the library's, rounded outward in its last digits: its leading
  // digits are enough here.
  const std::string head =
      "line,cl,x0,sigma,simple,recommended,p_neg,status,unified_lower,unified_upper\n"
      "1,0.3,-1,1,-1.5240018,0.2210542,0.8413448,T6002,,\n"
      "2,1,0,1,1e+10,1e+10,0.49999994,T6002,,\n"
      "3,0.9,1,-1,-0.2817285,-1.148226,0.8413448,T6002,,\n"
      "4,0.9,0,1,1.2817285,1.6452113,0.49999994,,0,1.644853626951";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(r.out.find('\n', head.size()), r.out.size() - 1);
  EXPECT_EQ(
      r.err,
      "-:1: T6002: no unified interval: the unified interval of a Gaussian needs cl of at least "
      "0.5 (cl = 0.3, x0 = -1, sigma = 1)\n"
      "-:2: T6002: no unified interval: cl must lie between 0 and 1 (neither 0 nor 1) (cl = 1, x0 "
      "= 0, sigma = 1)\n"
      "-:3: T6002: no unified interval: sigma must be above 0 (cl = 0.9, x0 = 1, sigma = -1)\n");
  EXPECT_EQ(r.status, 1);
  // Without --unified the same rows are good.
  EXPECT_EQ(table("0.3 -1 1\n1 0 1\n0.9 1 -1\n").status, 0);
}

// The published limits of counts, through the command: each printed to its published digits.
// The unified intervals at CL 0.90 and b = 0 of the published table, the tables' convention
// against the raw ordering where they differ, the classical and Bayesian limits, the expected
// upper end, and the accurate Bayesian limit of a Gaussian far below zero.
TEST(TableCommandTest, PublishedLimits) {
  struct Case {
    std::vector<std::string> args;
    std::string row;
    std::vector<std::pair<std::string, std::string>> columns;  // name, published value
  };
  const std::vector<std::string> counts = {"--counts"};
  std::vector<Case> cases;
  const char* const fc[][2] = {{"0.00", "2.44"},  {"0.11", "4.36"},  {"0.53", "5.91"},
                               {"1.10", "7.42"},  {"1.47", "8.60"},  {"1.84", "9.99"},
                               {"2.21", "11.47"}, {"3.56", "12.53"}, {"3.96", "13.99"},
                               {"4.36", "15.30"}, {"5.50", "16.50"}};
  for (std::size_t n = 0; n < std::size(fc); ++n) {
    cases.push_back({counts,
                     "0.90 " + std::to_string(n) + " 0",
                     {{"unified_lower", fc[n][0]}, {"unified_upper", fc[n][1]}}});
  }
  cases.push_back({counts, "0.90 6 3", {{"unified_lower", "0.15"}, {"unified_upper", "8.47"}}});
  cases.push_back({counts, "0.90 0 3", {{"unified_upper", "1.08"}}});
  cases.push_back({{"--counts", "--raw"}, "0.90 0 3", {{"unified_upper", "0.95"}}});
  cases.push_back({counts, "0.90 3 0", {{"classical", "6.68"}, {"bayes", "6.68"}}});
  cases.push_back({counts, "0.90 3 3", {{"bayes", "4.36"}}});
  cases.push_back({{"--counts", "--expected"}, "0.90 3", {{"mean", "4.4210"}}});
  cases.push_back({{"--counts", "--expected", "--raw"}, "0.90 3", {{"mean", "4.4148"}}});
  cases.push_back({{"--accurate"}, "0.9 -5.2 1", {{"gauss_bayes", "0.412618"}}});
  cases.push_back({{"--nuisance"},
                   "cl,n,off,tau,eff,eff_sd\n0.95,10,3,2.5,0.9,0.05",
                   {{"profile_lower", "3.88417"}, {"profile_upper", "18.45826"}}});
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown + c.row);
    const RunResult r = table(c.row + "\n", c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = split(r.out, '\n');
    ASSERT_EQ(lines.size(), 3U) << r.out;
    const std::vector<std::string> names = split(lines[0], ',');
    const std::vector<std::string> values = split(lines[1], ',');
    ASSERT_EQ(names.size(), values.size());
    for (const auto& [name, published] : c.columns) {
      const auto at = std::find(names.begin(), names.end(), name);
      ASSERT_NE(at, names.end()) << name;
      const std::string& value = values[static_cast<std::size_t>(at - names.begin())];
      if (value.empty()) {
        ADD_FAILURE() << name << " missing: " << r.err;
        continue;
      }
      const std::size_t point = published.find('.');
      const int digits = static_cast<int>(published.size() - point - 1);
      char rounded[64];
      std::snprintf(rounded, sizeof rounded, "%.*f", digits, std::strtod(value.c_str(), nullptr));
      EXPECT_EQ(rounded, published) << name << " = " << value;
    }
  }
}

// Rows of counts that are bad before any limit is computed keep their line, their numbers
// read and a status, with a message naming what is wrong; the good rows between them are
// computed (their values are the subject of PublishedLimits).
TEST(TableCommandTest, BadRowsOfCounts) {
  RunResult r = table(
      "cl n b\n"
      "0.9 -1 3\n"
      "0.9 2.5 3\n"
      "0.9 3.0000000000000001 3\n"
      "0.9 3 -1\n"
      "1 3 3\n"
      "0.9 3\n"
      "0.9 x 3\n"
      "0.9 99999999999999999999 3\n",
      {"--counts"});
  EXPECT_EQ(r.out,
            "line,cl,n,b,classical,bayes,unified_lower,unified_upper,status\n"
            "2,0.9,-1,3,,,,,T6006\n"
            "3,0.9,2.5,3,,,,,T6006\n"
            "4,0.9,3.0000000000000001,3,,,,,T6006\n"
            "5,0.9,3,-1,,,,,T6007\n"
            "6,1,3,3,,,,,T6007\n"
            "7,,,,,,,,T6004\n"
            "8,0.9,x,3,,,,,F6103\n"
            "9,0.9,99999999999999999999,3,,,,,T6006\n");
  const std::string not_count = "T6006: not a count: ";
  EXPECT_EQ(r.err, "-:2: " + not_count + "a negative number (n \"-1\")\n" +  //
                       "-:3: " + not_count + "not a whole number (n \"2.5\")\n" +
                       "-:4: " + not_count + "not a whole number (n \"3.0000000000000001\")\n" +
                       "-:5: T6007: no limit: b cannot be negative: an expected background is 0 or "
                       "more (cl = 0.9, n = 3, b = -1)\n"
                       "-:6: T6007: no limit: cl must lie between 0 and 1 (neither 0 nor 1) (cl = "
                       "1, n = 3, b = 3)\n"
                       "-:7: T6004: expected 3 numbers (cl n b), found 2\n"
                       "-:8: F6103: value is not a number (n \"x\")\n"
                       "-:9: " +
                       not_count + "beyond 9223372036854775807 (n \"99999999999999999999\")\n");
  EXPECT_EQ(r.status, 1);

  r = table("cl b\n0.9 -1\n0 3\n0.9 3 3\n", {"--counts", "--expected", "--format=json", "-H"});
  EXPECT_EQ(r.out,
            R"({"file":"-","line":2,"cl":0.9,"b":-1,"mean":null,"median":null,"minus2":null,)"
            R"("minus1":null,"plus1":null,"plus2":null,"status":"T6007"})"
            "\n"
            R"({"file":"-","line":3,"cl":0,"b":3,"mean":null,"median":null,"minus2":null,)"
            R"("minus1":null,"plus1":null,"plus2":null,"status":"T6007"})"
            "\n"
            R"({"file":"-","line":4,"cl":null,"b":null,"mean":null,"median":null,"minus2":null,)"
            R"("minus1":null,"plus1":null,"plus2":null,"status":"T6005"})"
            "\n");
  EXPECT_EQ(r.err,
            "-:2: T6007: no limit: b cannot be negative: an expected background is 0 or more (cl = "
            "0.9, b = -1)\n"
            "-:3: T6007: no limit: cl must lie between 0 and 1 (neither 0 nor 1) (cl = 0, b = 3)\n"
            "-:4: T6005: expected 2 numbers (cl b), found 3\n");

  // With --accurate, a row the console computes but the accurate limit refuses keeps the
  // console's limits.
  r = table("0.9 1 -1\n", {"--accurate"});
  EXPECT_EQ(r.out,
            "line,cl,x0,sigma,simple,recommended,p_neg,status,gauss_bayes\n"
            "1,0.9,1,-1,-0.2817285,-1.148226,0.8413448,T6003,\n");
  EXPECT_EQ(
      r.err,
      "-:1: T6003: no accurate limit: sigma must be above 0 (cl = 0.9, x0 = 1, sigma = -1)\n");
}

// The input columns echo each text as typed, in every format: the console's number forms, a
// large integer (100000, not 1e+05), a text that is no number. In JSON a text is written as it
// is where it is a JSON number and as a string otherwise (1., +3, .5, 0x10, 2D0).
TEST(TableCommandTest, InputsAreEchoedAsTyped) {
  const std::string input = "0.9 1e2 100000\n.5 +3 1.\n0.9 0x10 2D0\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> inputs;  // each record's input columns, as written
  };
  const Case cases[] = {
      {{}, {"0.9,1e2,100000", ".5,+3,1.", "0.9,0x10,2D0"}},
      {{"--digits=field"}, {"0.9,1e2,100000", ".5,+3,1.", "0.9,0x10,2D0"}},
      {{"--format=tsv"}, {"0.9\t1e2\t100000", ".5\t+3\t1.", "0.9\t0x10\t2D0"}},
      {{"--format=json"},
       {R"("cl":0.9,"x0":1e2,"sigma":100000)", R"("cl":".5","x0":"+3","sigma":"1.")",
        R"("cl":0.9,"x0":"0x10","sigma":"2D0")"}},
      {{"--counts"}, {"0.9,1e2,100000", ".5,+3,1.", "0.9,0x10,2D0"}},
      {{"--counts", "--format=json"},
       {R"("cl":0.9,"n":1e2,"b":100000)", R"("cl":".5","n":"+3","b":"1.")",
        R"("cl":0.9,"n":"0x10","b":"2D0")"}},
  };
  for (const Case& c : cases) {
    const std::string last = c.args.empty() ? "" : c.args.back();
    SCOPED_TRACE(last);
    const RunResult r = table(input, c.args);
    std::vector<std::string> lines = split(r.out, '\n');
    if (last != "--format=json") lines.erase(lines.begin());  // the header
    ASSERT_EQ(lines.size(), c.inputs.size() + 1) << r.out;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      const std::string head = (last == "--format=json" ? R"({"line":)" : "") +
                               std::to_string(i + 1) + (last == "--format=tsv" ? "\t" : ",");
      EXPECT_EQ(lines[i].rfind(head + c.inputs[i], 0), 0U) << lines[i];
    }
  }
}

// --expected gives the expected limits of the method asked for: without --counts of a Gaussian
// measurement (rows CL SIGMA), with it of a count over a background (rows CL B), each the
// library's for the typed values; --raw is --method unified_raw, and the default is unified.
TEST(TableCommandTest, ExpectedLimitsOfEachMethod) {
  struct Case {
    std::vector<std::string> args;
    int method;
  };
  const Case cases[] = {
      {{}, UPLIMIT_UNIFIED},
      {{"--method=unified"}, UPLIMIT_UNIFIED},
      {{"--method", "unified_raw"}, UPLIMIT_UNIFIED_RAW},
      {{"--raw"}, UPLIMIT_UNIFIED_RAW},
      {{"--raw", "--method=unified_raw"}, UPLIMIT_UNIFIED_RAW},
      {{"--method=classical"}, UPLIMIT_CLASSICAL},
      {{"--method=bayes"}, UPLIMIT_BAYES},
  };
  auto shortest = [](double x) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
  };
  for (const Case& c : cases) {
    for (const bool counts : {false, true}) {
      std::vector<std::string> args = c.args;
      args.emplace_back("--expected");
      if (counts) args.emplace_back("--counts");
      SCOPED_TRACE(std::to_string(c.method) + (counts ? " counts" : " gauss"));
      uplimit_expected e{};
      ASSERT_EQ(counts ? uplimit_poisson_expected(c.method, 0.9, 3.0, &e)
                       : uplimit_gauss_expected(c.method, 0.9, 2.5, &e),
                UPLIMIT_OK);
      const RunResult r = table(counts ? "0.9 3\n" : "0.9 2.5\n", args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      std::string want = std::string("line,cl,") + (counts ? "b" : "sigma") +
                         ",mean,median,minus2,minus1,plus1,plus2,status\n1,0.9," +
                         (counts ? "3" : "2.5");
      for (const double x : {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2})
        want += "," + shortest(x);
      EXPECT_EQ(r.out, want + ",\n");
    }
  }
  // Rows the Gaussian's expected limits refuse, and a row of the wrong shape, in their words.
  const RunResult r = table("cl sigma\n0.9 0\n0.3 1\n0.9 1 1\n", {"--expected"});
  EXPECT_EQ(r.out,
            "line,cl,sigma,mean,median,minus2,minus1,plus1,plus2,status\n"
            "2,0.9,0,,,,,,,T6007\n3,0.3,1,,,,,,,T6007\n4,,,,,,,,,T6005\n");
  EXPECT_EQ(r.err,
            "-:2: T6007: no limit: sigma must be above 0 (cl = 0.9, sigma = 0)\n"
            "-:3: T6007: no limit: the unified interval of a Gaussian needs cl of at least 0.5 (cl "
            "= 0.3, sigma = 1)\n"
            "-:4: T6005: expected 2 numbers (cl sigma), found 3\n");
  EXPECT_EQ(r.status, 1);
  // CL 0.3 is a level the classical and Bayesian limits take.
  EXPECT_EQ(table("0.3 1\n", {"--expected", "--method=bayes"}).status, 0);
}

// Where the console's single-precision pass overflows, the double-precision limits, which do
// not go through it, are still written; the row keeps the console's status, and its
// single-precision columns stay empty.
TEST(TableCommandTest, DoublePrecisionColumnsWhereThePassOverflows) {
  const RunResult r = table("0.9 3e38 3e38\n", {"--unified", "--accurate"});
  const auto lower_upper = uplimit::unified_interval(0.9, 3e38, 3e38);
  const auto accurate = uplimit::gauss_bayes(0.9, 3e38, 3e38);
  ASSERT_TRUE(lower_upper.has_value());
  ASSERT_TRUE(accurate.has_value());
  auto shortest = [](double x) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
  };
  EXPECT_EQ(r.out,
            "line,cl,x0,sigma,simple,recommended,p_neg,status,unified_lower,unified_upper,"
            "gauss_bayes\n1,0.9,3e38,3e38,,,,M6104," +
                shortest(lower_upper->lower) + "," + shortest(lower_upper->upper) + "," +
                shortest(*accurate) + "\n");
  EXPECT_EQ(r.err, "-:1: M6104: overflow: a result beyond the largest single-precision real\n");
  EXPECT_EQ(r.status, 1);
  // Each column alone, in JSON.
  const RunResult unified = table("0.9 3e38 3e38\n", {"--unified", "--format=json"});
  EXPECT_NE(unified.out.find(R"("status":"M6104","unified_lower":)" + shortest(lower_upper->lower)),
            std::string::npos)
      << unified.out;
  const RunResult bayes = table("0.9 3e38 3e38\n", {"--accurate", "--format=json"});
  EXPECT_NE(bayes.out.find(R"("status":"M6104","gauss_bayes":)" + shortest(*accurate) + "}"),
            std::string::npos)
      << bayes.out;
  // A fault where the double-precision limits are not defined either keeps them empty.
  const std::string none = table("0.9 0 0\n", {"--unified", "--accurate"}).out;
  EXPECT_EQ(none.substr(none.find('\n') + 1), "1,0.9,0,0,,,,M6101,,,\n");
}

// A count written otherwise (3.0, 3e0, +3, -0, 1e3) is the same count: the same limits as
// written with digits alone.
TEST(TableCommandTest, CountsWrittenOtherwise) {
  const std::pair<std::string, std::string> same[] = {
      {"3.0", "3"}, {"3e0", "3"}, {"+3", "3"}, {"-0", "0"}, {"1e3", "1000"}, {"30e-1", "3"}};
  for (const auto& [written, digits] : same) {
    SCOPED_TRACE(written);
    const RunResult a = table("0.9 " + written + " 3\n", {"--counts"});
    const RunResult b = table("0.9 " + digits + " 3\n", {"--counts"});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.err, "");
    const std::string head =
        "line,cl,n,b,classical,bayes,unified_lower,unified_upper,status\n1,0.9,";
    ASSERT_EQ(a.out.rfind(head + written + ",3,", 0), 0U) << a.out;
    EXPECT_EQ(a.out.substr(head.size() + written.size()),
              b.out.substr(head.size() + digits.size()));
  }
}

// Lines at the length limit and beyond it, NUL bytes: every line ends as a record, in order,
// and a line too long for the buffer is skipped to its end without being held.
TEST(TableCommandTest, LongLinesAndOddBytes) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  const std::string row = "0.9 0 1";
  const std::string longest = row + std::string(kLimit - row.size(), ' ');
  const std::string input = longest + "\r\n" + longest + " \n" + "0.9 " +
                            std::string(3 * kLimit, '7') + " 1\n" + std::string("0.9 0\0 1\n", 9) +
                            longest;
  const RunResult r = table(input);
  const std::string good = ",0.9,0,1,1.2817285,1.6452113,0.49999994,\n";
  EXPECT_EQ(r.out, kHeader + "1" + good + "2,,,,,,,T6001\n3,,,,,,,T6001\n" +
                       std::string("4,0.9,0\0,1,,,,F6103\n", 20) + "5" + good);
  EXPECT_EQ(r.err,
            "-:2: T6001: expected 3 numbers (cl x0 sigma), found a line longer than 1048576 bytes\n"
            "-:3: T6001: expected 3 numbers (cl x0 sigma), found a line longer than 1048576 bytes\n"
            "-:4: F6103: value is not a number (x0 \"0\\x00\")\n");
  EXPECT_EQ(r.status, 1);
}

TEST(TableCommandTest, UsageErrorsHelpAndVersion) {
  const std::pair<std::vector<std::string>, std::string> usage[] = {
      {{"--frmat=csv"}, "unknown option '--frmat=csv'"},
      {{"--format", "xml"}, "invalid format 'xml' (csv, tsv or json)"},
      {{"--digits"}, "option '--digits' needs a value"},
      {{"--raw"}, "option '--raw' needs '--counts' or '--expected'"},
      {{"--expected", "--raw", "--method", "bayes"},
       "option '--raw' (the method unified_raw) conflicts with '--method bayes'"},
      {{"--method=classical"}, "option '--method' needs '--expected'"},
      {{"--expected", "--method=cls"},
       "invalid method 'cls' (classical, bayes, unified or unified_raw)"},
      {{"--counts", "--accurate"}, "option '--accurate' is for CL X0 SIGMA rows, not '--counts'"},
      {{"--unified", "--counts"}, "option '--unified' is for CL X0 SIGMA rows, not '--counts'"},
      {{"--unbounded"}, "option '--unbounded' needs '--nuisance'"},
      {{"--nuisance", "--counts"}, "option '--counts' is another kind of row than '--nuisance'"},
  };
  for (const auto& [args, message] : usage) {
    const RunResult r = table("0.9 0 1\n", args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "uplimit-table: " + message + "\n" + kHint);
    EXPECT_EQ(r.status, 2);
  }
  const RunResult help = table("", {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("uplimit-table 1.0.0: ", 0), 0U);
  EXPECT_NE(help.out.find("Usage: uplimit-table [OPTIONS] [FILE...]\n"), std::string::npos);
  EXPECT_EQ(table("", {"--version"}).out, "uplimit-table 1.0.0\n");
}

TEST(TableCommandTest, OutputErrorsEndTheRunWithAMessage) {
  RunOptions full;
  full.stdout_path = "/dev/full";
  RunResult r = table("0.9 0 1\n", {}, full);
  EXPECT_EQ(r.err, "uplimit-table: error writing standard output: No space left on device\n");
  EXPECT_EQ(r.status, 1);

  // The reader goes away early (as `| head -1` does): no one is left to want the rest, so the
  // run ends by the broken-pipe signal, silently, as the console does; also when started with
  // the signal ignored.
  std::string many;
  for (int i = 0; i < 200000; ++i) many += "0.9 0 1\n";
  for (const bool ignored : {false, true}) {
    RunOptions early;
    early.stdout_read_limit = 1000;
    early.inherit_ignored_sigpipe = ignored;
    r = table(many, {}, early);
    EXPECT_EQ(r.signal, SIGPIPE) << ignored;
    EXPECT_EQ(r.err, "") << ignored;
  }

  RunOptions closed;
  closed.close_stdout = true;
  r = table("0.9 0 1\n", {}, closed);
  EXPECT_EQ(r.err, "uplimit-table: error writing standard output: Bad file descriptor\n");
  EXPECT_EQ(r.status, 1);

  r = table("0.9 0 1\n", {"-o", "/nonexistent/limits.csv"});
  EXPECT_EQ(r.err, "uplimit-table: /nonexistent/limits.csv: No such file or directory\n");
  EXPECT_EQ(r.status, 1);
}

TEST(TableCommandTest, OutputFile) {
  const TempFile in("in.txt", "0.9 0 1\n");
  const TempFile out("out.csv", "old content\n");
  RunResult r = table("", {in.path, "-o", out.path});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  std::ifstream f(out.path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}),
            kHeader + "1,0.9,0,1,1.2817285,1.6452113,0.49999994,\n");
  // Writing over an input would destroy it before it is read: refused, the file kept.
  r = table("", {in.path, "--output=" + in.path});
  EXPECT_EQ(r.err, "uplimit-table: '" + in.path +
                       "' is read as input; writing it would destroy it\n" + kHint);
  EXPECT_EQ(r.status, 2);
  std::ifstream kept(in.path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "0.9 0 1\n");
  // "-" is standard output, as it is standard input among the files.
  r = table("0.9 0 1\n", {"-o", "-"});
  EXPECT_EQ(r.out, kHeader + "1,0.9,0,1,1.2817285,1.6452113,0.49999994,\n");
  EXPECT_EQ(r.status, 0);
  struct stat dash {};
  EXPECT_NE(::stat("-", &dash), 0) << "a file named - was made";
}

// In a forked child: becomes the built command with args and an empty environment.
[[noreturn]] void exec_table(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  std::istringstream emulator(UPLIMIT_EMULATOR);
  for (std::string w; emulator >> w;) words.push_back(w);
  words.emplace_back(UPLIMIT_TABLE_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  ::execve(argv[0], argv.data(), envp);
  ::_exit(127);
}

// The built command on files opened as the shell's <, > and >> open them: standard input from
// `in` (empty: the null device), standard output into `out` opened with `out_flags`, standard
// error captured. A run that reads its own output would write on without end: the file size
// is limited to 256 KiB (beyond it the run ends by SIGXFSZ) and an alarm ends any run after a
// minute, so that such a fault fails the test instead of hanging it.
RunResult run_on_files(const std::vector<std::string>& args, const std::string& in,
                       const std::string& out, int out_flags) {
  int err[2];
  if (::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit size{256 << 10, 256 << 10};
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::setrlimit(RLIMIT_CORE, &core);
    ::alarm(60);
    const int in_fd = ::open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
    const int out_fd = ::open(out.c_str(), out_flags, 0666);
    if (in_fd < 0 || out_fd < 0) ::_exit(126);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err[1], 2);
    for (int fd : {in_fd, out_fd, err[0], err[1]}) ::close(fd);
    exec_table(args);
  }
  ::close(err[1]);
  RunResult r;
  char buf[4096];
  for (ssize_t k; (k = ::read(err[0], buf, sizeof buf)) > 0;)
    r.err.append(buf, static_cast<std::size_t>(k));
  ::close(err[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  return r;
}

std::string contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// An output that is one of the inputs, by any name and through any of its openings, would be
// read back as it is written and grow without end: the run is refused before anything is
// written or truncated, and a file made only to be refused is removed again.
TEST(TableCommandTest, OutputThatIsAnInputIsRefused) {
  const std::string rows = "0.9 0 1\n";
  const TempFile a("same_a.txt");
  const TempFile b("same_b.txt", rows);
  const TempFile link("same_link.txt");
  const TempFile made("same_made.csv");
  const std::string to_a = "standard output is '" + a.path + "', which is read as input";
  const std::string stdin_a = "standard output and standard input are the same file";
  struct Case {
    std::vector<std::string> args;
    std::string in;
    std::string out;
    int flags;
    std::string message;
    std::string left;  // what a.txt holds afterwards
  };
  const int append = O_WRONLY | O_APPEND | O_CREAT;
  const int truncate = O_WRONLY | O_TRUNC | O_CREAT;
  const Case cases[] = {
      {{a.path}, "", a.path, append, to_a, rows},
      {{a.path}, "", a.path, truncate, to_a, ""},  // emptied by the shell, not by the run
      {{b.path, a.path}, "", a.path, append, to_a, rows},
      {{"-o", "-", a.path}, "", link.path, append, to_a, rows},
      {{}, a.path, a.path, append, stdin_a, rows},
      {{"-"}, a.path, link.path, append, stdin_a, rows},
      {{"-o", made.path, made.path},
       "",
       "/dev/null",
       O_WRONLY,
       "'" + made.path + "' is read as input",
       rows},
      {{"-o", link.path, b.path, "-"},
       a.path,
       "/dev/null",
       O_WRONLY,
       "'" + link.path + "' is read as input",
       rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + (c.flags & O_APPEND ? " (appending)" : ""));
    std::ofstream(a.path, std::ios::binary) << rows;
    std::remove(made.path.c_str());
    std::remove(link.path.c_str());
    ASSERT_EQ(::link(a.path.c_str(), link.path.c_str()), 0);
    const RunResult r = run_on_files(c.args, c.in, c.out, c.flags);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "uplimit-table: " + c.message + "; writing it would destroy it\n" + kHint);
    EXPECT_EQ(contents(a.path), c.left);
    EXPECT_EQ(contents(b.path), rows);
    struct stat st {};
    EXPECT_NE(::stat(made.path.c_str(), &st), 0) << "the refused output is left behind";
  }
  // A terminal, a pipe or the null device on both sides is no file to destroy.
  const RunResult r = run_on_files({"-"}, "/dev/null", "/dev/null", O_WRONLY);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// The library's interval for a row of --nuisance, as the table writes it: the shortest
// decimals, an infinite end inf, the empty set two empty fields.
std::string profile(double cl, const uplimit_counts& counts, bool bounded = true) {
  double lower = 0.0;
  double upper = 0.0;
  EXPECT_EQ(uplimit_profile_interval(cl, &counts, bounded ? UPLIMIT_BOUNDED : UPLIMIT_UNBOUNDED,
                                     &lower, &upper),
            UPLIMIT_OK);
  auto shown = [](double x) {
    char text[32];
    uplimit_format_double(x, 0, text);
    return std::isnan(x) ? std::string() : std::string(text);
  };
  return shown(lower) + "," + shown(upper);
}

// The library's Bayesian limit as the table writes it: the shortest text, empty where refused.
std::string bayes(double cl, const uplimit_counts& counts) {
  double upper = 0.0;
  if (uplimit_bayes_upper(cl, &counts, &upper) != UPLIMIT_OK) return "";
  char text[32];
  uplimit_format_double(upper, 0, text);
  return text;
}

uplimit_counts counts_of(std::int64_t n) {
  uplimit_counts c{};
  c.n = n;
  c.background = UPLIMIT_GAUSS;
  c.efficiency = UPLIMIT_GAUSS;
  c.eff = 1.0;
  return c;
}

// Rows of --nuisance: the columns a header names in its own order and case, the cells of a
// form not used left empty, each row's forms from the cells it fills; the inputs echoed in the
// header's order, the library's interval for the record the cells make. A row that mixes two
// forms or gives half of one, a count that is none, an empty n, a row without a field for
// each column: each a status and a message in the library's words, the other rows computed.
TEST(TableCommandTest, NuisanceRowsFoundByTheHeader) {
  const std::string input =
      "# the counts of five runs\n"
      "N,CL,b,Off,tau,eff,eff_sd\n"
      "10,0.95,,3,2.5,0.9,0.05\n"
      "5,0.9,1.5,,,,\n"
      "3,0.9,,1,1,0.1,0.2\n"
      "5,0.9,1,3,2,,\n"
      "5,0.9,,3,,,\n"
      "2.5,0.9,,,,,\n"
      ",0.9,1,,,,\n"
      "0,0.9,5,,,,\n"
      "3,0.9\n";
  uplimit_counts sideband = counts_of(10);
  sideband.background = UPLIMIT_SIDEBAND;
  sideband.off = 3;
  sideband.tau = 2.5;
  sideband.eff = 0.9;
  sideband.eff_sd = 0.05;
  uplimit_counts known = counts_of(5);
  known.b = 1.5;
  uplimit_counts open = counts_of(3);
  open.background = UPLIMIT_SIDEBAND;
  open.off = 1;
  open.tau = 1;
  open.eff = 0.1;
  open.eff_sd = 0.2;
  uplimit_counts none = counts_of(0);
  none.b = 5;
  ASSERT_EQ(profile(0.9, open), "0,inf");     // an efficiency known too poorly to bound s
  ASSERT_EQ(profile(0.9, none, false), ",");  // the unbounded best fit below zero: the empty set
  // The open row's efficiency leaves the Bayesian posterior improper: that limit alone is
  // refused, the interval kept.
  const std::string records = "3,10,0.95,,3,2.5,0.9,0.05," + profile(0.95, sideband) + "," +
                              bayes(0.95, sideband) + ",\n" + "4,5,0.9,1.5,,,,," +
                              profile(0.9, known) + "," + bayes(0.9, known) + ",\n" +
                              "5,3,0.9,,1,1,0.1,0.2,0,inf,,T6007\n"
                              "6,5,0.9,1,3,2,,,,,,T6007\n"
                              "7,5,0.9,,3,,,,,,,T6007\n"
                              "8,2.5,0.9,,,,,,,,,T6006\n"
                              "9,,0.9,1,,,,,,,,T6009\n";
  const std::string messages =
      "-:5: T6007: no limit: the Bayesian limit needs eff above eff_sd, and eff_k above 0: the "
      "posterior is otherwise improper (cl = 0.9, n = 3, off = 1, tau = 1, eff = 0.1, eff_sd = "
      "0.2)\n"
      "-:6: T6007: no limit: the background is one of b, b +- b_sd or a sideband off, tau (the "
      "others left out) (cl = 0.9, n = 5, b = 1, off = 3, tau = 2)\n"
      "-:7: T6007: no limit: the background is one of b, b +- b_sd or a sideband off, tau (the "
      "others left out) (cl = 0.9, n = 5, off = 3)\n"
      "-:8: T6006: not a count: not a whole number (n \"2.5\")\n"
      "-:9: T6009: empty where a value is needed (n)\n";
  const std::string shape =
      "-:11: T6008: expected as many fields as the header has columns (7), found 2\n";
  RunResult r = table(input, {"--nuisance"});
  EXPECT_EQ(r.out,
            "line,n,cl,b,off,tau,eff,eff_sd,profile_lower,profile_upper,bayes_upper,status\n" +
                records + "10,0,0.9,5,,,,," + profile(0.9, none) + "," + bayes(0.9, none) + ",\n" +
                "11,,,,,,,,,,,T6008\n");
  EXPECT_EQ(r.err, messages + shape);
  EXPECT_EQ(r.status, 1);

  // Unbounded, the row whose best fit lies below zero has the empty set: an answer, no status.
  r = table(input, {"--nuisance", "--unbounded"});
  EXPECT_NE(r.out.find("\n10,0,0.9,5,,,,,,," + bayes(0.9, none) + ",\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, messages + shape);

  // In JSON, an empty cell is null, an infinite end the string "inf".
  r = table(input, {"--nuisance", "--format=json"});
  const std::vector<std::string> lines = split(r.out, '\n');
  ASSERT_EQ(lines.size(), 10U) << r.out;
  EXPECT_EQ(lines[2], R"({"line":5,"n":3,"cl":0.9,"b":null,"off":1,"tau":1,"eff":0.1,"eff_sd":0.2,)"
                      R"("profile_lower":0,"profile_upper":"inf","bayes_upper":null,)"
                      R"("status":"T6007"})");
  EXPECT_EQ(lines[3], R"({"line":6,"n":5,"cl":0.9,"b":1,"off":3,"tau":2,"eff":null,"eff_sd":null,)"
                      R"("profile_lower":null,"profile_upper":null,"bayes_upper":null,)"
                      R"("status":"T6007"})");

  // Tab-separated, the empty cells between two tabs.
  r = table("cl\tn\teff_k\teff_m\tb\n0.9\t3\t\t\t1\n0.9\t3\t0\t4\t1\n", {"--nuisance"});
  uplimit_counts binomial = counts_of(3);
  binomial.b = 1;
  binomial.efficiency = UPLIMIT_BINOMIAL;
  binomial.eff_m = 4;
  known = counts_of(3);
  known.b = 1;
  // No success in the trials: the interval is open above and the Bayesian posterior improper.
  EXPECT_EQ(r.out,
            "line,cl,n,eff_k,eff_m,b,profile_lower,profile_upper,bayes_upper,status\n"
            "2,0.9,3,,,1," +
                profile(0.9, known) + "," + bayes(0.9, known) + ",\n3,0.9,3,0,4,1," +
                profile(0.9, binomial) + ",,T6007\n");
  EXPECT_EQ(r.status, 1) << r.err;
}

// A header of --nuisance that cannot be taken: the file is not read, with a message that says
// what is wrong and where and which columns a header names; the other files are read, and the
// run ends with the status of a usage error. The first header taken sets the records' columns;
// a later file names the same ones in any order, or is not read.
TEST(TableCommandTest, NuisanceHeadersThatCannotBeTaken) {
  const TempFile a("a.csv", "cl,n,b\n0.9,3,1\n");
  const TempFile unknown("unknown.csv", "\n# no run yet\ncl,n,effsd\n0.9,3,1\n");
  const TempFile no_header("no_header.csv", "0.9,3,1\n");
  const TempFile other("other.csv", "cl,n,off,tau\n0.9,3,1,2\n");
  const TempFile reordered("reordered.csv", "B,N,CL\n2,4,0.95\n");
  const RunResult r =
      table("", {"--nuisance", a.path, unknown.path, no_header.path, other.path, reordered.path});
  uplimit_counts first = counts_of(3);
  first.b = 1;
  uplimit_counts last = counts_of(4);
  last.b = 2;
  EXPECT_EQ(r.out, "file,line,cl,n,b,profile_lower,profile_upper,bayes_upper,status\n" + a.path +
                       ",2,0.9,3,1," + profile(0.9, first) + "," + bayes(0.9, first) + ",\n" +
                       reordered.path + ",2,0.95,4,2," + profile(0.95, last) + "," +
                       bayes(0.95, last) + ",\n");
  const std::string columns =
      " (the columns are cl and n, and any of b, b_sd, off, tau, eff, eff_sd, eff_k and eff_m)\n";
  EXPECT_EQ(r.err, "uplimit-table: " + unknown.path + ":3: unknown column 'effsd' in the header" +
                       columns + "uplimit-table: " + no_header.path +
                       ":1: no header: the first line must name the columns, not begin with the "
                       "number '0.9'" +
                       columns + "uplimit-table: " + other.path +
                       ":1: the columns are not those of the first header (" + a.path +
                       ": cl, n, b), which every record has: this one names off and tau and lacks "
                       "b\n");
  EXPECT_EQ(r.status, 2);

  // Nothing but a bad header: no output at all, as there are no columns for it.
  const RunResult alone = table("cl,n,n\n0.9,3,3\n", {"--nuisance"});
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err, "uplimit-table: -:1: column 'n' named twice in the header\n");
  EXPECT_EQ(alone.status, 2);
  // Nor for an input without lines: there is no row to misread.
  const RunResult empty = table("# nothing yet\n", {"--nuisance"});
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "");
  EXPECT_EQ(empty.status, 0);
}

// Constant memory: the peak for a million rows, and for a line of 3 MiB, is that of ten
// thousand rows. (Measured without the sanitizers, whose bookkeeping grows with the work.)
TEST(TableResourcesTest, ConstantMemory) {
  auto peak = [](const std::string& input) {
    RunOptions o;
    o.measure_rss = true;
    const RunResult r = table(input, {}, o);
    EXPECT_EQ(r.status, input.find('x') == std::string::npos ? 0 : 1);
    return r.max_rss_kb;
  };
  std::string rows;
  for (int i = 0; i < 10000; ++i) rows += "0.9 " + std::to_string(i % 7 - 3) + " 1.5\n";
  const long small = peak(rows);
  std::string million;
  million.reserve(rows.size() * 100);
  for (int i = 0; i < 100; ++i) million += rows;
  const long large = peak(million);
  const long line = peak(rows + std::string(3 << 20, 'x') + "\n");
  EXPECT_GT(small, 0);
  EXPECT_LE(large, small + 512) << "10^4 rows: " << small << " KB";
  EXPECT_LE(line, small + 512) << "10^4 rows: " << small << " KB";
}

// The unified interval is computed from each row's typed texts after a whole batch of rows has
// been read, by which time the reading buffer has been refilled several times: every row of a
// long input must still get the interval of its own texts.
TEST(TableCommandTest, UnifiedIntervalOfEveryRowOfALongInput) {
  constexpr int kRows = 150'000;  // several megabytes: several refills of the reading buffer
  std::string input;
  for (int i = 0; i < kRows; ++i)
    input += "0.9 " + std::to_string(i % 9973) + ".0000001 1." + std::to_string(i % 7) + "\n";
  const TempFile file("long_unified.txt", input);
  RunOptions from_file;
  from_file.stdin_path = file.path;
  const RunResult r = table("", {"--unified", "--format", "tsv"}, from_file);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream out(r.out);
  std::string record;
  std::getline(out, record);  // the header
  int rows = 0;
  int wrong = 0;
  while (std::getline(out, record)) {
    const std::vector<std::string> f = split(record, '\t');
    ASSERT_EQ(f.size(), 10U) << record;
    const int i = std::stoi(f[0]) - 1;
    const std::string x0 = std::to_string(i % 9973) + ".0000001";
    const std::string sigma = "1." + std::to_string(i % 7);
    double cl_d = 0, x0_d = 0, sigma_d = 0, lower = 0, upper = 0;
    ASSERT_EQ(uplimit_read_double("0.9", 3, &cl_d), UPLIMIT_OK);
    ASSERT_EQ(uplimit_read_double(x0.data(), x0.size(), &x0_d), UPLIMIT_OK);
    ASSERT_EQ(uplimit_read_double(sigma.data(), sigma.size(), &sigma_d), UPLIMIT_OK);
    ASSERT_EQ(uplimit_unified_interval(cl_d, x0_d, sigma_d, &lower, &upper), UPLIMIT_OK);
    if (std::strtod(f[8].c_str(), nullptr) != lower || std::strtod(f[9].c_str(), nullptr) != upper)
      ++wrong;
    ++rows;
  }
  EXPECT_EQ(rows, kRows);
  EXPECT_EQ(wrong, 0);
}

// A row of counts is written out before the next one is computed, so that a row whose
// computation never ends, or ends the process, finds every row before it written. Standard
// output is a pipe in packet mode, where each write of the program is read on its own: the rows
// given in one piece (the input left open), each record comes in a write of its own and each
// bad row's message with it, while Gaussian rows, computed thousands of times faster, come
// together. The run is then killed, waiting for more input: what it wrote is complete records.
TEST(TableCommandTest, RowsOfCountsAreWrittenAsTheyAreComputed) {
  struct Case {
    std::vector<std::string> args;
    std::string rows;
    bool one_by_one;
  };
  const Case cases[] = {
      {{"--counts"}, "cl n b\n0.9 3 0\n0.9 2.5 3\n0.95 0 3\n0.9 10 2\n", true},
      {{"--counts", "--expected", "--format=json"}, "0.9 3\n0.9 x\n0.68 0.5\n", true},
      {{"--nuisance"}, "# runs\nn,cl,b,off,tau\n3,0.9,1,,\n4,0.9,,2,\n5,0.95,,2,3\n", true},
      {{}, "0.9 0 1\n0.9 1 0\n0.9 -1 1\n0.9 2 1\n", false},
  };
  ::signal(SIGPIPE, SIG_IGN);  // a program that ends early must not take the test along
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // The same rows in a run to the end of its input.
    const RunResult whole = table(c.rows, c.args);
    ASSERT_NE(whole.err, "");
    int in[2];
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe2(out, O_DIRECT), 0);
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
      exec_table(c.args);
    }
    for (int fd : {in[0], out[1], err[1]}) ::close(fd);
    ASSERT_EQ(::write(in[1], c.rows.data(), c.rows.size()), static_cast<ssize_t>(c.rows.size()));
    // The program's writes on fd until size bytes have come; a minute without one ends the
    // wait (a guard against a hang, not a measure of speed).
    auto writes_on = [](int fd, std::size_t size) {
      std::vector<std::string> writes;
      for (std::size_t got = 0; got < size;) {
        pollfd p{fd, POLLIN, 0};
        char buf[65536];
        const ssize_t k = ::poll(&p, 1, 60000) == 1 ? ::read(fd, buf, sizeof buf) : 0;
        if (k <= 0) break;
        writes.emplace_back(buf, static_cast<std::size_t>(k));
        got += writes.back().size();
      }
      return writes;
    };
    const std::vector<std::string> writes = writes_on(out[0], whole.out.size());
    std::string messages;
    for (const std::string& w : writes_on(err[0], whole.err.size())) messages += w;
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    for (int fd : {in[1], out[0], err[0]}) ::close(fd);
    std::string got;
    for (const std::string& w : writes) got += w;
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << "the run ended by itself";
    EXPECT_EQ(got, whole.out);
    EXPECT_EQ(messages, whole.err);
    if (c.one_by_one) {
      std::vector<std::string> records = split(whole.out, '\n');
      records.pop_back();  // after the last line end
      for (std::string& r : records) r += '\n';
      EXPECT_EQ(writes, records);
    } else {
      EXPECT_LE(writes.size(), 2U);  // the header before the first read, then the records
    }
  }
}

}  // namespace
}  // namespace uplimit
