// The value-list reader on redirected input: a real pipe written by the test, with the F
// reports observed through ReportCapture.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/input.hpp"
#include "console/list_scan.hpp"
#include "console/output.hpp"
#include "core/exact/number.hpp"
#include "support/harness.hpp"

namespace uplimit {
namespace {

using test::ProcessEnded;
using test::ReportCapture;

constexpr float kKept = 0.0F;  // a target that is never assigned keeps the 0.0 it starts with
constexpr float kMax = std::numeric_limits<float>::max();

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The F number of a captured report, 0 when there is none.
int f_number(const std::string& report) {
  const auto at = report.find("run-time error F");
  if (at == std::string::npos) return 0;
  return std::stoi(report.substr(at + 16, 4));
}

struct Pass {
  std::array<float, 3> values;  // CL, X0, sigma after the read (or at its failure)
  int f = 0;                    // the F number that ended the run, 0 when the read returned
};

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(w, 0);
    done += static_cast<std::size_t>(w);
  }
}

// Runs reads of CL, X0, sigma on a reader over fd until one fails or `passes` are done.
// The targets keep their values from pass to pass, as the dialogue's do.
std::vector<Pass> run_reads(int fd, bool terminal, int passes, ConsoleOutput* output = nullptr) {
  ConsoleOutput scratch(::open("/dev/null", O_WRONLY | O_CLOEXEC), false);
  ConsoleOutput& out = output != nullptr ? *output : scratch;
  ConsoleInput in(fd, terminal, out);
  std::array<float, 3> v{0.0F, 0.0F, 0.0F};
  std::vector<Pass> result;
  ReportCapture capture;
  for (int i = 0; i < passes; ++i) {
    try {
      in.read_value_list({&v[0], &v[1], &v[2]});
      result.push_back({v, 0});
    } catch (const ProcessEnded& e) {
      EXPECT_EQ(e.status, 1);
      result.push_back({v, f_number(capture.text())});
      break;
    }
  }
  return result;
}

// Redirected input: the bytes are written into a pipe that is then closed.
std::vector<Pass> read_pipe(const std::string& bytes, int passes = 1) {
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  std::thread writer([&] {
    write_all(p[1], bytes);
    ::close(p[1]);
  });
  auto result = run_reads(p[0], false, passes);
  writer.join();
  ::close(p[0]);
  return result;
}

// Redirected input from a regular file (an anonymous one in memory): unlike a pipe or a
// terminal, a line the reader takes by mistake runs into the end of the file, F6501, at once.
std::vector<Pass> read_file(const std::string& bytes, int passes) {
  const int fd = ::memfd_create("reader-input", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  write_all(fd, bytes);
  EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  auto result = run_reads(fd, false, passes);
  ::close(fd);
  return result;
}

std::string with_crlf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

void expect_pass(const Pass& got, const std::array<float, 3>& want, int f,
                 const std::string& label) {
  EXPECT_EQ(got.f, f) << label;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bits(got.values[i]), bits(want[i]))
        << label << " target " << i << ": " << got.values[i] << " want " << want[i];
  }
}

struct Row {
  const char* input;  // '\n' is the line end; each row is also run with CR LF line ends
  std::array<float, 3> want;
  int f;
};

