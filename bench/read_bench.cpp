// Reading one typical value list, "0.9 1.5 1\n", into three Reals.
//
// ReadLineFromFile: redirected from a regular file (a memfd filled with the line); the reader
// takes 132-byte records, so one read() system call serves 13.2 lines and the figure is the
// reader's own cost plus a share of the system call.
// ReadLineFromPipe: each iteration writes the line into a pipe and reads it, as a line typed
// through a pipe arrives: one write() and exactly one read() per list.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/input.hpp"
#include "console/output.hpp"

namespace {

constexpr char kLine[] = "0.9 1.5 1\n";
constexpr std::size_t kLineSize = sizeof kLine - 1;
// 66 lines are 660 bytes, five whole records: after that many lines the reader's buffer is
// empty at a record boundary, so rewinding the file refills it without a torn line.
constexpr std::size_t kLinesPerRewind = 66 * 1000;

void ReadLineFromFile(benchmark::State& state) {
  const int fd = ::memfd_create("read-bench", 0);
  std::string content;
  for (std::size_t i = 0; i < kLinesPerRewind; ++i) content += kLine;
  if (fd < 0 ||
      ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    std::abort();
  }
  ::lseek(fd, 0, SEEK_SET);
  uplimit::ConsoleOutput out(::open("/dev/null", O_WRONLY), false);
  uplimit::ConsoleInput in(fd, false, out);
  float cl = 0, x0 = 0, sigma = 0;
  std::size_t lines = 0;
  for (auto _ : state) {
    in.read_value_list({&cl, &x0, &sigma});
    benchmark::DoNotOptimize(sigma);
    if (++lines == kLinesPerRewind) {
      lines = 0;
      ::lseek(fd, 0, SEEK_SET);
    }
  }
  if (cl != 0.9F || x0 != 1.5F || sigma != 1.0F) state.SkipWithError("wrong values");
  ::close(fd);
}
BENCHMARK(ReadLineFromFile);

void ReadLineFromPipe(benchmark::State& state) {
  int p[2];
  if (::pipe(p) != 0) std::abort();
  uplimit::ConsoleOutput out(::open("/dev/null", O_WRONLY), false);
  uplimit::ConsoleInput in(p[0], false, out);
  float cl = 0, x0 = 0, sigma = 0;
  for (auto _ : state) {
    if (::write(p[1], kLine, kLineSize) != static_cast<ssize_t>(kLineSize)) std::abort();
    in.read_value_list({&cl, &x0, &sigma});
    benchmark::DoNotOptimize(sigma);
  }
  if (cl != 0.9F || x0 != 1.5F || sigma != 1.0F) state.SkipWithError("wrong values");
  ::close(p[0]);
  ::close(p[1]);
}
BENCHMARK(ReadLineFromPipe);

// The system calls alone (the same write() and a bare read() of the line), to set against
// ReadLineFromPipe.
void PipeWriteAndBareRead(benchmark::State& state) {
  int p[2];
  if (::pipe(p) != 0) std::abort();
  char sink[kLineSize];
  for (auto _ : state) {
    if (::write(p[1], kLine, kLineSize) != static_cast<ssize_t>(kLineSize)) std::abort();
    if (::read(p[0], sink, kLineSize) != static_cast<ssize_t>(kLineSize)) std::abort();
  }
  ::close(p[0]);
  ::close(p[1]);
}
BENCHMARK(PipeWriteAndBareRead);

}  // namespace
