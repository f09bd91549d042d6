/*
 * Runs the console program as a child process for the tests and captures what it writes.
 * run_program forks, wires the child's standard streams to pipes or files as RunOptions asks,
 * optionally wraps it in the RSS probe and the emulator, then feeds the input and drains both
 * outputs in one poll loop, so that neither side stalls on a full pipe. run_program_pty and
 * run_program_type_ahead put standard input (and optionally output) on a pseudo-terminal instead;
 * the type-ahead variant queues the typed bytes before the program starts and afterwards collects
 * what the terminal still holds. ReportCapture redirects this process's own standard error into a
 * pipe and installs throw_ended as the process terminator for its lifetime.
 */
#include "support/harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "console/process.hpp"

namespace uplimit::test {
namespace {

// Installed by ReportCapture: a call of the terminator becomes a ProcessEnded exception carrying
// the status, which the test can catch.
void throw_ended(int status) { throw ProcessEnded{status}; }

// The words of the command that runs a target executable here (the emulator of a cross
// build); none natively.
std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
  const std::string command = UPLIMIT_EMULATOR;
  // Splits on single spaces: two spaces in a row give stop == start and add nothing, and find's
  // npos is clamped to the size, so the last word is taken and the loop ends. Example: "qemu  -L
  // x" gives "qemu", "-L", "x".
  std::size_t start = 0;
  while (start < command.size()) {
    const std::size_t stop = std::min(command.find(' ', start), command.size());
    if (stop > start) words.push_back(command.substr(start, stop - start));
    start = stop + 1;
  }
  return words;
}

std::string rss_report_path() {
  // The pid keeps concurrent test processes from sharing one report file.
  return ::testing::TempDir() + "uplimit_rss_" + std::to_string(getpid()) + ".txt";
}

// In a forked child: becomes the console program, no arguments, an empty environment.
[[noreturn]] void exec_console_program() {
  std::string bin = UPLIMIT_BINARY;
  std::vector<std::string> emulator = emulator_words();
  std::vector<char*> argv;
  for (auto& w : emulator) argv.push_back(w.data());
  argv.push_back(bin.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  // argv[0] is the emulator's first word when there is one, else the binary; execve does no PATH
  // search, so either must be a path. 127 follows the shell's status for a command that could not
  // run.
  execve(argv[0], argv.data(), envp);
  _exit(127);
}

}  // namespace

RunResult run_program(const std::string& input, const RunOptions& options) {
  const std::vector<std::string>& args = options.args;
  const std::vector<std::string>& env = options.env;
  // The test process itself must survive a program that stops reading its input.
  signal(SIGPIPE, SIG_IGN);
  // Named before the fork: the child's own pid would name another file.
  const std::string report_path = rss_report_path();
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // The parent ignored SIGPIPE above and an ignored disposition survives execve, so the child
    // restores the default unless the test asks it to inherit the ignored one.
    signal(SIGPIPE, options.inherit_ignored_sigpipe ? SIG_IGN : SIG_DFL);
    if (options.stdin_path.empty()) {
      dup2(in[0], 0);
    } else {
      int fd = open(options.stdin_path.c_str(), O_RDONLY);
      // 126 tells an input or output file that cannot be opened apart from a failed exec (127).
      if (fd < 0) _exit(126);
      dup2(fd, 0);
      close(fd);
    }
    if (options.stdout_path.empty()) {
      dup2(out[1], 1);
    } else {
      // Without O_CREAT the output file must already exist.
      int fd = open(options.stdout_path.c_str(), O_WRONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
      close(fd);
    }
    dup2(err[1], 2);
    // Every pipe end is closed after the dup2 calls, so the parent sees end of file on out and err
    // once the child exits. The close_* options run afterwards, so the requested standard
    // descriptors end up closed.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (options.close_stdin) close(0);
    if (options.close_stdout) close(1);
    if (options.close_stderr) close(2);
    std::vector<char*> argv;
    std::string probe = UPLIMIT_RSS_PROBE;
    std::string report = report_path;
    std::string bin = options.binary.empty() ? UPLIMIT_BINARY : options.binary;
    // Both the probe and the program it starts are target executables.
    std::vector<std::string> emulator = emulator_words();
    // With measure_rss the command is: emulator words, probe, report path, emulator words again,
    // binary, arguments; the probe runs the rest as its command and writes the peak RSS to the
    // report.
    if (options.measure_rss) {
      for (auto& w : emulator) argv.push_back(w.data());
      argv.push_back(probe.data());
      argv.push_back(report.data());
    }
    for (auto& w : emulator) argv.push_back(w.data());
    argv.push_back(bin.data());
    // execve takes char*, so the const arguments and environment are copied into writable strings
    // first.
    std::vector<std::string> a = args;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (auto& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunResult r;
  std::size_t written = 0;
  int in_fd = in[1];
  // Empty input closes the pipe at once, giving the child end of file and keeping in_fd out of the
  // poll set. Otherwise the write end is nonblocking, so a write never stalls the loop while the
  // child is blocked writing its own output.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int io = -1, oo = -1, eo = -1;
    if (in_fd >= 0) {
      fds[n] = {in_fd, POLLOUT, 0};
      io = n++;
    }
    if (out_open) {
      fds[n] = {out[0], POLLIN, 0};
      oo = n++;
    }
    if (err_open) {
      fds[n] = {err[0], POLLIN, 0};
      eo = n++;
    }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (io >= 0 && (fds[io].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_fd, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      // With SIGPIPE ignored, a child that stops reading gives EPIPE here; any error but EAGAIN
      // counts the input as written, so the descriptor is closed and leaves the poll set.
      if (w < 0 && errno != EAGAIN) written = input.size();
      if (written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    if (oo >= 0 && (fds[oo].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t k = read(out[0], buf, sizeof buf);
      if (k <= 0)
        out_open = false;
      else
        r.out.append(buf, static_cast<std::size_t>(k));
      // Past the limit the read end is closed and marked -1, so the final cleanup does not close
      // it twice; a child still writing gets EPIPE or SIGPIPE.
      if (r.out.size() >= options.stdout_read_limit) {
        close(out[0]);
        out[0] = -1;
        out_open = false;
      }
    }
    if (eo >= 0 && (fds[eo].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t k = read(err[0], buf, sizeof buf);
      if (k <= 0)
        err_open = false;
      else
        r.err.append(buf, static_cast<std::size_t>(k));
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out[0] >= 0) close(out[0]);
  close(err[0]);
  int st = 0;
  // Reaped only after both outputs have ended. The report is read after the wait, once the probe
  // has exited.
  waitpid(pid, &st, 0);
  if (options.measure_rss) {
    std::ifstream f(report_path);
    f >> r.max_rss_kb;
  }
  // status is set only on a normal exit and signal only on a signal; the other keeps its RunResult
  // default.
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  return r;
}

RunResult run_program_pty(const std::string& input, bool stdin_on_pty, bool stdout_on_pty) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  termios tio{};
  tcgetattr(slave, &tio);
  // No echo, so the master carries only what the program writes; OPOST off, so a newline is not
  // expanded to carriage return and newline.
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(slave, TCSANOW, &tio);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    // setsid and TIOCSCTTY make the slave the controlling terminal of the child's new session.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(stdin_on_pty ? slave : in[0], 0);
    dup2(stdout_on_pty ? slave : out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], master, slave}) close(fd);
    exec_console_program();
  }
  close(slave);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Line by line, so that the terminal hands the program one line per read.
  int in_fd = stdin_on_pty ? master : in[1];
  std::size_t start = 0;
  while (start < input.size()) {
    // Each write ends just after a newline or a Ctrl+D (byte 4): "a\nb\x04" is written as "a\n"
    // then "b\x04", with 20 ms between them on the terminal.
    std::size_t nl = input.find_first_of("\n\x04", start);
    std::size_t stop = nl == std::string::npos ? input.size() : nl + 1;
    if (write(in_fd, input.data() + start, stop - start) < 0) break;
    start = stop;
    if (stdin_on_pty) usleep(20000);
  }
  // The pipe's write end is closed in either case; with input on the terminal the child simply
  // never reads from it.
  close(in[1]);
  RunResult r;
  char buf[65536];
  bool out_open = true, err_open = true;
  int out_fd = stdout_on_pty ? master : out[0];
  while (out_open || err_open) {
    pollfd fds[2];
    int n = 0, oo = -1, eo = -1;
    if (out_open) {
      fds[n] = {out_fd, POLLIN, 0};
      oo = n++;
    }
    if (err_open) {
      fds[n] = {err[0], POLLIN, 0};
      eo = n++;
    }
    // Ten seconds without output, or a poll error, ends the collection.
    if (poll(fds, n, 10000) <= 0) break;
    if (oo >= 0 && fds[oo].revents != 0) {
      ssize_t k = read(out_fd, buf, sizeof buf);
      if (k <= 0)
        out_open = false;
      else
        r.out.append(buf, static_cast<std::size_t>(k));
    }
    if (eo >= 0 && fds[eo].revents != 0) {
      ssize_t k = read(err[0], buf, sizeof buf);
      if (k <= 0)
        err_open = false;
      else
        r.err.append(buf, static_cast<std::size_t>(k));
    }
    // With standard output on a pipe, the terminal's master never closes by itself.
    if (!err_open && !stdout_on_pty) break;
  }
  // With output on a pipe, the rest is read until the child closes it, which blocks until then.
  if (!stdout_on_pty) {
    for (ssize_t k; (k = read(out[0], buf, sizeof buf)) > 0;)
      r.out.append(buf, static_cast<std::size_t>(k));
  }
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  close(out[0]);
  close(err[0]);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  return r;
}

TypeAheadResult run_program_type_ahead(const std::vector<std::string>& typed, bool canonical) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  termios tio{};
  tcgetattr(slave, &tio);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  if (!canonical) {
    tio.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
  }
  tcsetattr(slave, TCSANOW, &tio);
  // The terminal hands typed bytes to its input queue on its own schedule; the program starts
  // once all of them are there. In canonical mode a Ctrl+D that ends a line is not counted.
  std::size_t queued = 0;
  for (const std::string& piece : typed) {
    if (write(master, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) {
      throw std::runtime_error("write to the terminal");
    }
    queued += piece.size();
    if (canonical) queued -= static_cast<std::size_t>(std::count(piece.begin(), piece.end(), 4));
  }
  // Checks the queued count every millisecond until it covers all the bytes counted above; a
  // failing ioctl ends the wait.
  for (int n = 0; ioctl(slave, FIONREAD, &n) == 0 && static_cast<std::size_t>(n) < queued;) {
    usleep(1000);
  }
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1], master, slave}) close(fd);
    exec_console_program();
  }
  close(out[1]);
  close(err[1]);
  TypeAheadResult result;
  RunResult& r = result.run;
  char buf[65536];
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // A negative descriptor is one that poll passes over: the stream has ended.
    pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
    const int ready = poll(fds, 2, 10000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(pid, SIGKILL);  // waiting for input: the leftovers are read below all the same
      break;
    }
    // For each stream still open with an event: end of file or an error marks it ended, data is
    // appended to its string.
    for (int i = 0; i < 2; ++i) {
      bool& open = i == 0 ? out_open : err_open;
      std::string& into = i == 0 ? r.out : r.err;
      if (!open || fds[i].revents == 0) continue;
      const ssize_t k = read(fds[i].fd, buf, sizeof buf);
      if (k <= 0) {
        open = false;
      } else {
        into.append(buf, static_cast<std::size_t>(k));
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  // The next reader: a read for as long as the terminal has input queued (a line at a time in
  // canonical mode).
  for (int reads = 0; reads < 64; ++reads) {
    // A zero timeout, so the loop stops as soon as nothing is queued. Each read takes at most 4096
    // bytes and becomes one element of left, for at most 64 reads.
    pollfd p{slave, POLLIN, 0};
    if (poll(&p, 1, 0) != 1 || (p.revents & POLLIN) == 0) break;
    const ssize_t k = read(slave, buf, 4096);
    if (k < 0) break;
    result.left.emplace_back(buf, static_cast<std::size_t>(k));
  }
  close(out[0]);
  close(err[0]);
  close(slave);
  close(master);
  return result;
}

ReportCapture::ReportCapture() {
  int p[2];
  if (pipe(p) != 0) throw std::runtime_error("pipe");
  // The old descriptor 2 is saved for the destructor; the pipe's write end then lives only as
  // descriptor 2.
  saved_fd2_ = dup(2);
  dup2(p[1], 2);
  close(p[1]);
  read_fd_ = p[0];
  // Descriptor 2 holds the write end, so the pipe never reaches end of file; nonblocking lets
  // text() stop with EAGAIN instead of hanging.
  fcntl(read_fd_, F_SETFL, O_NONBLOCK);
  set_process_terminator(throw_ended);
}

ReportCapture::~ReportCapture() {
  // Reverses the constructor: the terminator is cleared first, then standard error is restored.
  set_process_terminator(nullptr);
  dup2(saved_fd2_, 2);
  close(saved_fd2_);
  close(read_fd_);
}

// Drains whatever the pipe holds now and returns everything collected since construction; later
// calls return the earlier text too.
std::string ReportCapture::text() {
  char buf[4096];
  for (;;) {
    ssize_t k = read(read_fd_, buf, sizeof buf);
    if (k <= 0) break;
    collected_.append(buf, static_cast<std::size_t>(k));
  }
  return collected_;
}

}  // namespace uplimit::test
