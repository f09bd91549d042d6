#include "console/input.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/error_report.hpp"
#include "console/list_scan.hpp"
#include "core/exact/number.hpp"

namespace uplimit {

namespace {

constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr std::size_t kValueTextRoom = 259;

[[noreturn]] void fail(int number) { raise_runtime_error(number, StatementKind::read); }

// The longest line a terminal in canonical mode hands out, its line end included: 4096 bytes
// on Linux, less on other systems.
constexpr std::size_t kCanonicalLineMax = 4096;

// The terminal hands out its input a line at a time, line editing done by its driver.
bool canonical_mode(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
#ifdef EXTPROC
  // Line editing done outside the driver: it hands out input as in non-canonical mode.
  if ((t.c_lflag & EXTPROC) != 0) return false;
#endif
  return (t.c_lflag & ICANON) != 0;
}

// Input is queued on fd right now; never waits.
bool input_queued(int fd) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    return ready == 1 && (p.revents & POLLIN) != 0;
  }
}

// One read of a terminal into a record of `room` bytes, with the result of read(). A record
// that comes back full without a line feed is refused (F6407) as soon as it is returned, and
// the rest of its line must not outlive the program: left queued, it goes to the next reader
// of the terminal, the shell, which would run it as a command. So that line goes with it, up to
// and including its end, but nothing after it, and nothing is waited for.
ssize_t read_terminal(int fd, unsigned char* record, std::size_t room) {
  if (canonical_mode(fd)) {
    // The rest of a line cannot be told apart from the next line once part of it has been
    // read (the driver also takes a Ctrl+D that comes right after the bytes a read asked for,
    // so a record-sized read may leave nothing of its line). The whole line is therefore
    // taken in this one read, and the record is its first `room` bytes.
    unsigned char line[kCanonicalLineMax];
    const ssize_t got = ::read(fd, line, sizeof line);
    if (got <= 0) return got;
    const std::size_t n = std::min(static_cast<std::size_t>(got), room);
    std::memcpy(record, line, n);
    return static_cast<ssize_t>(n);
  }
  // Non-canonical: a read takes what is queued, whatever lines it holds, so the record is read
  // as it is. What is left of an over-long line is taken a byte at a time while input is
  // queued, up to its line feed; a line without one queued ends with what is there.
  const ssize_t got = ::read(fd, record, room);
  if (got != static_cast<ssize_t>(room) || record[room - 1] == kLineFeed) return got;
  while (input_queued(fd)) {
    unsigned char c = 0;
    const ssize_t k = ::read(fd, &c, 1);
    if (k < 0 && errno == EINTR) continue;
    if (k != 1 || c == kLineFeed) break;
  }
  return got;
}

enum class ValueMode : std::uint8_t { plain, parenthesised, quoted };

// Bytes that can only be part of a plain value's text wherever they stand: everything but
// line ends, blanks, tabs, parentheses, quotes, the asterisk, the comma and the slash, which
// each have a rule of their own in the character-by-character scan.
constexpr auto kValueByte = [] {
  struct Table {
    bool is[256];
  } t{};
  for (bool& is_value : t.is) is_value = true;
  for (const unsigned char c : {'\r', '\n', ' ', '\t', '(', ')', '\'', '"', '*', ',', '/'}) {
    t.is[c] = false;
  }
  return t;
}();

}  // namespace

// The state of one read_value_list call.
struct ListReadState {
  // What ended the previous value: ',', ' ' or '/', or after a quoted value the character
  // that followed its closing quote.
  unsigned char last_separator = ',';
  // Further targets that take the current value without reading input. 64 bits: a based
  // count may be as large as 2^32 - 1.
  std::uint64_t repeat_remainder = 0;
  // A repeat count was given for the value being scanned. While it is set, a separator ends
  // the value (as a null value when nothing follows the asterisk) instead of being passed over
  // as the lead-in to a value. This is what makes a count of 1 behave like every other count:
  // "1*" before a blank, comma, slash or line end is one null value, as "3*" is three, rather
  // than vanishing so that the next value lands in this target.
  bool count_given = false;
  char value_text[kValueTextRoom + 1];
  std::size_t length = 0;
  // More than kValueTextRoom characters were met; the extra ones are counted, never stored.
  bool overlong = false;
  ValueMode mode = ValueMode::plain;
  unsigned char quote = 0;
  // A line end ended the last value scanned.
  bool line_end_consumed = false;
  // The converted value, handed to the copies of a repeat without converting it again.
  bool has_value = false;
  Real value = 0.0F;

