// Bounded resources: memory does not grow with the number of passes or with the length of a
// line.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "console/error_report.hpp"
#include "support/harness.hpp"

namespace uplimit {
namespace {

using test::run_program;
using test::RunOptions;
using test::RunResult;

std::string passes_file(int passes) {
  std::string path = ::testing::TempDir() + "uplimit_passes_" + std::to_string(passes) + ".txt";
  std::ofstream f(path, std::ios::binary);
  for (int i = 0; i < passes; ++i) f << "0.9 " << (i % 40) - 10 << '.' << i % 7 << " 1.5\n";
  return path;
}

RunResult run_file(const std::string& path) {
  RunOptions o;
  o.stdin_path = path;
  o.stdout_path = "/dev/null";
  o.measure_rss = true;
  return run_program("", o);
}

TEST(ResourcesTest, MillionPassesInConstantMemory) {
  RunResult small = run_file(passes_file(1000));
  RunResult large = run_file(passes_file(1000000));
  for (const RunResult* r : {&small, &large}) {
    EXPECT_EQ(r->status, 1);
    EXPECT_EQ(r->err.substr(0, 33), "\r\nrun-time error F6501: READ(CON)");
  }
  // A dynamically linked build maps its libraries' pages differently from run to run (a few
  // hundred KB either way); growth of even a quarter of a byte per pass would exceed this.
  EXPECT_LE(large.max_rss_kb, small.max_rss_kb + std::max(small.max_rss_kb / 20, 256L))
      << "1,000 passes: " << small.max_rss_kb << " KB, 1,000,000 passes: " << large.max_rss_kb;
}

// One redirected line of 100 MB: the reader never holds more than a record and a value's
// first 259 characters, so memory stays that of a short run.
std::string huge_line_file(const std::string& name, char fill, const std::string& head) {
  std::string path = ::testing::TempDir() + "uplimit_huge_" + name + ".txt";
  std::ofstream f(path, std::ios::binary);
  f << head;
  std::string chunk(1 << 20, fill);
  for (int i = 0; i < 100; ++i) f << chunk;
  f << '\n';
  return path;
}

TEST(ResourcesTest, SlowHundredMegabyteLine) {
  RunResult small = run_file(passes_file(1000));
  struct Case {
    std::string name;
    char fill;
    std::string head;
    std::string report;
  };
  const Case cases[] = {
      // One value of 100 M digits is longer than any value can be: refused whole.
      {"value", '7', "0.9 ", "\r\nrun-time error F6103: READ(CON)"},
      // Blanks only: the list is still sought when the input ends.
      {"blanks", ' ', "", "\r\nrun-time error F6501: READ(CON)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = huge_line_file(c.name, c.fill, c.head);
    RunResult r = run_file(path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, c.report.size()), c.report);
    EXPECT_LE(r.max_rss_kb, small.max_rss_kb + std::max(small.max_rss_kb / 20, 256L));
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace uplimit
