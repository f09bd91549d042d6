// The program under hostile surroundings: missing or unusable standard handles and an output
// reader that goes away. Every run ends the way the program defines.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "console/error_report.hpp"
#include "support/harness.hpp"

namespace uplimit {
namespace {

using test::run_program;
using test::RunOptions;
using test::RunResult;

std::string f_report(const std::string& head, int number) {
  return "\r\nrun-time error " + head + "\r\n- " + std::string(f_error_message(number)) + "\r\n";
}

// A file of many valid passes, made once.
const std::string& many_passes_file() {
  static const std::string path = [] {
    std::string p = ::testing::TempDir() + "uplimit_many_passes.txt";
    std::ofstream f(p, std::ios::binary);
    for (int i = 0; i < 200000; ++i) f << "0.9 " << (i % 40) - 10 << " 1\n";
    return p;
  }();
  return path;
}

TEST(FaultInjectionTest, ClosedStandardOutputRunsSilentlyToEndOfInput) {
  RunOptions o;
  o.close_stdout = true;
  RunResult r = run_program("0.9 0 1\n0.95 1 2\n", o);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, f_report("F6501: READ(CON)", 6501));
  EXPECT_EQ(r.status, 1);
}

TEST(FaultInjectionTest, UnreadableStandardInputIsF6500) {
  RunOptions closed;
  closed.close_stdin = true;
  RunOptions directory;
  directory.stdin_path = "/";
  for (const RunOptions& o : {closed, directory}) {
    RunResult r = run_program("", o);
    EXPECT_EQ(r.err, f_report("F6500: READ(CON)", 6500));
    EXPECT_EQ(r.status, 1);
  }
}

TEST(FaultInjectionTest, ClosedStandardErrorLosesTheReportButNotTheStatus) {
  RunOptions o;
  o.close_stderr = true;
  RunResult r = run_program("0.9 1 0\n", o);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  // The exit still ends the open line on standard output.
  EXPECT_EQ(r.out.substr(r.out.size() - 15), "CL,X0,sigma: \r\n");
}

TEST(FaultInjectionTest, BrokenOutputPipeEndsTheProgram) {
  // The reader takes the banner and goes; the program must end at its next write instead of
  // running through the rest of its input. Also when started with SIGPIPE ignored.
  for (bool ignored : {false, true}) {
    RunOptions o;
    o.stdin_path = many_passes_file();
    o.stdout_read_limit = 10;
    o.inherit_ignored_sigpipe = ignored;
    RunResult r = run_program("", o);
    EXPECT_EQ(r.signal, SIGPIPE) << "ignored=" << ignored;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace uplimit
