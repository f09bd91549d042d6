/*
 * Builds the texts written to standard error and writes them through Diagnostics, which gathers
 * whole messages in pending_ and keeps in shown_ the progress line drawn on the terminal. The
 * message functions only make strings, each ending in a line feed, and the caller hands them to
 * message(). flush() erases a shown progress line with a carriage return and the
 * erase-to-end-of-line sequence, writes the gathered messages, then draws the line again, so a
 * message never lands inside it. progress() flushes before drawing a new line, and finish() must
 * come last so the terminal's line is left empty.
 */
#include "diagnostics.hpp"

#include <bit>
#include <cstdio>
#include <cstring>

#include "output.hpp"
#include "record.hpp"

namespace uplimit::table {

std::string row_message(std::string_view file, std::uint64_t line, const Row& row,
                        std::size_t max_line) {
  return escaped(file) + ":" + std::to_string(line) + ": " + describe(row, max_line) + "\n";
}

std::string row_message(std::string_view file, std::uint64_t line, const NuisanceRow& row,
                        std::size_t max_line) {
  return escaped(file) + ":" + std::to_string(line) + ": " + describe(row, max_line) + "\n";
}

std::string input_message(std::string_view shown, int error) {
  return "uplimit-table: " + escaped(shown) + ": " + std::strerror(error) + "\n";
}

namespace {

// The inputs whose bits are set, named in their order, the last after "and" (or joined by
// "and" alone).
std::string names(std::uint32_t inputs, std::string_view last_join = " and ") {
  std::string text;
  // left counts the names still to come and is lowered before each name is added. The separator
  // follows from it: with bits 0, 2 and 3 set, left is 2, 1, then 0, giving "A, C and D" with no
  // separator after the last.
  std::size_t left = static_cast<std::size_t>(std::popcount(inputs));
  for (std::size_t k = 0; k < kNuisanceColumns; ++k) {
    if ((inputs & (1U << k)) == 0) continue;
    --left;
    text += kNuisanceInputs[k].name;
    text += left > 1 ? ", " : left == 1 ? last_join : "";
  }
  return text;
}

// The columns a header names: those without a default, and any of the others.
std::string header_columns() {
  std::uint32_t required = 0;
  std::uint32_t optional = 0;
  // Each input goes into one of the two masks by its required flag, so the two lists together name
  // every column.
  for (std::size_t k = 0; k < kNuisanceColumns; ++k)
    (kNuisanceInputs[k].required ? required : optional) |= 1U << k;
  // With no last_join given, both lists end in " and ", as in "x and y, and any of u, v and w".
  return "the columns are " + names(required) + ", and any of " + names(optional);
}

// A header's columns in its order.
std::string listed(const Header& header) {
  std::string text;
  // header.input[i] indexes kNuisanceInputs, so the names come in the order the header gave its
  // columns.
  for (std::size_t i = 0; i < header.size; ++i)
    text += (i > 0 ? ", " : "") + std::string(kNuisanceInputs[header.input[i]].name);
  return text;
}

}  // namespace

std::string header_message(std::string_view file, std::uint64_t line, const HeaderReading& reading,
                           std::size_t max_line) {
  const std::string where = "uplimit-table: " + escaped(file) + ":" + std::to_string(line) + ": ";
  // The header's text as read, escaped and between single quotes, for the cases that show the
  // offending field.
  const std::string name = "'" + escaped(reading.text, '\'') + "'";
  std::string what;
  switch (reading.fault) {
    // No fault gives an empty string, so nothing is written for a header that was taken.
    case HeaderFault::none: return {};
    case HeaderFault::no_header:
      what = "no header: the first line must name the columns, not begin with the number " + name;
      break;
    case HeaderFault::too_long:
      what = "no header: the first line is longer than " + std::to_string(max_line) + " bytes";
      break;
    case HeaderFault::unnamed:
      // field counts from zero here, and the message counts from one: field 0 is shown as column
      // 1.
      what = "the header's column " + std::to_string(reading.field + 1) + " has no name";
      break;
    case HeaderFault::unknown: what = "unknown column " + name + " in the header"; break;
    // A column named twice is already a known column, so this message leaves out the list of
    // columns.
    case HeaderFault::repeated: return where + "column " + name + " named twice in the header\n";
    case HeaderFault::missing:
      // For this fault, field is an index into kNuisanceInputs, not a position in the header.
      what = "the header names no column " + std::string(kNuisanceInputs[reading.field].name);
      break;
  }
  return where + what + " (" + header_columns() + ")\n";
}

std::string other_columns_message(std::string_view file, std::uint64_t line, const Header& header,
                                  const Header& first, std::string_view first_file) {
  // Bit masks of columns: if the first header names inputs 0, 1 and 2 and this one names 0, 1 and
  // 3, extra is bit 3 and lacking is bit 2, giving "this one names D and lacks C".
  const std::uint32_t extra = header.inputs() & ~first.inputs();
  const std::uint32_t lacking = first.inputs() & ~header.inputs();
  std::string differs;
  if (extra != 0) differs = "this one names " + names(extra);
  if (lacking != 0) differs += (extra != 0 ? " and lacks " : "this one lacks ") + names(lacking);
  return "uplimit-table: " + escaped(file) + ":" + std::to_string(line) +
         ": the columns are not those of the first header (" + escaped(first_file) + ": " +
         listed(first) + "), which every record has: " + differs + "\n";
}

std::string output_message(std::string_view shown, int error) {
  return "uplimit-table: error writing " + escaped(shown) + ": " + std::strerror(error) + "\n";
}

std::string progress_text(std::uint64_t rows, double seconds, std::uint64_t done,
                          std::uint64_t size, const std::string& name) {
  // With no time elapsed, the rate is 0 instead of a division by zero.
  const double rate = seconds > 0 ? static_cast<double>(rows) / seconds : 0.0;
  char number[32];
  // Large rates are shown in millions or thousands: 2,500,000 rows/s gives "2.50M", 1,234 gives
  // "1.2k", and 850 gives "850".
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
    // The share is capped at 100%, so done beyond size still shows 100%.
    std::snprintf(number, sizeof number, "%.0f%%", share < 100.0 ? share : 100.0);
    text += std::string(", ") + number + " of " + escaped(name);
  }
  return text;
}

