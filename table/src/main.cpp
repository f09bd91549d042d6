// uplimit-table: the limits of the console program for every row of a table of measurements.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <uplimit/uplimit.h>

#include "diagnostics.hpp"
#include "options.hpp"
#include "pipeline.hpp"
#include "record.hpp"

namespace {

using uplimit::table::Environment;
using uplimit::table::escaped;
using uplimit::table::Options;

void say(int fd, const std::string& text) {
  // A failed write to standard error cannot be reported anywhere.
  const ssize_t n = ::write(fd, text.data(), text.size());
  static_cast<void>(n);
}

// The first input that is the same file as the output (out, its status), or none: a regular
// file read as it is written would first lose its content, or grow without end as the run
// reads its own records. A terminal, a pipe or a device on both sides is no such file.
std::optional<std::size_t> input_that_is(const struct stat& out, const Options& options,
                                         int stdin_fd) {
  if (!S_ISREG(out.st_mode)) return std::nullopt;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& file = options.files[i];
    struct stat in {};
    const int got =
        file == "-" ? (stdin_fd >= 0 ? ::fstat(stdin_fd, &in) : -1) : ::stat(file.c_str(), &in);
    if (got == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return i;
  }
  return std::nullopt;
}

// The refusal of an output that is also an input: a usage error, before anything is written.
// The names escaped, as in every message.
int refuse_output(const Options& options, std::size_t input) {
  const std::string& file = options.files[input];
  std::string what;
  if (!options.output.empty()) {
    what = "'" + escaped(options.output) + "' is read as input";
  } else if (file == "-") {
    what = "standard output and standard input are the same file";
  } else {
    what = "standard output is '" + escaped(file) + "', which is read as input";
  }
  say(2, "uplimit-table: " + what +
             "; writing it would destroy it\n"
             "Try 'uplimit-table --help' for more information.\n");
  return 2;
}

// Opens the output file without truncating it (that waits until it is known not to be an
// input); created tells whether this open made it.
int open_output(const std::string& name, bool& created) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  return fd;
}

// Ends the run as a write to a pipe without a reader ends a program by default: by SIGPIPE,
// without a message (the reader has what it wanted). The signal's action is set back to the
// default and the signal let through, whatever the run was started with.
[[noreturn]] void end_by_broken_pipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);  // not reached: the default action ends the process
}

// Ctrl+C in a long run: the progress line goes with the run, as it does at a normal end.
extern "C" void erase_and_end(int sig) {
  const ssize_t n = ::write(2, "\r\033[K", 4);
  static_cast<void>(n);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away is seen as a failed write, so that the progress line is erased
  // first; the run then ends by the signal all the same (end_by_broken_pipe).
  std::signal(SIGPIPE, SIG_IGN);
  // A descriptor the command was started without is held by /dev/null, so that no file opened
  // later takes its number; reading or writing it then fails as it would have.
  bool closed[3] = {false, false, false};
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) {
      closed[fd] = true;
      ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);  // lowest free: fd itself
    }
  }

  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const uplimit::table::ParsedArguments parsed = uplimit::table::parse_arguments(args);
  if (!parsed.error.empty()) {
    say(2,
        "uplimit-table: " + parsed.error + "\nTry 'uplimit-table --help' for more information.\n");
    return 2;
  }
  const Options& options = parsed.options;
  if (options.help || options.version) {
    const std::string text =
        options.help ? uplimit::table::usage_text() : uplimit::table::version_text() + "\n";
    if (::write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      if (errno == EPIPE) end_by_broken_pipe();
      say(2, std::string("uplimit-table: error writing standard output: ") + std::strerror(errno) +
                 "\n");
      return 1;
    }
    return 0;
  }

  Environment env;
  env.stdin_fd = closed[0] ? -1 : 0;
  // The output is compared with the inputs before anything is written to it: an existing
  // file before it is opened, then what was opened (a file made by the open, one reached by
  // another name, or standard output as the shell opened it) before it is truncated.
  struct stat out {};
  if (!options.output.empty() && ::stat(options.output.c_str(), &out) == 0) {
    if (const auto same = input_that_is(out, options, env.stdin_fd))
      return refuse_output(options, *same);
  }
  bool created = false;
  if (!options.output.empty()) {
    env.out_fd = open_output(options.output, created);
    if (env.out_fd < 0) {
      say(2, "uplimit-table: " + escaped(options.output) + ": " + std::strerror(errno) + "\n");
      return 1;
    }
    env.out_name = "'" + options.output + "'";
  }
  if (::fstat(env.out_fd, &out) == 0) {
    if (const auto same = input_that_is(out, options, env.stdin_fd)) {
      // A file made only to be refused is not left behind.
      if (created) ::unlink(options.output.c_str());
      return refuse_output(options, *same);
    }
  }
  if (!options.output.empty() && S_ISREG(out.st_mode) && ::ftruncate(env.out_fd, 0) != 0) {
    say(2, "uplimit-table: " + escaped(options.output) + ": " + std::strerror(errno) + "\n");
    return 1;
  }
  // Progress goes to a terminal only, and not when the rows go to the same screen (there they
  // show the progress themselves) nor when they are typed there (the line would be in the way).
  const bool typed =
      !closed[0] && ::isatty(0) != 0 &&
      std::find(options.files.begin(), options.files.end(), "-") != options.files.end();
  env.progress = !closed[2] && ::isatty(2) != 0 && ::isatty(env.out_fd) == 0 && !typed;
  if (env.progress) {
    for (int sig : {SIGINT, SIGTERM}) {
      if (std::signal(sig, erase_and_end) == SIG_IGN) std::signal(sig, SIG_IGN);  // kept ignored
    }
  }
  if (const char* ms = std::getenv("UPLIMIT_TABLE_PROGRESS_MS"); ms != nullptr)
    env.progress_interval_ms = std::strtol(ms, nullptr, 10);
  const int status = uplimit::table::run_table(options, env);
  if (status == uplimit::table::kOutputGone) end_by_broken_pipe();
  if (!options.output.empty() && ::close(env.out_fd) != 0 && status == 0) {
    say(2, uplimit::table::output_message(env.out_name, errno));
    return 1;
  }
  return status;
}