// Every typed-input case of the reader, one read in the first pass.
const Row kTypedInput[] = {
    {"0.9 1.5 1\n", {0.9F, 1.5F, 1.0F}, 0},
    {"0.9,1.5,1\n", {0.9F, 1.5F, 1.0F}, 0},
    {" 0.9 , 1.5 ,1 \n", {0.9F, 1.5F, 1.0F}, 0},
    {"\t0.9\t1.5 \t1\n", {0.9F, 1.5F, 1.0F}, 0},
    {"0.9\n1.5 1\n", {0.9F, 1.5F, 1.0F}, 0},
    {"\n0.9 1.5 1\n", {0.9F, 1.5F, 1.0F}, 0},
    {"\n   \n\t\n0.9 1.5 1\n", {0.9F, 1.5F, 1.0F}, 0},
    {"0.9 1.5 1 7 x\n", {0.9F, 1.5F, 1.0F}, 0},
    {"1,2,3,4,5\n", {1.0F, 2.0F, 3.0F}, 0},
    {"0.95,,2\n", {0.95F, kKept, 2.0F}, 0},
    {",2.5,3\n", {kKept, 2.5F, 3.0F}, 0},
    {"0.9,\n2 3\n", {0.9F, 2.0F, 3.0F}, 0},
    {"1\n,2 3\n", {1.0F, 2.0F, 3.0F}, 0},
    {"0.9/\n", {0.9F, kKept, kKept}, 0},
    {"/\n", {kKept, kKept, kKept}, 0},
    {"0.9 1\n/\n", {0.9F, 1.0F, kKept}, 0},
    {"3*0.5\n", {0.5F, 0.5F, 0.5F}, 0},
    {"2*1.5 4\n", {1.5F, 1.5F, 4.0F}, 0},
    {"2*5/\n", {5.0F, 5.0F, kKept}, 0},
    {"2*,3\n", {kKept, kKept, 3.0F}, 0},
    {"2* 3\n", {kKept, kKept, 3.0F}, 0},
    {"2*\n3\n", {kKept, kKept, 3.0F}, 0},  // a line end after r* does not carry the value over
    {"16#A*0.5\n", {0.5F, 0.5F, 0.5F}, 0},
    {"#a*0.5\n", {0.5F, 0.5F, 0.5F}, 0},
    {"0#3*2\n", {2.0F, 2.0F, 2.0F}, 0},
    {"36#z*2\n", {2.0F, 2.0F, 2.0F}, 0},
    {"+2*7 1\n", {7.0F, 7.0F, 1.0F}, 0},
    {"1.5+3 2 1\n", {1500.0F, 2.0F, 1.0F}, 0},
    {"1d-2 .5 5.\n", {0.01F, 0.5F, 5.0F}, 0},
    {"-0 1E0 +1\n", {-0.0F, 1.0F, 1.0F}, 0},
    {"1e-50 1 1\n", {0.0F, 1.0F, 1.0F}, 0},
    {"1e-40 1 1\n", {1e-40F, 1.0F, 1.0F}, 0},
    {"3.4028234e38 0 1\n", {kMax, 0.0F, 1.0F}, 0},
    {"'' 1 2\n", {kKept, 1.0F, 2.0F}, 0},
    {"\"\" 1 2\n", {kKept, 1.0F, 2.0F}, 0},
    {"() 1 2\n", {kKept, 1.0F, 2.0F}, 0},
    {"( ) 1 2\n", {kKept, 1.0F, 2.0F}, 0},
    {"''/ 1 2\n", {kKept, kKept, kKept}, 0},  // a slash after the closing quote ends the list
    {"''x 1 2\n", {kKept, 1.0F, 2.0F}, 0},    // the character after it is lost
    {"''\t,1 2\n", {kKept, 1.0F, 2.0F}, 0},   // a tab there separates like a blank
    {"'\nx' 1 2\n", {kKept, 1.0F, 2.0F}, 0},  // a quote runs on; the next line's first goes
    {"(\n) 1 2\n", {kKept, 1.0F, 2.0F}, 0},
    {"3.4028235e38 0 1\n", {kKept, kKept, kKept}, 6104},
    {"1e39 0 1\n", {kKept, kKept, kKept}, 6104},
    {"1e309 0 1\n", {kKept, kKept, kKept}, 6102},
    {"abc\n", {kKept, kKept, kKept}, 6103},
    {"T 1 1\n", {kKept, kKept, kKept}, 6103},
    {"1 2 3x\n", {1.0F, 2.0F, kKept}, 6103},
    {"1.5e 2 3\n", {kKept, kKept, kKept}, 6103},
    {"'x' 1 2\n", {kKept, kKept, kKept}, 6504},
    {"'it''s' 1 2\n", {kKept, kKept, kKept}, 6504},
    {"(1,2) 1 2\n", {kKept, kKept, kKept}, 6504},
    {"0*5\n", {kKept, kKept, kKept}, 6502},
    {"*5\n", {kKept, kKept, kKept}, 6502},
    {"-*5\n", {kKept, kKept, kKept}, 6502},
    {"2*3*4\n", {kKept, kKept, kKept}, 6503},
    {"2.5*1\n", {kKept, kKept, kKept}, 6101},
    {"99999999999*1\n", {kKept, kKept, kKept}, 6100},
    {"1#5*2\n", {kKept, kKept, kKept}, 6303},
    {"2#1#1*2\n", {kKept, kKept, kKept}, 6302},
    {"1 2#3*2\n", {1.0F, kKept, kKept}, 6101},
    // Choices of this reader: a count of 1 followed by a separator is one null value, one
    // count per value, and counts below 1 are refused.
    {"1* 5 6\n", {kKept, 5.0F, 6.0F}, 0},
    {"1 1*,2\n", {1.0F, kKept, 2.0F}, 0},
    {"1*4 5 6\n", {4.0F, 5.0F, 6.0F}, 0},
    {"1*2*3\n", {kKept, kKept, kKept}, 6503},
    {"-2*5/\n", {kKept, kKept, kKept}, 6502},
    {"-16#5*5\n", {kKept, kKept, kKept}, 6502},
    {"16#FFFFFFFF*2/\n", {2.0F, 2.0F, 2.0F}, 0},
    {"16#100000000*2\n", {kKept, kKept, kKept}, 6100},
};

