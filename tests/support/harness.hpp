// Helpers shared by the tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace uplimit::test {

// What a run of the built program produced.
struct RunResult {
  std::string out;      // standard output bytes
  std::string err;      // standard error bytes
  int status = -1;      // exit status, or -1 when ended by a signal
  int signal = 0;       // the signal that ended it, if any
  long max_rss_kb = 0;  // peak resident size of the program, when measured
};

struct RunOptions {
  std::string binary;             // the program to run; empty: the console program
  std::vector<std::string> args;  // after the program name
  std::vector<std::string> env;   // the whole environment
  // Where standard output goes instead of the capturing pipe (e.g. "/dev/full"); empty: pipe.
  std::string stdout_path;
  // Where standard input comes from instead of the input pipe (a file or a directory).
  std::string stdin_path;
  // Descriptors the program starts without.
  bool close_stdin = false;
  bool close_stdout = false;
  bool close_stderr = false;
  // The reader of standard output goes away after this many bytes.
  std::size_t stdout_read_limit = static_cast<std::size_t>(-1);
  // Start the program with SIGPIPE ignored, as some launchers do.
  bool inherit_ignored_sigpipe = false;
  // Measure the program's own peak resident size (into RunResult::max_rss_kb).
  bool measure_rss = false;
};

// Runs the built program with the given bytes on standard input (a pipe, written in one go)
// and standard output and error captured through pipes.
RunResult run_program(const std::string& input, const RunOptions& options = {});

// Runs the built program with a pseudo-terminal on standard input, standard output, or both
// (the other one a pipe). The terminal keeps canonical line input but neither echoes the input
// nor post-processes output, so the bytes read from it are exactly those the program wrote.
// Input for the terminal is written in one write per line; a Ctrl+D (0x04) at the start of a
// line is the end of input.
RunResult run_program_pty(const std::string& input, bool stdin_on_pty, bool stdout_on_pty);

// A run of the built program with input typed ahead on its terminal, and what the terminal
// still held for the next reader once the program had ended.
struct TypeAheadResult {
  RunResult run;
  // One string per read of the next reader (the shell), taken while the terminal has input
  // queued; in canonical mode a read returns one line, and an empty string is a Ctrl+D that
  // ended a line with nothing before it.
  std::vector<std::string> left;
};

// Runs the built program with standard input on a pseudo-terminal and standard output and
// error on pipes. Every piece of typed is written to the terminal (one write each) and has
// reached its input queue before the program starts; in canonical mode each piece must end a
// line (a line feed or a Ctrl+D). canonical = false: the terminal is in non-canonical (raw)
// mode, VMIN 1, VTIME 0. A program still running 10 s after its last output is killed, so a
// read that waits for input that never comes shows as RunResult::signal.
TypeAheadResult run_program_type_ahead(const std::vector<std::string>& typed, bool canonical);

// Thrown by the process terminator that in-process tests install.
struct ProcessEnded {
  int status;
};

// Captures descriptor 2 into a pipe for the lifetime of the object and ends the process
// through a throw of ProcessEnded instead of _exit, so an in-process test sees the report.
class ReportCapture {
 public:
  ReportCapture();
  ~ReportCapture();
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;
  // The bytes written to descriptor 2 so far.
  std::string text();

 private:
  int saved_fd2_ = -1;
  int read_fd_ = -1;
  std::string collected_;
};

}  // namespace uplimit::test
