// The report bytes on a real descriptor 2, the exit that follows, and the routing of the
// numeric core's faults into reports.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/error_report.hpp"
#include "console/process.hpp"
#include "core/exact/fault.hpp"
#include "support/harness.hpp"

namespace uplimit {
namespace {

using test::ProcessEnded;
using test::ReportCapture;

// Runs f, which must end the process, and returns what reached descriptor 2.
template <typename F>
std::string report_of(F f) {
  // The capture must exist before f runs so that the report f writes to descriptor 2 lands in it.
  ReportCapture cap;
  try {
    f();
  } catch (const ProcessEnded& e) {
    // Each report in these tests must end the process with ProcessEnded and exit status 1.
    EXPECT_EQ(e.status, 1);
    return cap.text();
  }
  // Reached only when f returned without ending the process; the test fails, and the captured text
  // is still returned so the caller's comparison shows what was written.
  ADD_FAILURE() << "the process did not end";
  return cap.text();
}

// The expected F report, built from its head and the message table's own text for number, so that
// the tests check the frame around the message rather than each message's words.
std::string f_report(const std::string& head, int number) {
  return "\r\nrun-time error " + head + "\r\n- " + std::string(f_error_message(number)) + "\r\n";
}

TEST(ErrorReportTest, ExamplesByteForByte) {
  // Each floating-point trap has its own M number: divide by zero is 6103, invalid 6101, overflow
  // 6104.
  EXPECT_EQ(report_of([] { on_fp_trap(FpTrap::divide_by_zero); }),
            "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n");
  EXPECT_EQ(report_of([] { on_fp_trap(FpTrap::invalid); }),
            "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n");
  EXPECT_EQ(report_of([] { on_fp_trap(FpTrap::overflow); }),
            "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n");
  // A statement kind adds its statement and unit after the number, READ(CON) or WRITE(CON), while
  // StatementKind::none leaves the number bare, as in F6700.
  EXPECT_EQ(report_of([] { raise_runtime_error(6501, StatementKind::read); }),
            f_report("F6501: READ(CON)", 6501));
  EXPECT_EQ(report_of([] { raise_runtime_error(6700, StatementKind::none); }),
            f_report("F6700", 6700));
  EXPECT_EQ(report_of([] { raise_runtime_error(6422, StatementKind::write); }),
            f_report("F6422: WRITE(CON)", 6422));
}

TEST(ErrorReportTest, EveryFNumberHasOneLineOfItsOwn) {
  // Each message must be non-empty, at most 999 bytes and free of CR and LF, since the report puts
  // it after a dash on a single line.
  for (int n : {6100, 6101, 6102, 6103, 6104, 6302, 6303, 6407, 6421, 6422, 6500, 6501, 6502, 6503,
                6504, 6700, 6741}) {
    std::string_view m = f_error_message(n);
    EXPECT_FALSE(m.empty()) << n;
    EXPECT_LE(m.size(), 999U) << n;
    EXPECT_EQ(m.find_first_of("\r\n"), std::string_view::npos) << n;
  }
}

TEST(ErrorReportTest, EmptyMessageClosesTheUnitWithoutADash) {
  // An empty message drops the dash line, but its closing CR LF stays, so two line ends follow the
  // head.
  EXPECT_EQ(report_of([] { write_error_report('F', 6501, StatementKind::read, "CON", ""); }),
            "\r\nrun-time error F6501: READ(CON)\r\n\r\n");
  // The number is padded to four digits, 42 giving F0042, and StatementKind::none with an empty
  // unit gives no colon part.
  EXPECT_EQ(report_of([] { write_error_report('F', 42, StatementKind::none, "", "m"); }),
            "\r\nrun-time error F0042\r\n- m\r\n");
}

TEST(ErrorReportTest, MathFunctionErrorsAndTheSilentUnderflow) {
  // The second argument picks the error: 1 gives DOMAIN and M6201, 2 gives SING and M6202, 3 gives
  // OVERFLOW and M6203, with the function's name leading the message line.
  EXPECT_EQ(report_of([] { on_math_error("log", 2); }),
            "\r\nrun-time error M6202: MATH\r\n- log: SING error\r\n");
  EXPECT_EQ(report_of([] { on_math_error("**", 1); }),
            "\r\nrun-time error M6201: MATH\r\n- **: DOMAIN error\r\n");
  EXPECT_EQ(report_of([] { on_math_error("exp", 3); }),
            "\r\nrun-time error M6203: MATH\r\n- exp: OVERFLOW error\r\n");
  ReportCapture cap;
  on_math_error("exp", 4);  // returns: underflow passes without a trace
  EXPECT_EQ(cap.text(), "");
}

// A global, so that the lambdas registered below can write to it without capturing anything.
std::vector<std::string> exit_log;

TEST(ErrorReportTest, ExitActionsRunAfterTheReportOnce) {
  exit_log.clear();
  // Clearing first leaves only this test's two actions registered, whatever earlier tests left
  // behind.
  clear_exit_actions();
  register_exit_action([] { exit_log.push_back("first registered"); });
  register_exit_action([] { exit_log.push_back("last registered"); });
  std::string text = report_of([] { raise_runtime_error(6500, StatementKind::read); });
  EXPECT_EQ(text, f_report("F6500: READ(CON)", 6500));
  ASSERT_EQ(exit_log.size(), 2U);
  // The actions run in the reverse of their registration order.
  EXPECT_EQ(exit_log[0], "last registered");
  EXPECT_EQ(exit_log[1], "first registered");
  // A second exit (as from a report raised inside an exit action) runs none of them again.
  report_of([] { exit_process(1); });
  EXPECT_EQ(exit_log.size(), 2U);
  // Cleared so that these registrations do not remain for later tests.
  clear_exit_actions();
}

// A fault thrown by the arithmetic becomes its report; the silent underflow is never thrown.
template <class F>
std::string report_of_fault(F&& raise) {
  // The FaultSignal is caught inside f, so report_fault writes its report and ends the process
  // within report_of's capture.
  return report_of([&] {
    try {
      raise();
    } catch (const FaultSignal& fault) {
      report_fault(fault);
    }
  });
}

TEST(FaultRoutingTest, NumericFaultsBecomeTheirReports) {
  EXPECT_EQ(report_of_fault([] { raise_arith_fault(ArithFault::division_by_zero); }),
            "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n");
  EXPECT_EQ(report_of_fault([] { raise_arith_fault(ArithFault::invalid_operation); }),
            "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n");
  EXPECT_EQ(report_of_fault([] { raise_arith_fault(ArithFault::overflow); }),
            "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n");
  EXPECT_EQ(report_of_fault([] { raise_math_error("sqrt", MathErrorCode::domain); }),
            "\r\nrun-time error M6201: MATH\r\n- sqrt: DOMAIN error\r\n");
  EXPECT_EQ(report_of_fault([] { raise_numbered_fault(6741); }), f_report("F6741", 6741));
  EXPECT_NO_THROW(raise_math_error("exp", MathErrorCode::underflow));
}

// The number the library returns for a fault is the one the console's report carries.
TEST(FaultRoutingTest, ReportNumbersMatchTheReports) {
  // One signal of each kind, with fields for the kind, the arithmetic fault, the math error code,
  // the function name and the number, each left empty where its kind does not use it.
  const FaultSignal faults[] = {
      {FaultSignal::Kind::arith, ArithFault::invalid_operation, {}, {}, 0},
      {FaultSignal::Kind::arith, ArithFault::division_by_zero, {}, {}, 0},
      {FaultSignal::Kind::arith, ArithFault::overflow, {}, {}, 0},
      {FaultSignal::Kind::math, {}, MathErrorCode::singularity, "log", 0},
      {FaultSignal::Kind::numbered, {}, {}, {}, 6741},
  };
  for (const FaultSignal& f : faults) {
    const std::string text = report_of([&] { report_fault(f); });
    // The four digits start 7 characters after "error ", which skips that word and the M or F
    // letter: in "run-time error M6101" they are 6101.
    const std::string code = text.substr(text.find("error ") + 7, 4);
    EXPECT_EQ(code, std::to_string(fault_report_number(f))) << text;
  }
}

}  // namespace
}  // namespace uplimit
