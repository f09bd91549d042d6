// The built program as a user runs it: exact bytes on standard output and error, and the exit
// status, through pipes (the split configuration).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/error_report.hpp"
#include "support/harness.hpp"

namespace uplimit {
namespace {

using test::run_program;
using test::RunResult;

const std::string kBanner =
    "    \r\nCalculation of upper limit in gaussian approximation\r\nuplimit 1.0.0";
const std::string kPrompt = "\r\n\r\nCL,X0,sigma: ";

std::string field(const std::string& text) { return std::string(15 - text.size(), ' ') + text; }

// One pass in the split configuration: the first result line goes on in the prompt's line.
std::string pass(const std::string& simple, const std::string& pdg) {
  std::string s = kPrompt + " simple  procedure  X(CL)=" + field(simple) + "\r\n";
  if (pdg.empty()) return s + "PDG recommendation isn't calculated - for x>0 gaussian=0";
  return s + "PDG recommendation X(CL)=" + field(pdg);
}

std::string f_report(const std::string& head, int number) {
  return "\r\nrun-time error " + head + "\r\n- " + std::string(f_error_message(number)) + "\r\n";
}

std::string m_report(const std::string& number, const std::string& kind) {
  return "\r\nrun-time error M" + number + ": MATH\r\n- floating-point error: " + kind + "\r\n";
}

const std::string kEndOfInput = f_report("F6501: READ(CON)", 6501);

struct WorkedPass {
  const char* input;
  const char* simple;
  const char* pdg;  // "" for the notice
};

// The worked passes, all in one run: values are typed in full, so each pass stands alone.
const WorkedPass kWorked[] = {
    {"0.9, 0, 1", "1.281729", "1.645211"},
    {"0.95, 0, 1", "1.645211", "1.960394"},
    {"0.9, 1, 1", "2.281729", "2.378023"},
    {"0.9, -1, 1", "2.817285E-01", "1.148226"},
    {"0.9, -3, 1", "-1.718271", "6.426246E-01"},
    {"0.9, -5, 1", "-3.718271", "2.944317E-01"},
    {"0.9, -6, 1", "-4.718271", ""},
    {"0.9, 10, 1", "11.281730", "11.281730"},
    {"0.9, 20, 1", "21.281730", "21.281730"},
    {"0.95, 1.5, 0.5", "2.322606", "2.322933"},
    {"0.9, 2, 2", "4.563457", "4.756045"},
    {"0.5, 0, 1", "-1.086208E-07", "6.741892E-01"},
    {"1, 0, 1", "1.000000E+10", "1.000000E+10"},
    {"0, 0, 1", "-1.000000E+10", "-6.676921E-08"},
    {"-0.1, 0, 1", "-1.000000E+10", "-1.253812E-01"},
    {"0.9, 1, -1", "-2.817285E-01", "-1.148226"},
    {"0.9, -5.4203954, 1", "-4.138667", "1.000000E+10"},
    {"0.9, -5.4203958, 1", "-4.138667", ""},
};

TEST(ProgramTest, WorkedPassesAsOneTranscript) {
  std::string input, expected = kBanner;
  for (const WorkedPass& w : kWorked) {
    input += std::string(w.input) + "\n";
    expected += pass(w.simple, w.pdg);
  }
  RunResult r = run_program(input);
  EXPECT_EQ(r.out, expected + kPrompt + "\r\n");
  EXPECT_EQ(r.err, kEndOfInput);
  EXPECT_EQ(r.status, 1);
}

TEST(ProgramTest, ValuesAreKeptAcrossPasses) {
  // A first read that assigns nothing leaves 0.0 in all three; later null values keep the
  // values of the pass before.
  RunResult kept = run_program("0.9 1.5 1\n,,4\n");
  RunResult typed = run_program("0.9 1.5 1\n0.9 1.5 4\n");
  EXPECT_EQ(kept.out, typed.out);
  RunResult slash = run_program("0.9 -5.4203958 1\n/\n");
  EXPECT_EQ(slash.out, kBanner + pass("-4.138667", "") + pass("-4.138667", "") + kPrompt + "\r\n");
}

TEST(ProgramTest, EndOfInputAtTheFirstPrompt) {
  RunResult r = run_program("");
  EXPECT_EQ(r.out, kBanner + kPrompt + "\r\n");
  EXPECT_EQ(r.err, kEndOfInput);
  EXPECT_EQ(r.status, 1);
}

struct FailingPass {
  const char* input;
  std::string report;
};

TEST(ProgramTest, FaultsEndTheRunWithNoResultLineOfTheirPass) {
  const FailingPass cases[] = {
      {"0.9 0 0\n", m_report("6101", "invalid")},
      {"0.9 1 0\n", m_report("6103", "divide by zero")},
      {"1 0 1.0E29\n", m_report("6104", "overflow")},
      // The notice's pass still computes x_pdg, and its overflow ends the run.
      {"0.9 -1.0E30 1.0E29\n", m_report("6104", "overflow")},
      {"1.2x 0 1\n", f_report("F6103: READ(CON)", 6103)},
  };
  for (const FailingPass& c : cases) {
    SCOPED_TRACE(c.input);
    // A good pass first, so the transcript shows exactly where the failing one stops.
    RunResult r = run_program(std::string("0.9 0 1\n") + c.input + "0.9 0 1\n");
    EXPECT_EQ(r.out, kBanner + pass("1.281729", "1.645211") + kPrompt + "\r\n");
    EXPECT_EQ(r.err, c.report);
    EXPECT_EQ(r.status, 1);
  }
}

TEST(ProgramTest, ArgumentsAndEnvironmentChangeNothing) {
  const std::string input = "0.9 0 1\n0.95,,\n";
  RunResult plain = run_program(input);
  test::RunOptions noisy;
  noisy.args = {"--help", "-v", "0.9", "1", "--version"};
  noisy.env = {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "POSIXLY_CORRECT=1",
               "TERM=dumb",        "COLUMNS=10",         "UPLIMIT=1"};
  RunResult other = run_program(input, noisy);
  EXPECT_EQ(other.out, plain.out);
  EXPECT_EQ(other.err, plain.err);
  EXPECT_EQ(other.status, plain.status);
}

TEST(ProgramTest, FullStandardOutputEndsWithF6422) {
  test::RunOptions full;
  full.stdout_path = "/dev/full";
  RunResult r = run_program("0.9 0 1\n", full);
  EXPECT_EQ(r.err, f_report("F6422: WRITE(CON)", 6422));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace uplimit
