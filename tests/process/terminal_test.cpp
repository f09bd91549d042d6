// The built program on a real pseudo-terminal: the shared configuration, where the user's own
// line end closes the output line, and the mixed cases, which behave as the split one.
#include <string>

#include <gtest/gtest.h>

#include "runtime/error_report.hpp"
#include "support/harness.hpp"

namespace uplimit {
namespace {

using test::run_program;
using test::run_program_pty;
using test::RunResult;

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

}  // namespace
}  // namespace uplimit
