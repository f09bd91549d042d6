// Whole-program fuzz target: arbitrary bytes as redirected input to the full dialogue, run
// in-process with standard output and error captured. Checks what holds for every input:
// - the run ends with exactly one report and status 1;
// - standard output is the banner, then whole passes (a prompt and its two result lines), then
//   the prompt of the pass that ended the run and the exit's line end: no result line follows
//   a fault or a read failure in its pass, and every record is well formed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/dialogue.hpp"
#include "console/error_report.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "console/process.hpp"

namespace {

struct Ended {
  int status;
};
[[noreturn]] void throw_ended(int status) { throw Ended{status}; }

uplimit::ConsoleOutput* current_out = nullptr;

int memfd_with(const std::uint8_t* data, std::size_t size) {
  int fd = memfd_create("uplimit-fuzz", 0);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string contents(int fd) {
  std::string s;
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

void check(bool ok) {
  if (!ok) std::abort();
}

bool is_value_field(std::string_view f) {
  if (f.size() != 15) return false;
  std::size_t i = f.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  for (; i < f.size(); ++i) {
    char c = f[i];
    if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+' && c != 'E') return false;
  }
  return true;
}

void check_output(std::string_view out) {
  constexpr std::string_view banner =
      "    \r\nCalculation of upper limit in gaussian approximation\r\n";
  constexpr std::string_view prompt = "\r\n\r\nCL,X0,sigma: ";
  constexpr std::string_view simple = " simple  procedure  X(CL)=";
  constexpr std::string_view pdg = "\r\nPDG recommendation X(CL)=";
  constexpr std::string_view notice =
      "\r\nPDG recommendation isn't calculated - for x>0 gaussian=0";
  check(out.substr(0, banner.size()) == banner);
  out.remove_prefix(banner.size() + 13);  // the attribution notice
  for (;;) {
    check(out.substr(0, prompt.size()) == prompt);
    out.remove_prefix(prompt.size());
    if (out == "\r\n") return;  // the pass that ended the run, and the exit's line end
    check(out.substr(0, simple.size()) == simple);
    out.remove_prefix(simple.size());
    check(is_value_field(out.substr(0, 15)));
    out.remove_prefix(15);
    if (out.substr(0, pdg.size()) == pdg) {
      out.remove_prefix(pdg.size());
      check(is_value_field(out.substr(0, 15)));
      out.remove_prefix(15);
    } else {
      check(out.substr(0, notice.size()) == notice);
      out.remove_prefix(notice.size());
    }
  }
}

void check_report(std::string_view err) {
  constexpr std::string_view head = "\r\nrun-time error ";
  check(err.substr(0, head.size()) == head);
  check(err.find(head, 1) == std::string_view::npos);  // exactly one report
  check(err.size() > head.size() + 5);
  char letter = err[head.size()];
  check(letter == 'F' || letter == 'M');
  check(err.substr(err.size() - 2) == "\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool initialised = [] {
    uplimit::set_process_terminator(throw_ended);
    return true;
  }();
  (void)initialised;

  int in_fd = memfd_with(data, size);
  int out_fd = memfd_create("uplimit-out", 0);
  int err_fd = memfd_create("uplimit-err", 0);
  int saved_err = dup(2);
  dup2(err_fd, 2);

  uplimit::reset_dialogue_state();
  uplimit::clear_exit_actions();
  uplimit::ConsoleOutput out(out_fd, false);
  uplimit::ConsoleInput in(in_fd, false, out);
  current_out = &out;
  uplimit::register_exit_action([] { current_out->close_line(); });
  int status = -1;
  try {
    uplimit::run_dialogue(out, in);
  } catch (const Ended& e) {
    status = e.status;
  }
  dup2(saved_err, 2);
  close(saved_err);

  check(status == 1);
  check_report(contents(err_fd));
  check_output(contents(out_fd));
  close(in_fd);
  close(out_fd);
  close(err_fd);
  return 0;
}
