// The value-list reader on a terminal: a real pseudo-terminal in canonical mode, the reader on
// its slave side, the test typing on the master side, one write per line.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/input.hpp"
#include "console/output.hpp"
#include "support/harness.hpp"

namespace uplimit {
namespace {

using test::ProcessEnded;
using test::ReportCapture;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

int f_number(const std::string& report) {
  const auto at = report.find("run-time error F");
  if (at == std::string::npos) return 0;
  return std::stoi(report.substr(at + 16, 4));
}

struct Pass {
  std::array<float, 3> values;
  int f = 0;
};

class Terminal {
 public:
  // crlf: the Enter key sends CR LF as two characters of the line (carriage return is not
  // turned into a line feed), as on a console that ends lines with both.
  explicit Terminal(bool crlf) {
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios t{};
    ::tcgetattr(slave_, &t);
    t.c_lflag |= ICANON;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);  // Ctrl+Z is a character, not a signal
    if (crlf) t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ~Terminal() {
    ::close(master_);
    ::close(slave_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void type(const std::string& line) {
    ASSERT_EQ(::write(master_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  void end_input() { type("\x04"); }  // Ctrl+D at the start of a line

  std::vector<Pass> reads(int passes, ConsoleOutput* output = nullptr) {
    ConsoleOutput scratch(::open("/dev/null", O_WRONLY | O_CLOEXEC), false);
    ConsoleInput in(slave_, true, output != nullptr ? *output : scratch);
    std::array<float, 3> v{0.0F, 0.0F, 0.0F};
    std::vector<Pass> result;
    ReportCapture capture;
    for (int i = 0; i < passes; ++i) {
      try {
        in.read_value_list({&v[0], &v[1], &v[2]});
        result.push_back({v, 0});
      } catch (const ProcessEnded&) {
        result.push_back({v, f_number(capture.text())});
        break;
      }
    }
    return result;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

void expect_passes(const std::vector<Pass>& got, const std::vector<Pass>& want,
                   const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t p = 0; p < got.size(); ++p) {
    EXPECT_EQ(got[p].f, want[p].f) << label << " pass " << p;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bits(got[p].values[i]), bits(want[p].values[i]))
          << label << " pass " << p << " target " << i;
    }
  }
}

struct Case {
  const char* label;
  std::vector<std::string> lines;  // typed one write each, "\n" standing for the Enter key
  std::vector<Pass> want;          // every case ends with Ctrl+D at the start of a line
};

std::string enter(const std::string& s, bool crlf) {
  std::string r;
  for (char c : s) {
    if (c == '\n' && crlf) r += '\r';
    r += c;
  }
  return r;
}

TEST(ReadValueListTerminal, LinesOnATerminal) {
  const Case cases[] = {
      {"one line per read; the rest of a line never reaches the next read",
       {"0.9 1.5 1 7 x\n", "2*7 1\n"},
       {{{0.9F, 1.5F, 1.0F}, 0}, {{7, 7, 1}, 0}, {{7, 7, 1}, 6501}}},
      {"a list over several lines, empty lines skipped",
       {"\n", "0.9\n", "\n", "1.5 1\n"},
       {{{0.9F, 1.5F, 1.0F}, 0}, {{0.9F, 1.5F, 1.0F}, 6501}}},
      {"the slash on a line of its own",
       {"0.9 1\n", "/\n", "4 5 6\n"},
       {{{0.9F, 1, 0}, 0}, {{4, 5, 6}, 0}, {{4, 5, 6}, 6501}}},
      {"null copies that complete the list at a line end do not wait for a line",
       {"3*\n", "4 5 6\n"},
       {{{0, 0, 0}, 0}, {{4, 5, 6}, 0}, {{4, 5, 6}, 6501}}},
      {"null copies after values",
       {"1 2*\n", "4 5 6\n"},
       {{{1, 0, 0}, 0}, {{4, 5, 6}, 0}, {{4, 5, 6}, 6501}}},
      {"a quoted value runs over the line end",
       {"'\n", "x' 1 2\n"},
       {{{0, 1, 2}, 0}, {{0, 1, 2}, 6501}}},
      {"Ctrl+D inside a line ends that line",
       {"1 2 3\x04", "4 5 6\n"},
       {{{1, 2, 3}, 0}, {{4, 5, 6}, 0}, {{4, 5, 6}, 6501}}},
      {"end of input at the prompt", {}, {{{0, 0, 0}, 6501}}},
  };
  for (bool crlf : {false, true}) {
    for (const Case& c : cases) {
      Terminal t(crlf);
      for (const std::string& line : c.lines) t.type(enter(line, crlf));
      t.end_input();
      expect_passes(t.reads(static_cast<int>(c.want.size())), c.want,
                    std::string(crlf ? "CRLF " : "LF ") + c.label);
    }
  }
}

// A record holds 132 bytes: with CR LF line ends 130 characters fit, with LF alone 131.
TEST(ReadValueListTerminal, LineLengthLimit) {
  const std::string values = "0.9 1.5 1";
  struct Limit {
    bool crlf;
    std::size_t fits;
  };
  for (const Limit l : {Limit{true, 130}, Limit{false, 131}}) {
    const std::string label = l.crlf ? "CRLF" : "LF";
    {
      Terminal t(l.crlf);
      t.type(enter(values + std::string(l.fits - values.size(), ' ') + "\n", l.crlf));
      t.type(enter("4 5 6\n", l.crlf));
      t.end_input();
      expect_passes(t.reads(2), {{{0.9F, 1.5F, 1.0F}, 0}, {{4, 5, 6}, 0}}, label + " fits");
    }
    {
      // Refused before anything on the line is read.
      Terminal t(l.crlf);
      t.type(enter(values + std::string(l.fits + 1 - values.size(), ' ') + "\n", l.crlf));
      t.end_input();
      expect_passes(t.reads(1), {{{0, 0, 0}, 6407}}, label + " one too long");
    }
  }
}

// Ctrl+Z as the last character typed on a CR LF line: end of input, the whole line refused.
TEST(ReadValueListTerminal, CtrlZAtTheEndOfALineIsEndOfInput) {
  Terminal t(true);
  t.type("0.9 1 2\x1A\r\n");
  expect_passes(t.reads(1), {{{0, 0, 0}, 6501}}, "0.9 1 2 Ctrl+Z");
}

// The user's line end closes the prompt's line when input and output share the console.
TEST(ReadValueListTerminal, UserLineEndClosesThePromptLine) {
  int sink[2];
  ASSERT_EQ(::pipe(sink), 0);
  ConsoleOutput out(sink[1], true);
  out.write_record({"x"});
  out.write_formatted("(/,' CL,X0,sigma: ',$)");
  ASSERT_TRUE(out.line_open());
  Terminal t(true);
  t.type("0.9\r\n");
  t.type("1.5 1\r\n");
  expect_passes(t.reads(1, &out), {{{0.9F, 1.5F, 1.0F}, 0}}, "two lines");
  EXPECT_FALSE(out.line_open());
  EXPECT_FALSE(out.line_continued());
  ::close(sink[1]);
  std::string written;
  char buf[64];
  for (ssize_t k; (k = ::read(sink[0], buf, sizeof buf)) > 0;) written.append(buf, k);
  ::close(sink[0]);
  EXPECT_EQ(written, "x\r\n\r\nCL,X0,sigma: ");  // the read itself writes nothing
}

}  // namespace
}  // namespace uplimit
