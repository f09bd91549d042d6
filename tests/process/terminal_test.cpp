// The built program on a real pseudo-terminal: the shared configuration, where the user's own
// line end closes the output line, and the mixed cases, which behave as the split one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/error_report.hpp"
#include "support/harness.hpp"

namespace uplimit {
namespace {

using test::run_program;
using test::run_program_pty;
using test::run_program_type_ahead;
using test::RunResult;
using test::TypeAheadResult;

const std::string kBanner =
    "    \r\nCalculation of upper limit in gaussian approximation\r\nuplimit 1.0.0";
const std::string kPrompt = "\r\n\r\nCL,X0,sigma: ";
const std::string kResults =
    "simple  procedure  X(CL)=       1.281729\r\nPDG recommendation X(CL)=       1.645211";
const std::string kEndOfInput =
    "\r\nrun-time error F6501: READ(CON)\r\n- " + std::string(f_error_message(6501)) + "\r\n";

TEST(TerminalTest, SharedConsoleOnePassThenEndOfInput) {
  RunResult r = run_program_pty("0.9 0 1\n\x04", true, true);
  // No line end before the first result line: the typed line end has ended the prompt's line.
  EXPECT_EQ(r.out, kBanner + kPrompt + kResults + kPrompt + "\r\n");
  EXPECT_EQ(r.err, kEndOfInput);
  EXPECT_EQ(r.status, 1);
}

TEST(TerminalTest, SharedConsoleFaultLeavesNoLineToEnd) {
  RunResult r = run_program_pty("0.9 1 0\n", true, true);
  EXPECT_EQ(r.out, kBanner + kPrompt);
  EXPECT_EQ(r.err, "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n");
  EXPECT_EQ(r.status, 1);
}

TEST(TerminalTest, MixedConfigurationsBehaveAsSplit) {
  const std::string split = kBanner + kPrompt + " " + kResults + kPrompt + "\r\n";
  RunResult in_tty = run_program_pty("0.9 0 1\n\x04", true, false);
  EXPECT_EQ(in_tty.out, split);
  EXPECT_EQ(in_tty.err, kEndOfInput);
  RunResult out_tty = run_program_pty("0.9 0 1\n", false, true);
  EXPECT_EQ(out_tty.out, split);
  EXPECT_EQ(out_tty.status, 1);
  // Standard input on a terminal, standard output elsewhere, a fault: the output ends with
  // the prompt text and the line end of the exit.
  RunResult fault = run_program_pty("0.9 1 0\n", true, false);
  EXPECT_EQ(fault.out, kBanner + kPrompt + "\r\n");
}

// A line too long for the record ends the run, and the rest of that line goes with it: left
// queued, the shell would read it as a command once the program has ended. Only that line
// goes (the next one reaches the next reader whole), and nothing is waited for when no line
// feed is queued: a line ended by Ctrl+D, or a terminal in raw mode.
TEST(TerminalTest, OverlongLineIsDiscardedUpToItsEnd) {
  const std::string overlong = "0.9 0 1" + std::string(125, ' ') + "echo LEAKED";
  const std::string record(132, ' ');  // exactly what the program's one read takes
  struct Case {
    const char* label;
    bool canonical;
    std::vector<std::string> typed;
    std::vector<std::string> left;  // what the next reader gets, read by read
  };
  const Case cases[] = {
      {"line feed, then a line", true, {overlong + "\n", "echo NEXT\n"}, {"echo NEXT\n"}},
      {"line feed, then an empty line",
       true,
       {overlong + "\n", "\n", "1 2 3\n"},
       {"\n", "1 2 3\n"}},
      {"line feed, nothing after", true, {overlong + "\n"}, {}},
      {"only the line feed beyond the record",
       true,
       {record + "\n", "echo NEXT\n"},
       {"echo NEXT\n"}},
      {"Ctrl+D, then a line", true, {overlong + "\x04", "echo NEXT\n"}, {"echo NEXT\n"}},
      {"Ctrl+D, nothing after", true, {overlong + "\x04"}, {}},
      // The driver hands the Ctrl+D over with the 132 bytes before it: nothing of this line is
      // left to discard, and the next line must not be taken for its rest.
      {"only Ctrl+D beyond the record", true, {record + "\x04", "echo NEXT\n"}, {"echo NEXT\n"}},
      {"raw: line feed, then a line", false, {overlong + "\n", "echo NEXT\n"}, {"echo NEXT\n"}},
      {"raw: no line feed queued", false, {overlong}, {}},
  };
  const std::string refused =
      "\r\nrun-time error F6407: READ(CON)\r\n- " + std::string(f_error_message(6407)) + "\r\n";
  for (const Case& c : cases) {
    const TypeAheadResult t = run_program_type_ahead(c.typed, c.canonical);
    EXPECT_EQ(t.run.out, kBanner + kPrompt + "\r\n") << c.label;
    EXPECT_EQ(t.run.err, refused) << c.label;
    EXPECT_EQ(t.run.status, 1) << c.label;
    EXPECT_EQ(t.run.signal, 0) << c.label;
    EXPECT_EQ(t.left, c.left) << c.label;
  }
}

}  // namespace
}  // namespace uplimit
