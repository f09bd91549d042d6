// Arbitrary bytes as standard input of the value-list reader: reads of three targets are
// repeated until the reader ends the run. Every run must end with one of the reader's F
// reports (at the latest the end of input), never with a crash, a hang, a sanitizer finding,
// a report of another number, or a target that is not a finite Real.
//
// The input is held in a memfd, so the reader sees a regular file of any size and never
// blocks. Each input is read twice: as redirected input and with the terminal rules (one
// record per read, the line-length limit, an emptied buffer after each read).
//
// Set UPLIMIT_FUZZ_SHOW_REPORTS=1 to leave the reports on standard error (for reproducing a
// finding); the report numbers are then not checked.
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fcntl.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/input.hpp"
#include "console/output.hpp"
#include "console/process.hpp"

namespace {

struct RunEnded {
  int status;
};

void throw_ended(int status) { throw RunEnded{status}; }

int input_fd = -1;
int report_fd = -1;
int real_stderr = -1;
int null_fd = -1;
bool show_reports = false;

// The F number of the report in report_fd, or -1 when there is none or it is malformed.
int report_number() {
  char buf[256];
  const ssize_t n = ::pread(report_fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return -1;
  buf[n] = '\0';
  static constexpr char kHead[] = "\r\nrun-time error F";
  for (std::size_t i = 0; i + 1 < sizeof kHead; ++i) {
    if (buf[i] != kHead[i]) return -1;
  }
  int number = 0;
  for (std::size_t i = sizeof kHead - 1; i < sizeof kHead + 3; ++i) {
    if (buf[i] < '0' || buf[i] > '9') return -1;
    number = number * 10 + (buf[i] - '0');
  }
  return number;
}

bool is_reader_number(int number, bool terminal) {
  switch (number) {
    case 6100:
    case 6101:
    case 6102:
    case 6103:
    case 6104:
    case 6302:
    case 6303:
    case 6501:
    case 6502:
    case 6503:
    case 6504: return true;
    case 6407: return terminal;
    default:  // 6500 cannot happen on a memfd
      return false;
  }
}

void run(std::size_t size, bool terminal) {
  ::lseek(input_fd, 0, SEEK_SET);
  if (!show_reports) {
    if (::ftruncate(report_fd, 0) != 0 || ::lseek(report_fd, 0, SEEK_SET) != 0) std::abort();
    ::dup2(report_fd, 2);
  }
  uplimit::ConsoleOutput out(null_fd, true);
  uplimit::ConsoleInput in(input_fd, terminal, out);
  float v[3] = {0.0F, 0.0F, 0.0F};
  std::size_t reads = 0;
  int status = -1;
  try {
    for (;;) {
      in.read_value_list({&v[0], &v[1], &v[2]});
      for (float x : v) {
        if (!std::isfinite(x)) __builtin_trap();
      }
      // Every read takes at least one byte (or the line feed that ends a last line), so a
      // reader that keeps returning without taking input is stuck.
      if (++reads > size + 2) __builtin_trap();
    }
  } catch (const RunEnded& e) {
    status = e.status;
  }
  if (!show_reports) ::dup2(real_stderr, 2);
  if (status != 1) __builtin_trap();
  if (!show_reports && !is_reader_number(report_number(), terminal)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  input_fd = ::memfd_create("reader-input", 0);
  report_fd = ::memfd_create("reader-report", 0);
  null_fd = ::open("/dev/null", O_WRONLY);
  real_stderr = ::dup(2);
  if (input_fd < 0 || report_fd < 0 || null_fd < 0 || real_stderr < 0) std::abort();
  // Sanitizer reports go to the real standard error even while fd 2 collects the reader's.
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(real_stderr)));
  show_reports = std::getenv("UPLIMIT_FUZZ_SHOW_REPORTS") != nullptr;
  uplimit::set_process_terminator(throw_ended);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (::ftruncate(input_fd, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t w = ::pwrite(input_fd, data + done, size - done, static_cast<off_t>(done));
    if (w <= 0) std::abort();
    done += static_cast<std::size_t>(w);
  }
  run(size, false);
  run(size, true);
  return 0;
}