  void append(unsigned char c) {
    if (length < kValueTextRoom) {
      value_text[length++] = static_cast<char>(c);
    } else {
      overlong = true;
    }
  }
};

ConsoleInput::ConsoleInput(int fd, bool terminal, ConsoleOutput& out)
    : fd_(fd), terminal_(terminal), out_(out) {}

void ConsoleInput::take_record(int kept) {
  unsigned char* const record = buffer_ + kept;
  int n = 0;
  for (;;) {
    const auto room = static_cast<std::size_t>(kRecordSize - n);
    const ssize_t got =
        terminal_ ? read_terminal(fd_, record + n, room) : ::read(fd_, record + n, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(6500);
    }
    if (got == 0) {
      if (n > 0) break;  // the input ends inside a line: the line ends with it
      if (inside_line_) {
        // The last record filled the buffer and the input ended right after it: that line
        // ends here, so a last line whose length is a multiple of the record size is read
        // like any other last line without a line feed.
        inside_line_ = false;
        record[0] = kLineFeed;
        record[1] = kLineFeed;
        position_ = 0;
        end_ = kept;
        return;
      }
      fail(6501);
    }
    n += static_cast<int>(got);
    // A terminal hands over one line per read. A pipe may hand over one line in pieces (a
    // writer that writes "0.9 1" and then "5 1"), so on redirected input a short piece is
    // not yet a line: reading goes on until a line feed ends the record, the record is full,
    // or the input ends. A regular file is short only at its end, so this costs it nothing.
    if (terminal_ || n == kRecordSize || record[n - 1] == kLineFeed) break;
  }

  position_ = 0;
  end_ = kept + n - 1;
  const bool ends_in_line_feed = record[n - 1] == kLineFeed;
  if (n < kRecordSize && !ends_in_line_feed) buffer_[++end_] = kLineFeed;
  if (n == kRecordSize && !ends_in_line_feed && terminal_) fail(6407);
  // Ctrl+Z as the last typed character of a line ended by CR LF marks the end of input; the
  // line is refused as a whole, values on it included.
  if (n >= 3 && record[n - 3] == kCtrlZ) fail(6501);
  inside_line_ = buffer_[end_] != kLineFeed;
  buffer_[end_ + 1] = kLineFeed;  // stops the scans of scan_value at the end of the record
}

void ConsoleInput::end_line() {
  if (terminal_) {
    // Only a read that ends before it has taken anything finds the buffer empty here; it
    // still consumes one line, as every read on a terminal does.
    if (position_ == 0 && end_ < position_) take_record();
  } else {
    while (take_char() != kLineFeed) {
    }
  }
  line_ended(position_ - 1);
}

