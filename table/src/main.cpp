// uplimit-table: the limits of the console program for every row of a table of measurements.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <uplimit/uplimit.h>

#include "options.hpp"
#include "pipeline.hpp"

namespace {

using uplimit::table::Environment;
using uplimit::table::Options;

void say(int fd, const std::string& text) {
  // A failed write to standard error cannot be reported anywhere.
  const ssize_t n = ::write(fd, text.data(), text.size());
  static_cast<void>(n);
}

// True when the output file is an existing file that is also read: truncating it first would
// lose the input.
bool output_is_input(const Options& options, int stdin_fd) {
  struct stat out {};
  if (options.output.empty() || ::stat(options.output.c_str(), &out) != 0 || !S_ISREG(out.st_mode))
    return false;
  for (const std::string& file : options.files) {
    struct stat in {};
    const int got =
        file == "-" ? (stdin_fd >= 0 ? ::fstat(stdin_fd, &in) : -1) : ::stat(file.c_str(), &in);
    if (got == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return true;
  }
  return false;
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
  // A reader that goes away is an output error like any other: reported, status 1.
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
      say(2, std::string("uplimit-table: error writing standard output: ") + std::strerror(errno) +
                 "\n");
      return 1;
    }
    return 0;
  }

  Environment env;
  env.stdin_fd = closed[0] ? -1 : 0;
  if (output_is_input(options, env.stdin_fd)) {
    say(2, "uplimit-table: '" + options.output +
               "' is read as input; writing it would destroy it\n"
               "Try 'uplimit-table --help' for more information.\n");
    return 2;
  }
  if (!options.output.empty()) {
    env.out_fd = ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (env.out_fd < 0) {
      say(2, "uplimit-table: " + options.output + ": " + std::strerror(errno) + "\n");
      return 1;
    }
    env.out_name = "'" + options.output + "'";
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
  if (!options.output.empty() && ::close(env.out_fd) != 0 && status == 0) {
    say(2, "uplimit-table: error writing " + env.out_name + ": " + std::strerror(errno) + "\n");
    return 1;
  }
  return status;
}
