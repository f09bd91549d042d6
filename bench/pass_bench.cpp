// One pass of the dialogue in memory, whole and in its pieces: the value list read through the
// reader of redirected input, the two limits, the two value fields. The writes are left out
// (bench/throughput.sh times them against the floor); the reads are real reads of an
// in-memory file, 132 bytes at a time, as the program makes them.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/input.hpp"
#include "console/output.hpp"
#include "core/exact/format_real.hpp"
#include "core/exact/number.hpp"
#include "core/exact/pass.hpp"

namespace {

using uplimit::Real;

constexpr std::string_view kLine = "0.9 1.5 1\n";
// 66 lines of 10 bytes are 5 records of 132: after each multiple of 66 passes the reader has
// used its last record whole, so the file can be rewound without a partial record in hand.
constexpr int kRecord = 132;
constexpr int kLinesPerRewind = 66 * 1000;
static_assert(kLine.size() * 66 % kRecord == 0, "the rewind point must fall on a record end");

// An in-memory file of kLinesPerRewind copies of the line, open on a descriptor of its own.
class LineFile {
 public:
  LineFile() {
    fd_ = ::memfd_create("pass_bench", 0);
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::exit(1);
    }
    std::string text;
    text.reserve(kLine.size() * kLinesPerRewind);
    for (int i = 0; i < kLinesPerRewind; ++i) text += kLine;
    if (::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::perror("write");
      std::exit(1);
    }
    rewind();
  }
  ~LineFile() { ::close(fd_); }
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  void rewind() { ::lseek(fd_, 0, SEEK_SET); }

 private:
  int fd_ = -1;
};

// The reader and its targets, as the dialogue holds them. The hooks of the split
// configuration do nothing, so the output unit writes nothing here.
struct Reader {
  LineFile file;
  uplimit::ConsoleOutput out{1, false};
  uplimit::ConsoleInput in{file.fd(), false, out};
  Real cl = 0.0F;
  Real x0 = 0.0F;
  Real sigma = 0.0F;
  int lines_left = kLinesPerRewind;

  void read_pass() {
    if (lines_left == 0) {
      file.rewind();
      lines_left = kLinesPerRewind;
    }
    --lines_left;
    in.read_value_list({&cl, &x0, &sigma});
  }
};

void BM_WholePass(benchmark::State& state) {
  Reader reader;
  for (auto _ : state) {
    reader.read_pass();
    const uplimit::PassResult r = uplimit::compute_pass(reader.cl, reader.x0, reader.sigma);
    const uplimit::ValueField simple = uplimit::format_real(r.x_simple);
    const uplimit::ValueField pdg = uplimit::format_real(r.x_pdg);
    benchmark::DoNotOptimize(simple);
    benchmark::DoNotOptimize(pdg);
  }
}
BENCHMARK(BM_WholePass);

void BM_ReadValueList(benchmark::State& state) {
  Reader reader;
  for (auto _ : state) {
    reader.read_pass();
    benchmark::DoNotOptimize(reader.sigma);
  }
}
BENCHMARK(BM_ReadValueList);

void BM_ConvertThreeNumbers(benchmark::State& state) {
  std::string_view texts[] = {"0.9", "1.5", "1"};
  for (auto _ : state) {
    for (std::string_view& t : texts) {
      benchmark::DoNotOptimize(t);
      benchmark::DoNotOptimize(uplimit::convert_number(t));
    }
  }
}
BENCHMARK(BM_ConvertThreeNumbers);

void BM_ComputePass(benchmark::State& state) {
  Real cl = 0.9F;
  Real x0 = 1.5F;
  Real sigma = 1.0F;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cl);
    benchmark::DoNotOptimize(x0);
    benchmark::DoNotOptimize(sigma);
    benchmark::DoNotOptimize(uplimit::compute_pass(cl, x0, sigma));
  }
}
BENCHMARK(BM_ComputePass);

void BM_TwoValueFields(benchmark::State& state) {
  const uplimit::PassResult r = uplimit::compute_pass(0.9F, 1.5F, 1.0F);
  Real a = r.x_simple;
  Real b = r.x_pdg;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(uplimit::format_real(a));
    benchmark::DoNotOptimize(uplimit::format_real(b));
  }
}
BENCHMARK(BM_TwoValueFields);

}  // namespace