// Scans one value from the input: collects its text and mode and records what ended it.
//
// The usual value, a run of plain characters after some blanks ended by a blank, comma,
// slash or line feed inside the current record, is taken here in one sweep over the buffer
// and handed on where it lies. Everything else (a record that ends inside the value, a
// repeat count, quotes, parentheses, a null value, a carriage return) goes on character by
// character from the point reached, exactly as if the sweep's characters had been taken one
// at a time.
[[gnu::always_inline]] inline std::string_view ConsoleInput::scan_value(ListReadState& s) {
  s.length = 0;
  s.overlong = false;
  s.mode = ValueMode::plain;
  s.line_end_consumed = false;
  s.count_given = false;
  if (position_ > end_) return scan_value_by_character(s);

  // buffer_[end_ + 1] is a line feed, so both sweeps stop at end_ + 1 at the latest.
  const unsigned char* const start = buffer_ + position_;
  const unsigned char* p = start;
  while (*p == ' ' || *p == '\t') ++p;  // blanks before a value are passed over
  const unsigned char* const first = p;
  while (kValueByte.is[*p]) ++p;
  if (p != start) line_just_ended_ = false;
  const std::string_view text(reinterpret_cast<const char*>(first),
                              static_cast<std::size_t>(p - first));
  const int q = static_cast<int>(p - buffer_);
  if (p != first && q <= end_) {
    switch (*p) {
      case ' ':
      case '\t':
        position_ = q + 1;
        s.last_separator = ' ';
        return text;
      case ',':
        position_ = q + 1;
        s.last_separator = ',';
        return text;
      case '/':
        position_ = q + 1;
        s.last_separator = '/';
        return text;
      case kLineFeed:
        // The line end ends the value as a blank would, and ends the line (the buffer's bytes
        // stay where they are, so the text is still valid).
        line_ended(q);
        s.line_end_consumed = true;
        s.last_separator = ' ';
        return text;
      default: break;
    }
  }
  // Hand the sweep's characters to the character-by-character scan. At most one record's
  // worth: never more than the text area holds.
  std::memcpy(s.value_text, text.data(), text.size());
  s.length = text.size();
  position_ = q;
  return scan_value_by_character(s);
}

std::string_view ConsoleInput::scan_value_by_character(ListReadState& s) {
  for (;;) {
    unsigned char c = take_char();
    if (c == kCarriageReturn || c == kLineFeed) {
      step_back();
      end_line();
      if (s.mode == ValueMode::quoted) {
        // A quoted value runs on over the line end; the first character of the next line
        // goes with the line end.
        take_char();
        continue;
      }
      if (s.length != 0) s.line_end_consumed = true;
      c = ' ';  // otherwise a line end separates like a blank
    } else if (s.mode == ValueMode::quoted) {
      if (c != s.quote) {
        s.append(c);
        continue;
      }
      const unsigned char next = take_char();
      if (next == s.quote) {  // a doubled quote stands for one
        s.append(next);
        continue;
      }
      // The character after the closing quote is the separator, whatever it is. A line feed
      // is left for the next value to meet. A tab or a line end separates as a blank does
      // everywhere else, so a comma after it joins it into one separator.
      if (next == kLineFeed) step_back();
      const bool blank_like = next == '\t' || next == kLineFeed || next == kCarriageReturn;
      s.last_separator = blank_like ? ' ' : next;
      return {s.value_text, s.length};
    }

    switch (c) {
      case ' ':
      case '\t':
        if ((s.length == 0 && !s.count_given) || s.mode == ValueMode::parenthesised) continue;
        s.last_separator = ' ';
        return {s.value_text, s.length};
      case '(':
        if (s.length == 0) {
          s.mode = ValueMode::parenthesised;
          continue;
        }
        break;
      case ')':
        if (s.mode == ValueMode::parenthesised) {
          s.last_separator = ' ';
          return {s.value_text, s.length};
        }
        break;
      case '\'':
      case '"':
        if (s.length == 0) {
          s.mode = ValueMode::quoted;
          s.quote = c;
          continue;
        }
        break;
      case '*': {
        // One count per value: 2*3*4 is refused, and so is 1*2*3.
        if (s.count_given) fail(6503);
        if (s.overlong) fail(6100);
        const RepeatCount r = parse_repeat_count(std::string_view(s.value_text, s.length));
        if (r.status != 0) fail(r.status);
        s.repeat_remainder = r.count - 1;
        s.count_given = true;
        s.length = 0;
        continue;
      }
      case ',':
        if (s.length == 0 && s.last_separator == ' ' && !s.count_given) {
          s.last_separator = ',';  // blanks and one comma after them are one separator
          continue;
        }
        if (s.mode == ValueMode::parenthesised) break;
        s.last_separator = ',';
        return {s.value_text, s.length};
      case '/': s.last_separator = '/'; return {s.value_text, s.length};
      default: break;
    }
    s.append(c);
  }
}