TEST(ReadValueList, TypedInputTableOnPipeWithLfAndCrLf) {
  for (const Row& row : kTypedInput) {
    for (bool crlf : {false, true}) {
      const std::string input = crlf ? with_crlf(row.input) : row.input;
      const auto passes = read_pipe(input);
      ASSERT_EQ(passes.size(), 1U);
      expect_pass(passes[0], row.want, row.f, (crlf ? "CRLF " : "LF ") + std::string(row.input));
    }
  }
}

// Each case: the bytes of a redirected input and the passes they give, the last one possibly
// ending the run.
struct Sequence {
  const char* label;
  std::string input;
  std::vector<Pass> want;
};

TEST(ReadValueList, PassesOnRedirectedInput) {
  const std::string blanks200(200, ' ');
  const std::string long_line = std::string(128, ' ') + "1 2";  // 131 bytes, no line feed
  const std::string full_line = std::string(129, ' ') + "1 2";  // exactly 132 bytes
  const Sequence cases[] = {
      {"kept values carry over to the next pass",
       "0.9 1.5 1\n,,4\n",
       {{{0.9F, 1.5F, 1.0F}, 0}, {{0.9F, 1.5F, 4.0F}, 0}, {{0.9F, 1.5F, 4.0F}, 6501}}},
      {"the rest of a line stays for the next read",
       "1 2 3\n4 5 6\n",
       {{{1, 2, 3}, 0}, {{4, 5, 6}, 0}, {{4, 5, 6}, 6501}}},
      {"the discarded rest of a line does not reach the next read",
       "1 2 3 9 9\n4 5 6\n",
       {{{1, 2, 3}, 0}, {{4, 5, 6}, 0}}},
      {"a list that a slash ends mid-line", "1 / 9 9\n4 5 6\n", {{{1, 0, 0}, 0}, {{4, 5, 6}, 0}}},
      {"a line much longer than a record",
       blanks200 + "0.9 1.5 1" + blanks200 + "x\n7 8 9\n",
       {{{0.9F, 1.5F, 1.0F}, 0}, {{7, 8, 9}, 0}}},
      {"a value split across two records",
       std::string(130, ' ') + "1234 5 6\n",
       {{{1234, 5, 6}, 0}}},
      {"a last line without a line feed", "1 2 3", {{{1, 2, 3}, 0}, {{1, 2, 3}, 6501}}},
      {"a last line of 131 bytes without a line feed", long_line, {{{1, 2, 0}, 6501}}},
      {"a last line of exactly one record without a line feed",
       full_line + "\n5 6 7",
       {{{1, 2, 5}, 0}, {{1, 2, 5}, 6501}}},
      {"a last line of exactly one record with nothing after it", full_line, {{{1, 2, 0}, 6501}}},
      {"null copies that complete the list at a line end keep the next line",
       "3*\n4 5 6\n",
       {{{0, 0, 0}, 0}, {{4, 5, 6}, 0}, {{4, 5, 6}, 6501}}},
      {"null copies after a value at a line end",
       "1 2*\n4 5 6\n",
       {{{1, 0, 0}, 0}, {{4, 5, 6}, 0}}},
      {"copies ended by a line end", "1 2*7\n4 5 6\n", {{{1, 7, 7}, 0}, {{4, 5, 6}, 0}}},
      {"end of input at the first read", "", {{{0, 0, 0}, 6501}}},
      {"end of input inside a list", "1 2\n", {{{1, 2, 0}, 6501}}},
      {"Ctrl+Z third from the end of a record refuses the whole line",
       "0.9 1 2\x1A\r\n",
       {{{0, 0, 0}, 6501}}},
      {"Ctrl+Z elsewhere is a character of a value", "0.9 1 2\x1A\n", {{{0.9F, 1, 0}, 6103}}},
      {"a repeat count of 2^32 - 1 copies ends like any other",
       "16#FFFFFFFF*2\n5 6 7\n",
       {{{2, 2, 2}, 0}, {{5, 6, 7}, 0}}},
  };
  for (const Sequence& c : cases) {
    const auto got = read_pipe(c.input, static_cast<int>(c.want.size()));
    ASSERT_EQ(got.size(), c.want.size()) << c.label;
    for (std::size_t i = 0; i < got.size(); ++i) {
      expect_pass(got[i], c.want[i].values, c.want[i].f, c.label + (" pass " + std::to_string(i)));
    }
  }
}