void Diagnostics::flush() {
  if (pending_.empty()) return;
  std::string out;
  // A shown progress line is erased first, so the messages start at the beginning of an empty
  // line.
  if (!shown_.empty()) out = "\r\033[K";
  out += pending_;
  // The progress line is drawn again after the messages and stays the last thing on the terminal.
  if (!shown_.empty()) out += "\r" + shown_ + "\033[K";
  // Nowhere is left to report a failure to write standard error; the exit status still tells.
  write_all(fd_, out.data(), out.size());
  pending_.clear();
}

void Diagnostics::progress(std::uint64_t rows, std::uint64_t done, std::uint64_t size,
                           const std::string& name) {
  if (!progress_) return;
  const Clock::time_point now = Clock::now();
  // Redraws come at most once per interval, and last_ moves only when a line is drawn.
  if (now - last_ < std::chrono::milliseconds(interval_ms_)) return;
  last_ = now;
  // Pending messages go out before the new line replaces shown_, so they are written above it and
  // not over it.
  flush();
  shown_ =
      progress_text(rows, std::chrono::duration<double>(now - start_).count(), done, size, name);
  const std::string out = "\r" + shown_ + "\033[K";
  write_all(fd_, out.data(), out.size());
}

void Diagnostics::finish() {
  flush();
  // The 4 bytes are a carriage return and the 3-byte erase-to-end-of-line sequence.
  if (!shown_.empty()) write_all(fd_, "\r\033[K", 4);
  shown_.clear();
}

}  // namespace uplimit::table