// Reads the usual value in one sweep over the record: blanks, the number's sign and mantissa
// as the core's scanner reads them (its digits accumulated as they are passed, so that the
// number is not read a second time), and a blank, tab, comma, slash or line feed that ends it.
// Everything else (an empty or long mantissa, an exponent, any other character, a carriage
// return, a record that ends before the value does) is left untouched for scan_value, which
// then starts on the same bytes.
[[gnu::always_inline]] inline bool ConsoleInput::take_usual_value(Real& target,
                                                                  unsigned char& last_separator,
                                                                  bool& line_end_consumed) {
  for (;;) {
    if (position_ > end_) take_record();  // as the first take_char of scan_value would
    // buffer_[end_ + 1] is a line feed, so every loop stops at end_ + 1 at the latest: the scan
    // needs no end test of its own.
    const unsigned char* p = buffer_ + position_;
    while (*p == ' ' || *p == '\t') ++p;
    const unsigned char* const first = p;
    number_detail::Mantissa m;
    number_detail::scan_mantissa(reinterpret_cast<const char*>(first),
                                 number_detail::AfterTextStop{}, m);
    p = reinterpret_cast<const unsigned char*>(m.end);
    if (m.digits == 0 || m.digits > 19) return false;
    unsigned char separator = ' ';
    switch (*p) {
      case ' ':
      case '\t': break;
      case ',':
      case '/': separator = *p; break;
      case kLineFeed:
        if (p - buffer_ > end_) [[unlikely]] {
          // The record has ended, not the line: the value goes on in the next record. Its start
          // is kept in front of that record and the sweep begins again there, so that a value
          // is never split between two records. Everything before it has been taken.
          const int kept = static_cast<int>(p - first);
          if (kept > kMaxKept) return false;
          line_just_ended_ = false;
          std::memmove(buffer_, first, static_cast<std::size_t>(kept));
          take_record(kept);
          continue;
        }
        break;
      default: return false;
    }
    double v = 0.0;
    if (!number_detail::round_short_exactly(m.value, -m.fraction_digits, v)) return false;
    target = store_real_in_range(m.negative ? -v : v);  // |v| <= 2^53
    last_separator = separator;
    const int q = static_cast<int>(p - buffer_);
    line_end_consumed = *p == kLineFeed;
    if (line_end_consumed) {
      line_ended(q);  // the line end ends the value as a blank would, and ends the line
    } else {
      position_ = q + 1;
      line_just_ended_ = false;
    }
    return true;
  }
}

void ConsoleInput::read_value_list(std::span<Real* const> targets) {
  out_.before_read();
  line_just_ended_ = false;
  unsigned char last_separator = ',';
  bool line_end_consumed = false;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (last_separator == '/') break;  // the list has ended: the other targets keep their values
    if (!take_usual_value(*targets[i], last_separator, line_end_consumed)) [[unlikely]] {
      read_remaining(targets.subspan(i), last_separator);
      return;
    }
  }
  // The rest of the last line used is discarded, unless a line end has just ended it.
  if (!line_end_consumed) end_line();
}

void ConsoleInput::read_remaining(std::span<Real* const> targets, unsigned char last_separator) {
  ListReadState s;
  s.last_separator = last_separator;
  for (Real* target : targets) {
    if (s.repeat_remainder > 0) {
      --s.repeat_remainder;
      if (s.has_value) *target = s.value;
      continue;
    }
    if (s.last_separator == '/') continue;

    const std::string_view text = scan_value(s);
    s.has_value = false;
    if (text.empty()) continue;  // a null value: the target keeps its value
    if (s.mode != ValueMode::plain) fail(6504);
    // A value longer than its text area is refused whole rather than read cut short.
    if (s.overlong) fail(6103);
    const NumberResult r = convert_number(text);
    if (r.status != 0) fail(r.status);
    s.has_value = true;
    s.value = r.value;
    *target = r.value;
  }
  // The rest of the last line used is discarded. When a line end has just ended it (a
  // value at the end of its line, or null copies that completed the list there), there is
  // nothing left of it, and taking another line would wait on a terminal or lose a line of
  // redirected input.
  if (!s.line_end_consumed && !line_just_ended_) end_line();
}

}  // namespace uplimit
