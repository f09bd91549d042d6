// uplimit-table in interactive use. The progress line: on a terminal standard error it is
// drawn, redrawn around the messages and erased at the end; through a pipe, or when the rows
// go to the same terminal, there is none. The redraw interval is set to 0
// (UPLIMIT_TABLE_PROGRESS_MS), so that a line is drawn before every read whatever the
// machine's speed. And rows given one at a time come back one at a time.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.hpp"

namespace uplimit {
namespace {

struct TerminalRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs uplimit-table on a file with standard error on a terminal and standard output on a pipe
// or on the same terminal. The terminal passes bytes through unchanged.
TerminalRun run_on_terminal(const std::string& file, bool stdout_on_terminal) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  termios tio{};
  tcgetattr(slave, &tio);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(slave, TCSANOW, &tio);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    setsid();
    const int in = open(file.c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(stdout_on_terminal ? slave : out[1], 1);
    dup2(slave, 2);
    for (int fd : {in, out[0], out[1], master, slave}) close(fd);
    // The command that runs a target executable here, where a build defines one (an emulator
    // of a cross build), then the program.
    std::vector<std::string> words;
#ifdef UPLIMIT_EMULATOR
    std::istringstream emulator(UPLIMIT_EMULATOR);
    for (std::string w; emulator >> w;) words.push_back(w);
#endif
    words.emplace_back(UPLIMIT_TABLE_BINARY);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    char env0[] = "UPLIMIT_TABLE_PROGRESS_MS=0";
    char* envp[] = {env0, nullptr};
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  close(slave);
  close(out[1]);
  TerminalRun r;
  char buf[65536];
  bool out_open = true;
  bool term_open = true;
  while (out_open || term_open) {
    pollfd fds[2] = {{out[0], static_cast<short>(out_open ? POLLIN : 0), 0},
                     {master, static_cast<short>(term_open ? POLLIN : 0), 0}};
    if (poll(fds, 2, 20000) <= 0) break;
    if (fds[0].revents != 0) {
      const ssize_t k = read(out[0], buf, sizeof buf);
      if (k <= 0) out_open = false;
      if (k > 0) r.out.append(buf, static_cast<std::size_t>(k));
    }
    if (fds[1].revents != 0) {
      const ssize_t k = read(master, buf, sizeof buf);  // EIO once the program is gone
      if (k <= 0) term_open = false;
      if (k > 0) (stdout_on_terminal ? r.out : r.err).append(buf, static_cast<std::size_t>(k));
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  close(out[0]);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

// Four reads' worth of rows, three of them bad: in the first and the second half of the first
// batch (which two threads share), and far on.
std::string rows_file() {
  // Named after the process: CTest runs the tests of this file side by side.
  const std::string path =
      ::testing::TempDir() + "uplimit_table_progress_" + std::to_string(getpid()) + ".txt";
  std::ofstream f(path, std::ios::binary);
  for (int i = 1; i <= 250000; ++i) {
    if (i == 3) {
      f << "0.9 x 1\n";
    } else if (i == 6000) {
      f << "0.9 0\n";
    } else if (i == 200000) {
      f << "0.9 1 0\n";
    } else {
      f << "0.9 " << i % 11 - 5 << " 1.5\n";
    }
  }
  return path;
}

TEST(TableTerminalTest, ProgressIsDrawnAroundTheMessagesAndErased) {
  const std::string file = rows_file();
  const TerminalRun r = run_on_terminal(file, false);
  EXPECT_EQ(r.status, 1);
  // Every row once, in input order, also where two threads shared a batch.
  std::size_t at = r.out.find('\n') + 1;
  for (int expected = 1; expected <= 250000; ++expected) {
    const std::string number = std::to_string(expected) + ",";
    ASSERT_EQ(r.out.compare(at, number.size(), number), 0) << "line " << expected;
    at = r.out.find('\n', at) + 1;
  }
  EXPECT_EQ(at, r.out.size());
  EXPECT_NE(r.out.find("\n6000,,,,,,,T6001\n6001,0.9,"), std::string::npos);
  // Progress lines are "\r", the text, "\033[K"; erasures "\r\033[K". Taken out, what is left
  // is the messages, each after an erasure, and a last erasure: the terminal's line is left
  // empty.
  int drawn = 0;
  bool shown = false;  // a progress line is on the terminal
  std::string left;
  const std::string kErase = "\r\033[K";
  for (std::size_t i = 0; i < r.err.size();) {
    if (r.err.compare(i, kErase.size(), kErase) == 0) {
      shown = false;
      i += kErase.size();
    } else if (r.err[i] == '\r') {
      const std::size_t end = r.err.find("\033[K", i);
      ASSERT_NE(end, std::string::npos);
      const std::string text = r.err.substr(i + 1, end - i - 1);
      EXPECT_EQ(text.rfind("uplimit-table: ", 0), 0U) << text;
      EXPECT_NE(text.find(" rows, "), std::string::npos) << text;
      EXPECT_NE(text.find(" rows/s, "), std::string::npos) << text;
      EXPECT_EQ(text.substr(text.find("% of ")), "% of standard input") << text;
      ++drawn;
      shown = true;
      i = end + 3;  // past ESC [ K
    } else {
      EXPECT_FALSE(shown) << "a message written over the progress line";
      const std::size_t end = r.err.find('\n', i);
      ASSERT_NE(end, std::string::npos);
      left += r.err.substr(i, end + 1 - i);
      i = end + 1;
    }
  }
  EXPECT_GE(drawn, 3) << r.err;
  EXPECT_FALSE(shown) << "the last progress line is not erased";
  EXPECT_NE(r.err.find("rows/s, 100% of standard input"), std::string::npos);
  EXPECT_EQ(left,
            "-:3: F6103: value is not a number (x0 \"x\")\n"
            "-:6000: T6001: expected 3 numbers (cl x0 sigma), found 2\n"
            "-:200000: M6103: division by zero (sigma = 0)\n");
  EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K");
}

TEST(TableTerminalTest, NoProgressThroughAPipeOrWithTheRowsOnTheTerminal) {
  const std::string file = rows_file();
  test::RunOptions piped;
  piped.binary = UPLIMIT_TABLE_BINARY;
  piped.stdin_path = file;
  piped.env = {"UPLIMIT_TABLE_PROGRESS_MS=0"};
  const test::RunResult r = test::run_program("", piped);
  EXPECT_EQ(r.err,
            "-:3: F6103: value is not a number (x0 \"x\")\n"
            "-:6000: T6001: expected 3 numbers (cl x0 sigma), found 2\n"
            "-:200000: M6103: division by zero (sigma = 0)\n");
  const TerminalRun same = run_on_terminal(file, true);
  EXPECT_EQ(same.out.find("rows/s"), std::string::npos);
  EXPECT_EQ(same.out.find('\r'), std::string::npos);
  EXPECT_EQ(same.status, 1);
}

// Rows typed one at a time (through a pipe here, as from a terminal): each one's record comes
// back before the next row is given, not when the input ends. Also when the pipe was left
// non-blocking by whatever made it: an empty pipe then is a wait for the next row, not an error.
TEST(TableTerminalTest, RowsGivenOneByOneComeBackOneByOne) {
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking input" : "blocking input");
    int in[2];
    int out[2];
    int err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    if (non_blocking) {
      ASSERT_EQ(fcntl(in[0], F_SETFL, O_NONBLOCK), 0);
    }
    signal(SIGPIPE, SIG_IGN);  // a program that ends early must not take the test along
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      std::vector<std::string> words;
#ifdef UPLIMIT_EMULATOR
      std::istringstream emulator(UPLIMIT_EMULATOR);
      for (std::string w; emulator >> w;) words.push_back(w);
#endif
      words.emplace_back(UPLIMIT_TABLE_BINARY);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      char* envp[] = {nullptr};
      execve(argv[0], argv.data(), envp);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // What comes back up to and including the line that starts with `until`, waiting at most
    // 20 s; the input is still open meanwhile.
    std::string got;
    auto read_until = [&](const std::string& until) {
      while (got.find("\n" + until) == std::string::npos ||
             got.find('\n', got.find("\n" + until) + 1) == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) return false;
        char buf[4096];
        const ssize_t k = read(out[0], buf, sizeof buf);
        if (k <= 0) return false;
        got.append(buf, static_cast<std::size_t>(k));
      }
      return true;
    };
    ASSERT_EQ(write(in[1], "0.9 0 1\n", 8), 8);
    EXPECT_TRUE(read_until("1,")) << got;
    ASSERT_EQ(write(in[1], "0.9 1 0\n", 8), 8);
    EXPECT_TRUE(read_until("2,")) << got;
    close(in[1]);
    for (char buf[256]; read(out[0], buf, sizeof buf) > 0;) {
    }
    std::string messages;
    for (char buf[256]; true;) {
      const ssize_t k = read(err[0], buf, sizeof buf);
      if (k <= 0) break;
      messages.append(buf, static_cast<std::size_t>(k));
    }
    close(out[0]);
    close(err[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(got,
              "line,cl,x0,sigma,simple,recommended,p_neg,status\n"
              "1,0.9,0,1,1.2817285,1.6452113,0.49999994,\n"
              "2,0.9,1,0,,,,M6103\n");
    EXPECT_EQ(messages, "-:2: M6103: division by zero (sigma = 0)\n");
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
  }
}

}  // namespace
}  // namespace uplimit
