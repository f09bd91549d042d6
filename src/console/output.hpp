// ConsoleOutput: every byte the program writes to standard output.
//
// A record begins with a control character that is consumed (a blank, asking for a line end
// in front of the record when a line is open); a record never ends its own line. Each piece
// (a CR LF pair, a record's text) is one write on the descriptor, at once, untranslated.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "calc/real.hpp"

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
  // shared_console: standard input and output are both terminals, so the user's own line end
  // closes the open output line.
  ConsoleOutput(int fd, bool shared_console) : fd_(fd), shared_console_(shared_console) {}

  // One record from the items, on a line of its own (the line end goes in front).
  void write_record(std::initializer_list<OutputItem> items);
  // Formatted output of a format text with no items.
  void write_formatted(const FormatText& format);

  // Hooks of the reader.
  void before_read();
  void input_line_ended();
  // The exit action: ends an open line.
  void close_line();

  [[nodiscard]] bool line_open() const { return line_open_; }
  [[nodiscard]] bool line_continued() const { return line_continued_; }
  [[nodiscard]] bool shared_console() const { return shared_console_; }

 private:
  void write_control_record(std::string_view record);  // record: control character first
  void write_crlf();
  void write_text(std::string_view text);

  int fd_;
  bool shared_console_;
  bool line_open_ = false;
  bool line_continued_ = false;
};

}  // namespace uplimit
