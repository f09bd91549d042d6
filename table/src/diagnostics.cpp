#include "diagnostics.hpp"

#include <cstdio>
#include <cstring>

#include "output.hpp"
#include "record.hpp"

namespace uplimit::table {

std::string row_message(std::string_view file, std::uint64_t line, const Row& row,
                        std::size_t max_line) {
  return escaped(file) + ":" + std::to_string(line) + ": " + describe(row, max_line) + "\n";
}

std::string input_message(std::string_view shown, int error) {
  return "uplimit-table: " + escaped(shown) + ": " + std::strerror(error) + "\n";
}

std::string output_message(std::string_view shown, int error) {
  return "uplimit-table: error writing " + escaped(shown) + ": " + std::strerror(error) + "\n";
}

std::string progress_text(std::uint64_t rows, double seconds, std::uint64_t done,
                          std::uint64_t size, const std::string& name) {
  const double rate = seconds > 0 ? static_cast<double>(rows) / seconds : 0.0;
  char number[32];
  if (rate >= 1e6) {
    std::snprintf(number, sizeof number, "%.2fM", rate / 1e6);
  } else if (rate >= 1e3) {
    std::snprintf(number, sizeof number, "%.1fk", rate / 1e3);
  } else {
    std::snprintf(number, sizeof number, "%.0f", rate);
  }
  std::string text = "uplimit-table: " + std::to_string(rows) + " rows, " + number + " rows/s";
  if (size > 0) {
    const double share = 100.0 * static_cast<double>(done) / static_cast<double>(size);
    std::snprintf(number, sizeof number, "%.0f%%", share < 100.0 ? share : 100.0);
    text += std::string(", ") + number + " of " + escaped(name);
  }
  return text;
}

void Diagnostics::flush() {
  if (pending_.empty()) return;
  std::string out;
  if (!shown_.empty()) out = "\r\033[K";
  out += pending_;
  if (!shown_.empty()) out += "\r" + shown_ + "\033[K";
  // Nowhere is left to report a failure to write standard error; the exit status still tells.
  write_all(fd_, out.data(), out.size());
  pending_.clear();
}

void Diagnostics::progress(std::uint64_t rows, std::uint64_t done, std::uint64_t size,
                           const std::string& name) {
  if (!progress_) return;
  const Clock::time_point now = Clock::now();
  if (now - last_ < std::chrono::milliseconds(interval_ms_)) return;
  last_ = now;
  flush();
  shown_ =
      progress_text(rows, std::chrono::duration<double>(now - start_).count(), done, size, name);
  const std::string out = "\r" + shown_ + "\033[K";
  write_all(fd_, out.data(), out.size());
}

void Diagnostics::finish() {
  flush();
  if (!shown_.empty()) write_all(fd_, "\r\033[K", 4);
  shown_.clear();
}

}  // namespace uplimit::table
