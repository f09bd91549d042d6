// Standard error: the messages of a run and, on a terminal, its progress line, which is
// erased before messages are written and drawn again after them. The texts of the messages
// are made in one place, below.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rows.hpp"

namespace uplimit::table {

// The lines written to standard error, each ending in a line feed: a bad row (FILE:LINE:
// what is wrong), an input that cannot be read, an output that cannot be written. max_line
// is the length of the longest line that is read; error an errno. Names are shown escaped,
// as the values in the messages are (escaped()): a name holding a line feed still makes one
// line.
[[nodiscard]] std::string row_message(std::string_view file, std::uint64_t line, const Row& row,
                                      std::size_t max_line);
[[nodiscard]] std::string row_message(std::string_view file, std::uint64_t line,
                                      const NuisanceRow& row, std::size_t max_line);
[[nodiscard]] std::string input_message(std::string_view shown, int error);
// A file of --nuisance whose header cannot be taken (none of its rows is read), named as its
// rows' messages name it: what is wrong, and the columns a header names.
[[nodiscard]] std::string header_message(std::string_view file, std::uint64_t line,
                                         const HeaderReading& reading, std::size_t max_line);
// A file of --nuisance whose header names other columns than the first header read, in
// first_file, whose columns every record has.
[[nodiscard]] std::string other_columns_message(std::string_view file, std::uint64_t line,
                                                const Header& header, const Header& first,
                                                std::string_view first_file);
[[nodiscard]] std::string output_message(std::string_view shown, int error);

// The progress line: rows done, their rate, and the share of the current file read when its
// size is known (size > 0), with the file's name escaped.
[[nodiscard]] std::string progress_text(std::uint64_t rows, double seconds, std::uint64_t done,
                                        std::uint64_t size, const std::string& name);

class Diagnostics {
 public:
  // progress: show the progress line, redrawn at most once every interval_ms.
  Diagnostics(int fd, bool progress, long interval_ms)
      : fd_(fd),
        progress_(progress),
        interval_ms_(interval_ms),
        start_(Clock::now()),
        last_(start_) {}

  // Whole lines, each ending in a line feed; written when enough are gathered or at flush().
  void message(std::string_view text) {
    pending_ += text;
    if (pending_.size() >= kFlushAt) flush();
  }
  void flush();
  // Redraws the progress line if it is due.
  void progress(std::uint64_t rows, std::uint64_t done, std::uint64_t size,
                const std::string& name);
  // Writes what is pending and leaves the terminal's line as it was before the run.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kFlushAt = 16384;
  int fd_;
  bool progress_;
  long interval_ms_;
  Clock::time_point start_;
  Clock::time_point last_;
  std::string pending_;
  std::string shown_;  // the progress line on the terminal, if any
};

}  // namespace uplimit::table
