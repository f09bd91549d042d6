#include "console/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "console/format_real.hpp"
#include "runtime/error_report.hpp"

namespace uplimit {
namespace {

// The longest record the program builds is 57 characters; room for more costs nothing.
constexpr std::size_t record_capacity = 160;

}  // namespace

void ConsoleOutput::write_crlf() {
  // The result of a line-end write is never examined: a lost CR LF is lost silently.
  [[maybe_unused]] ssize_t n = ::write(fd_, "\r\n", 2);
}

void ConsoleOutput::write_text(std::string_view text) {
  if (text.empty()) return;
  ssize_t n = ::write(fd_, text.data(), text.size());
  if (n == static_cast<ssize_t>(text.size())) return;
  if (n >= 0) {
    // A short write with no error from the platform: no room left.
    raise_runtime_error(6422, StatementKind::write);
  }
  switch (errno) {
    case ENOSPC:
      raise_runtime_error(6422, StatementKind::write);
    case EACCES:
    case EPERM:
      raise_runtime_error(6421, StatementKind::write);
    default:
      // Any other failure (a closed descriptor, say) loses the record; the dialogue goes on.
      return;
  }
}

void ConsoleOutput::write_control_record(std::string_view record) {
  if (line_continued_) {
    // A continued line takes the whole record, control character included.
    write_text(record);
  } else {
    if (line_open_) write_crlf();
    write_text(record.substr(1));
  }
  line_open_ = true;
  line_continued_ = false;
}

void ConsoleOutput::write_record(std::initializer_list<OutputItem> items) {
  char record[record_capacity];
  std::size_t len = 0;
  record[len++] = ' ';
  auto append = [&](std::string_view s) {
    for (char c : s) {
      if (len < record_capacity) record[len++] = c;
    }
  };
  for (const OutputItem& item : items) {
    if (item.is_real()) {
      append(format_real(item.value()).view());
    } else {
      append(item.text());
    }
  }
  write_control_record({record, len});
}

void ConsoleOutput::write_formatted(std::string_view format) {
  // Only three elements are understood: a slash (write the record built so far and start a
  // new one), a text in apostrophes (appended), and a dollar sign (the line stays continued).
  // The format texts are the program's own; anything else is a programming error.
  char record[record_capacity];
  std::size_t len = 0;
  // A record with nothing added is the control character alone: a line end and no text.
  auto flush = [&] {
    if (len == 0) record[len++] = ' ';
    write_control_record({record, len});
    len = 0;
  };
  bool dollar = false;
  std::size_t i = 0;
  if (i < format.size() && format[i] == '(') ++i;
  while (i < format.size() && format[i] != ')') {
    char c = format[i];
    if (c == '/') {
      flush();
      ++i;
    } else if (c == '\'') {
      ++i;
      while (i < format.size()) {
        if (format[i] == '\'') {
          if (i + 1 < format.size() && format[i + 1] == '\'') {
            if (len < record_capacity) record[len++] = '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (len < record_capacity) record[len++] = format[i];
        ++i;
      }
    } else if (c == '$') {
      dollar = true;
      ++i;
    } else if (c == ',') {
      ++i;
    } else {
      std::abort();  // an element this program never uses
    }
  }
  flush();
  if (dollar) line_continued_ = true;
}

void ConsoleOutput::before_read() {
  if (!shared_console_) return;
  if (line_open_ && !line_continued_) write_crlf();
  line_continued_ = false;
}

void ConsoleOutput::input_line_ended() {
  if (shared_console_) line_open_ = false;
}

void ConsoleOutput::close_line() {
  if (line_open_) write_crlf();
}

}  // namespace uplimit
