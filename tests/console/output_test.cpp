// The line discipline and the bytes of every record, on real descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "console/error_report.hpp"
#include "console/output.hpp"
#include "support/harness.hpp"

namespace uplimit {
namespace {

// A ConsoleOutput writing into a pipe whose bytes the test reads back.
class PipeOutput {
 public:
  explicit PipeOutput(bool shared) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    read_fd_ = p[0];
    write_fd_ = p[1];
    fcntl(read_fd_, F_SETFL, O_NONBLOCK);
    out_.emplace(write_fd_, shared);
  }
  ~PipeOutput() {
    close(read_fd_);
    close(write_fd_);
  }
  ConsoleOutput& out() { return *out_; }
  std::string take() {
    std::string s;
    char buf[4096];
    for (ssize_t k; (k = read(read_fd_, buf, sizeof buf)) > 0;)
      s.append(buf, static_cast<size_t>(k));
    return s;
  }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::optional<ConsoleOutput> out_;
};

constexpr const char* kPrompt = "(/,' CL,X0,sigma: ',$)";

void banner(ConsoleOutput& out) {
  out.write_record({"    "});
  out.write_record({"Calculation of upper limit in gaussian approximation"});
  out.write_record({"uplimit 1.0.0"});
}

const std::string kBannerBytes =
    "    \r\nCalculation of upper limit in gaussian approximation\r\nuplimit 1.0.0";

TEST(ConsoleOutputTest, SharedConsoleSequenceForOnePassThenEndOfInput) {
  PipeOutput p(true);
  ConsoleOutput& out = p.out();
  banner(out);
  out.write_formatted(kPrompt);
  out.before_read();
  out.input_line_ended();  // the user's line end
  out.write_record({"simple  procedure  X(CL)=", 1.2817285F});
  out.write_record({"PDG recommendation X(CL)=", 1.6452113F});
  out.write_formatted(kPrompt);
  out.before_read();
  out.close_line();  // end of input at the prompt leaves the line open
  EXPECT_EQ(p.take(), kBannerBytes +
                          "\r\n\r\nCL,X0,sigma: "
                          "simple  procedure  X(CL)=       1.281729"
                          "\r\nPDG recommendation X(CL)=       1.645211"
                          "\r\n\r\nCL,X0,sigma: \r\n");
}

TEST(ConsoleOutputTest, SplitConsoleFirstResultContinuesThePromptLine) {
  PipeOutput p(false);
  ConsoleOutput& out = p.out();
  banner(out);
  out.write_formatted(kPrompt);
  out.before_read();
  out.input_line_ended();  // ignored: the reader does not touch the writer's state
  EXPECT_TRUE(out.line_continued());
  out.write_record({"simple  procedure  X(CL)=", 1.2817285F});
  out.write_record({"PDG recommendation isn't ", "calculated - for x>0 gaussian=0"});
  out.write_formatted(kPrompt);
  out.close_line();
  EXPECT_EQ(p.take(), kBannerBytes +
                          "\r\n\r\nCL,X0,sigma:  simple  procedure  X(CL)=       1.281729"
                          "\r\nPDG recommendation isn't calculated - for x>0 gaussian=0"
                          "\r\n\r\nCL,X0,sigma: \r\n");
}

TEST(ConsoleOutputTest, LineStateTransitions) {
  PipeOutput p(true);
  ConsoleOutput& out = p.out();
  EXPECT_FALSE(out.line_open());
  out.close_line();  // nothing open: nothing written
  EXPECT_EQ(p.take(), "");

  out.write_record({"a"});
  EXPECT_TRUE(out.line_open());
  out.before_read();  // shared, line open and not continued: the read starts a new line
  EXPECT_EQ(p.take(), "a\r\n");
  out.input_line_ended();
  EXPECT_FALSE(out.line_open());
  out.write_record({"b"});  // no line end in front: the user's line end closed the line
  out.write_formatted(kPrompt);
  EXPECT_TRUE(out.line_continued());
  out.before_read();  // continued: nothing written, continuation cleared
  EXPECT_FALSE(out.line_continued());
  EXPECT_TRUE(out.line_open());
  EXPECT_EQ(p.take(), "b\r\n\r\nCL,X0,sigma: ");
}

TEST(ConsoleOutputTest, NegativeSevenDigitValueFillsTheWholeField) {
  PipeOutput p(false);
  p.out().write_record({"simple  procedure  X(CL)=", -1234567.0F});
  EXPECT_EQ(p.take(), "simple  procedure  X(CL)=-1234567.000000");
}

TEST(ConsoleOutputTest, EachPieceIsOneWrite) {
  // Records are handed over at once: the prompt's bytes are all in the pipe before the
  // statement returns, with nothing after the final blank.
  PipeOutput p(false);
  p.out().write_record({"x"});
  p.out().write_formatted(kPrompt);
  EXPECT_EQ(p.take(), "x\r\n\r\nCL,X0,sigma: ");
}

TEST(ConsoleOutputTest, FullDeviceEndsTheRunWithF6422) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  ConsoleOutput out(fd, false);
  test::ReportCapture cap;
  try {
    out.write_record({"    "});
    FAIL() << "the write to a full device went on";
  } catch (const test::ProcessEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(cap.text(), "\r\nrun-time error F6422: WRITE(CON)\r\n- " +
                            std::string(f_error_message(6422)) + "\r\n");
  close(fd);
}

TEST(ConsoleOutputTest, OtherWriteFailuresLoseTheRecordAndGoOn) {
  // A closed descriptor: every write fails with EBADF, which is neither of the two
  // conditions that end the run.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[1]);
  ConsoleOutput out(p[1], false);
  out.write_record({"lost"});
  out.write_formatted(kPrompt);
  EXPECT_TRUE(out.line_open());
  EXPECT_TRUE(out.line_continued());
  close(p[0]);
}

}  // namespace
}  // namespace uplimit