// The usual values are taken in one sweep over the record; a record that ends inside a value
// or its separator, and every character with a rule of its own right after a value, hand over
// to the character-by-character scan. Each list is shifted by 0 to 140 blanks so that every
// byte of it meets the 132-byte record boundary, with LF and CR LF line ends, and must read
// alike everywhere, with the next line intact for the next read.
TEST(ReadValueList, ListsReadAlikeWhereverTheRecordBoundaryFalls) {
  const Row lists[] = {
      {"12.5 0.75 3\n", {12.5F, 0.75F, 3.0F}, 0},     {"12.5,0.75,3\n", {12.5F, 0.75F, 3.0F}, 0},
      {"12.5\t0.75 , 3 \n", {12.5F, 0.75F, 3.0F}, 0}, {"12.5\n0.75\n3\n", {12.5F, 0.75F, 3.0F}, 0},
      {"12.5/ 9\n", {12.5F, kKept, kKept}, 0},        {"2*7.5 1\n", {7.5F, 7.5F, 1.0F}, 0},
      {"2*7.5/\n", {7.5F, 7.5F, kKept}, 0},           {"1 -0 2,,\n", {1.0F, -0.0F, 2.0F}, 0},
      {"1 2 3(\n", {1.0F, 2.0F, kKept}, 6103},        {"1 2 3'\n", {1.0F, 2.0F, kKept}, 6103},
      {"1 2 3)\n", {1.0F, 2.0F, kKept}, 6103},        {"1 2 (3)\n", {1.0F, 2.0F, kKept}, 6504},
  };
  for (const Row& row : lists) {
    for (bool crlf : {false, true}) {
      for (std::size_t pad = 0; pad <= 140; ++pad) {
        const std::string list = crlf ? with_crlf(row.input) : row.input;
        const std::string next = crlf ? "4 5 6\r\n" : "4 5 6\n";
        const std::string label = (crlf ? "CRLF " : "LF ") + std::string(row.input) + " after " +
                                  std::to_string(pad) + " blanks";
        const auto got = read_pipe(std::string(pad, ' ') + list + next, 2);
        ASSERT_FALSE(got.empty()) << label;
        expect_pass(got[0], row.want, row.f, label);
        if (row.f == 0) {
          ASSERT_EQ(got.size(), 2U) << label;
          expect_pass(got[1], {4.0F, 5.0F, 6.0F}, 0, label + ", next line");
        }
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Many lists of random numbers in one file, each value read in the reader's one sweep or, for
// the forms it leaves alone (exponents, long mantissas, doubled separators, repeat counts, a
// carriage return), by the character-by-character scan; the values land everywhere across the
// 132-byte records. Every value must carry the bits convert_number gives its text, and every
// list must end where its line does: one list too many taken runs into the end of the file.
TEST(ReadValueList, RandomListsReadAsTheirTextsConvert) {
  std::mt19937_64 rng(20261211);
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> length(1, 21);
  std::uniform_int_distribution<int> digit(0, 9);
  auto number = [&] {
    const int n = length(rng);
    std::string text = pick(rng) < 30 ? "-" : (pick(rng) < 5 ? "+" : "");
    for (int k = 0; k < n; ++k) text.push_back(static_cast<char>('0' + digit(rng)));
    const int point = std::uniform_int_distribution<int>(-1, n)(rng);
    if (point >= 0) text.insert(text.size() - static_cast<std::size_t>(n - point), ".");
    // Exponents that keep every value inside the Real range.
    if (pick(rng) < 10) text += "e" + std::to_string(pick(rng) % 31 - 20);
    return text;
  };
  const char* const separators[] = {" ", "  ", "\t", ",", " , "};
  constexpr int kLists = 4000;
  std::string input;
  std::vector<std::array<float, 3>> want;
  std::array<float, 3> v{0.0F, 0.0F, 0.0F};
  for (int l = 0; l < kLists; ++l) {
    const int form = pick(rng);
    if (form < 3) {
      input += "2*" + std::to_string(l) + " 1\n";  // a repeat count: the general scan
      v = {static_cast<float>(l), static_cast<float>(l), 1.0F};
    } else if (form < 6) {
      const std::string a = number();
      input += a + "/ 7\n";  // a slash ends the list
      v[0] = convert_number(a).value;
    } else {
      std::string texts[3];
      for (std::string& t : texts) t = number();
      input += std::string(static_cast<std::size_t>(pick(rng) % 3), ' ');
      for (int k = 0; k < 3; ++k) {
        input += texts[k];
        if (k < 2) input += separators[pick(rng) % std::size(separators)];
        v[static_cast<std::size_t>(k)] = convert_number(texts[k]).value;
      }
      input += form < 10 ? " 9 x\n" : (form < 15 ? "\r\n" : "\n");
    }
    want.push_back(v);
  }
  const auto got = read_file(input, kLists + 1);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kLists + 1));
  for (int l = 0; l < kLists; ++l) {
    expect_pass(got[static_cast<std::size_t>(l)], want[static_cast<std::size_t>(l)], 0,
                "list " + std::to_string(l));
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(got[kLists].f, 6501);
}

// Value text beyond the 259 characters the reader keeps is refused as a whole, never read
// cut short: a number written with many digits must not turn into a different number.
TEST(ReadValueList, OverlongValueIsRefusedWhole) {
  const std::string digits259 = "1." + std::string(257, '0');
  const std::string digits260 = digits259 + "0";
  expect_pass(read_pipe(digits259 + " 2 3\n")[0], {1, 2, 3}, 0, "259 characters");
  expect_pass(read_pipe(digits260 + " 2 3\n")[0], {0, 0, 0}, 6103, "260 characters");
  expect_pass(read_pipe("1 " + std::string(100000, '7') + " 3\n")[0], {1, 0, 0}, 6103,
              "100000 characters");
  expect_pass(read_pipe(std::string(300, '0') + "2*5\n")[0], {0, 0, 0}, 6100, "long count");
  expect_pass(read_pipe("(" + std::string(1000, '1') + ") 2 3\n")[0], {0, 0, 0}, 6504,
              "long parenthesised value");
  expect_pass(read_pipe("'" + std::string(1000, '1') + "' 2 3\n")[0], {0, 0, 0}, 6504,
              "long quoted value");
}

// A pipe may hand over one typed line in pieces; a piece is not a line.
TEST(ReadValueList, LineWrittenInPiecesIsOneLine) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::thread writer([&] {
    for (const char* piece : {"0.9 1", "5 1", "\n", "2 ", "3", " 4\n"}) {
      write_all(p[1], piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ::close(p[1]);
  });
  const auto got = run_reads(p[0], false, 3);
  writer.join();
  ::close(p[0]);
  ASSERT_EQ(got.size(), 3U);
  expect_pass(got[0], {0.9F, 15.0F, 1.0F}, 0, "first line");
  expect_pass(got[1], {2.0F, 3.0F, 4.0F}, 0, "second line");
  expect_pass(got[2], {2.0F, 3.0F, 4.0F}, 6501, "end");
}

// A signal that interrupts the wait for input is not a failing read: the read is made again.
TEST(ReadValueList, InterruptedReadIsRetried) {
  struct sigaction action {};
  struct sigaction saved {};
  action.sa_handler = [](int) {};
  action.sa_flags = 0;  // no SA_RESTART: the blocked read() returns EINTR
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const pthread_t reader = ::pthread_self();
  std::thread writer([&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ::pthread_kill(reader, SIGUSR1);
    }
    write_all(p[1], "0.9 1.5 1\n");
    ::close(p[1]);
  });
  const auto got = run_reads(p[0], false, 1);
  writer.join();
  ::close(p[0]);
  ::sigaction(SIGUSR1, &saved, nullptr);
  expect_pass(got[0], {0.9F, 1.5F, 1.0F}, 0, "interrupted three times");
}

TEST(ReadValueList, FailingReadIsF6500) {
  const int fd = ::open("/dev/null", O_WRONLY);  // reading a write-only descriptor fails
  const auto got = run_reads(fd, false, 1);
  ::close(fd);
  expect_pass(got[0], {0, 0, 0}, 6500, "write-only descriptor");
}

// The reader's hooks: a read after the prompt writes nothing, and the user's line end closes
// the open output line only when a line end has been met.
TEST(ReadValueList, LineStateHooks) {
  struct Case {
    const char* label;
    bool prompt;  // the prompt (line continued) rather than a plain record before the read
    const char* input;
    int f;
    bool line_open_after;
    const char* written;  // bytes the output side wrote after its own record
  };
  const Case cases[] = {
      {"after the prompt", true, "0.9 1.5 1\n", 0, false, ""},
      {"rest of the line discarded", true, "0.9 1.5 1 7 x\n", 0, false, ""},
      {"list over two lines", true, "0.9\n1.5 1\n", 0, false, ""},
      {"after a plain record", false, "0.9 1.5 1\n", 0, false, "\r\n"},
      {"failure on a value a blank ended", true, "abc 1 1\n", 6103, true, ""},
      {"failure on a value the line end ended", true, "abc\n", 6103, false, ""},
  };
  for (const Case& c : cases) {
    int sink[2];
    ASSERT_EQ(::pipe(sink), 0);
    ::fcntl(sink[0], F_SETFL, O_NONBLOCK);
    ConsoleOutput out(sink[1], true);
    if (c.prompt) {
      out.write_formatted("(/,' CL,X0,sigma: ',$)");
    } else {
      out.write_record({"x"});
    }
    char drain[256];
    while (::read(sink[0], drain, sizeof drain) > 0) {
    }
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    write_all(p[1], c.input);
    ::close(p[1]);
    const auto got = run_reads(p[0], false, 1, &out);
    ::close(p[0]);
    EXPECT_EQ(got[0].f, c.f) << c.label;
    EXPECT_EQ(out.line_open(), c.line_open_after) << c.label;
    EXPECT_FALSE(out.line_continued()) << c.label;
    std::string written;
    for (ssize_t k; (k = ::read(sink[0], drain, sizeof drain)) > 0;) written.append(drain, k);
    EXPECT_EQ(written, c.written) << c.label;
    ::close(sink[0]);
    ::close(sink[1]);
  }
}

TEST(ParseRepeatCount, FormsAndFailures) {
  struct Case {
    const char* text;
    std::uint32_t count;
    int status;
  };
  const Case cases[] = {
      {"3", 3, 0},
      {"+12", 12, 0},
      {"007", 7, 0},
      {"2147483647", 2147483647U, 0},
      {"2147483648", 0, 6100},
      {"-2147483648", 0, 6502},
      {"-2147483649", 0, 6100},
      {"16#A", 10, 0},
      {"16#a", 10, 0},
      {"#ff", 255, 0},
      {"0#10", 16, 0},
      {"2#101", 5, 0},
      {"36#Zz", 36 * 35 + 35, 0},
      {"+8#17", 15, 0},
      {"16#FFFFFFFF", 0xFFFFFFFFU, 0},
      {"16#100000000", 0, 6100},
      {"2#2", 0, 6101},
      {"10#A", 0, 6101},
      {"1A", 0, 6101},
      {"2.5", 0, 6101},
      {"99999999999x", 0, 6101},
      {"1#5", 0, 6303},
      {"37#1", 0, 6303},
      {"99999999999999999999#1", 0, 6303},
      {"2#1#1", 0, 6302},
      {"##", 0, 6302},
      {"", 0, 6502},
      {"+", 0, 6502},
      {"-", 0, 6502},
      {"0", 0, 6502},
      {"-0", 0, 6502},
      {"16#", 0, 6502},
      {"16#0", 0, 6502},
      {"-1", 0, 6502},
      {"-16#5", 0, 6502},
  };
  for (const Case& c : cases) {
    const RepeatCount r = parse_repeat_count(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(r.count, c.count) << c.text;
    }
  }
}

}  // namespace
}  // namespace uplimit
