// Reading lines from a file descriptor, in constant memory.
//
// One buffer of fixed size holds what has been read; each line is handed out in place,
// without its line end. A line that does not fit is skipped to its end and reported as too
// long. A line ends at a line feed, a carriage return and a line feed, or a carriage return
// alone (the files of old Macintosh programs): such a file is not one enormous bad line. A
// descriptor left non-blocking is waited on as a blocking one would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace uplimit::table {

class LineReader {
 public:
  enum class Next { line, too_long, refill, end };

  // buffer holds the longest line that is read with its line end (max_line + 2 bytes); it
  // must outlive the reader.
  LineReader(int fd, std::vector<char>& buffer, std::size_t max_line)
      : fd_(fd), buf_(buffer.data()), capacity_(buffer.size()), max_line_(max_line) {}

  // The next line (without its line end) in line, valid until the next fill(); or what must
  // happen first.
  Next next(std::string_view& line);

  // Reads more; false on a read error (errno in error()).
  bool fill();
  // Whether fill() can read at once, without waiting for more input to come.
  [[nodiscard]] bool ready() const;

  [[nodiscard]] std::uint64_t line_number() const { return line_number_; }
  [[nodiscard]] std::uint64_t bytes() const { return bytes_; }
  [[nodiscard]] int error() const { return error_; }

 private:
  Next wait_at(std::size_t from);

  int fd_;
  char* buf_;
  std::size_t capacity_;
  std::size_t max_line_;
  std::size_t begin_ = 0;    // the first byte not handed out
  std::size_t scanned_ = 0;  // no line end in [begin_, scanned_)
  std::size_t end_ = 0;
  std::size_t lf_at_ = 0;  // when lf_known_: the first line feed from scanned_, or end_
  bool lf_known_ = false;
  bool eof_ = false;
  bool skipping_ = false;  // inside a line too long to hold
  std::uint64_t line_number_ = 0;
  std::uint64_t bytes_ = 0;
  int error_ = 0;
};

}  // namespace uplimit::table
