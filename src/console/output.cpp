#include "console/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    case ENOSPC: raise_runtime_error(6422, StatementKind::write);
    case EACCES:
    case EPERM: raise_runtime_error(6421, StatementKind::write);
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
  // Control character, then the items back to back with no separator.
  char record[record_capacity];
  std::size_t len = 0;
  record[len++] = ' ';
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

void ConsoleOutput::write_formatted(const FormatText& format) {
  for (std::size_t k = 0; k < format.record_count(); ++k) write_control_record(format.record(k));
  if (format.continued()) line_continued_ = true;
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
