#include "console/output.hpp"

#include <unistd.h>

#include <cerrno>

#include "console/error_report.hpp"

namespace uplimit {
void ConsoleOutput::examine_failed_write(ssize_t written) {
  if (written >= 0) {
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
