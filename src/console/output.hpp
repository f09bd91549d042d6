// ConsoleOutput: every byte the program writes to standard output.
//
// A record begins with a control character that is consumed (a blank, asking for a line end
// in front of the record when a line is open); a record never ends its own line. Each piece
// (a CR LF pair, a record's text) is one write on the descriptor, at once, untranslated.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "core/exact/format_real.hpp"
#include "core/exact/real.hpp"

namespace uplimit {

// An item of free-format output: a text, or a Real shown in its 15-character value field.
class OutputItem {
 public:
  OutputItem(std::string_view text) : text_(text) {}  // NOLINT: items are written inline
  template <std::size_t N>
  OutputItem(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT
  OutputItem(Real value) : value_(value), is_real_(true) {}  // NOLINT
  [[nodiscard]] bool is_real() const { return is_real_; }
  [[nodiscard]] std::string_view text() const { return text_; }
  [[nodiscard]] Real value() const { return value_; }

 private:
  std::string_view text_;
  Real value_ = 0.0F;
  bool is_real_ = false;
};

// A format text of formatted output, read when the program is compiled. Three elements are
// understood: a slash (the record built so far is written and a new one started), a text in
// apostrophes (appended; a doubled apostrophe stands for one), and a dollar sign (the last
// record leaves its line continued). Anything else is a programming error and does not compile.
class FormatText {
 public:
  static constexpr std::size_t max_records = 4;
  static constexpr std::size_t max_chars = 64;

  consteval FormatText(const char* format) {  // NOLINT: written as a literal at the call
    std::size_t i = 0;
    if (format[i] != '(') throw "a format text starts with a parenthesis";
    ++i;
    Record* r = &records_[0];
    for (; format[i] != ')'; ++i) {
      switch (format[i]) {
        case '/':
          if (++count_ >= max_records) throw "too many records";
          r = &records_[count_];
          break;
        case '\'':
          for (++i; format[i] != '\'' || format[i + 1] == '\''; ++i) {
            if (format[i] == '\0') throw "an unterminated text";
            if (r->size == max_chars) throw "a record too long";
            r->text[r->size++] = format[i];
            if (format[i] == '\'') ++i;
          }
          break;
        case '$': continued_ = true; break;
        case ',': break;
        default: throw "an element formatted output does not understand";
      }
    }
    ++count_;
    // A record with nothing added is its control character alone.
    for (std::size_t k = 0; k < count_; ++k) {
      if (records_[k].size == 0) records_[k].text[records_[k].size++] = ' ';
    }
  }

  [[nodiscard]] std::size_t record_count() const { return count_; }
  [[nodiscard]] std::string_view record(std::size_t k) const {
    return {records_[k].text, records_[k].size};
  }
  [[nodiscard]] bool continued() const { return continued_; }

 private:
  struct Record {
    char text[max_chars] = {};
    std::size_t size = 0;
  };
  Record records_[max_records] = {};
  std::size_t count_ = 0;
  bool continued_ = false;
};

class ConsoleOutput {
 public:
  // The longest record the program builds is 57 characters; room for more costs nothing.
  static constexpr std::size_t record_capacity = 160;

  // shared_console: standard input and output are both terminals, so the user's own line end
  // closes the open output line.
  ConsoleOutput(int fd, bool shared_console) : fd_(fd), shared_console_(shared_console) {}

  // One record from the items, on a line of its own (the line end goes in front): the control
  // character, then the items back to back with no separator. Inline, so that the items of a
  // call are known where they are copied.
  [[gnu::always_inline]] void write_record(std::initializer_list<OutputItem> items) {
    char record[record_capacity];
    std::size_t len = 0;
    record[len++] = ' ';
    // Unrolled, the kind and size of each item are known at the call: whole copies, no loop.
#pragma GCC unroll 4
    for (const OutputItem& item : items) {
      if (item.is_real()) {
        if (len + 15 > record_capacity) break;
        const ValueField field = format_real(item.value());
        std::memcpy(record + len, field.chars.data(), 15);
        len += 15;
      } else {
        const std::string_view text = item.text();
        if (len + text.size() > record_capacity) break;  // no record of the program comes close
        std::memcpy(record + len, text.data(), text.size());
        len += text.size();
      }
    }
    write_control_record({record, len});
  }
  // Formatted output of a format text with no items.
  void write_formatted(const FormatText& format) {
    for (std::size_t k = 0; k < format.record_count(); ++k) write_control_record(format.record(k));
    if (format.continued()) line_continued_ = true;
  }

  // Hooks of the reader.
  void before_read();
  void input_line_ended();
  // The exit action: ends an open line.
  void close_line();

  [[nodiscard]] bool line_open() const { return line_open_; }
  [[nodiscard]] bool line_continued() const { return line_continued_; }
  [[nodiscard]] bool shared_console() const { return shared_console_; }

 private:
  // The record's first character is its control character: consumed, unless the line is
  // continued, in which case the whole record goes on in the open line.
  void write_control_record(std::string_view record) {
    if (line_continued_) {
      write_text(record);
    } else {
      if (line_open_) write_crlf();
      write_text(record.substr(1));
    }
    line_open_ = true;
    line_continued_ = false;
  }
  void write_crlf() {
    // The result of a line-end write is never examined: a lost CR LF is lost silently.
    [[maybe_unused]] const ssize_t n = ::write(fd_, "\r\n", 2);
  }
  // Each text is one write, at once. These are inline: the path of every record stays short.
  void write_text(std::string_view text) {
    if (text.empty()) return;
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n != static_cast<ssize_t>(text.size())) examine_failed_write(n);
  }
  // A write that did not take the whole text: the platform's report decides.
  [[gnu::cold]] static void examine_failed_write(ssize_t written);

  int fd_;
  bool shared_console_;
  bool line_open_ = false;
  bool line_continued_ = false;
};

}  // namespace uplimit
