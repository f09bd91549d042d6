// The output records and the messages for bad rows.
//
// Pure: each function writes into memory it is given or returns a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rows.hpp"

namespace uplimit::table {

enum class Format { csv, tsv, json };
// exact: the shortest decimal that reads back to the same number; field: the console's seven
// significant digits.
enum class Digits { exact, field };

struct Style {
  Format format = Format::csv;
  Digits digits = Digits::exact;
  bool unified = false;
  bool file = false;  // a first column naming each record's input
  Mode mode = Mode::gauss;
  bool raw = false;       // rows of counts: the unified construction's own ordering
  bool accurate = false;  // Gaussian rows: the accurate Bayesian limit too
};

// No record is longer than this plus its file field (at most twelve numbers of at most 24
// characters, the keys and the punctuation).
inline constexpr std::size_t kMaxRecord = 512;

// The columns of a style's records, the file column first (written where style.file).
[[nodiscard]] std::span<const std::string_view> columns(const Style& style);

// The first line of the output: the column names for CSV and TSV, nothing for JSON Lines.
[[nodiscard]] std::string header(const Style& style);

// The field of the file column for an input named name ("-" for standard input), made once a
// file: in CSV and TSV the name as it is, or in double quotes (doubled inside) where it holds
// the separator, a quote or a line end; in JSON a string, where bytes that are not UTF-8 are
// each U+FFFD (JSON text cannot hold them).
[[nodiscard]] std::string file_field(const Style& style, std::string_view name);

// The text of recently written input numbers, column by column. Tables repeat their values
// (a few confidence levels, one sigma for many rows), and the shortest decimal of a number
// costs several times more to find than to look up.
class NumberCache {
 public:
  // The text of x in column (0, 1, 2) written at out, or nullptr when it is not held.
  char* find(std::size_t column, float x, char* out) const;
  void keep(std::size_t column, float x, const char* text, std::size_t size);

 private:
  static constexpr std::size_t kSlots = 64;
  struct Entry {
    std::uint32_t bits = 0;
    std::uint8_t size = 0;  // 0: empty
    char text[23] = {};
  };
  static std::size_t slot(std::uint32_t bits) { return (bits ^ (bits >> 13U)) % kSlots; }
  Entry entries_[3][kSlots];
};

// Writes the record of a row (LineKind::row) at out, at most kMaxRecord + file.size() bytes
// ending in a line feed, and returns the end. limits is read only where the row has no fault
// or a fault that keeps the limits computed (Fault::unified, accurate, limit). cache, when given,
// is consulted and filled for the input columns. file is the field of the file column (file_field),
// written where style.file.
char* write_record(const Style& style, std::uint64_t line, const Row& row, const Limits& limits,
                   char* out, NumberCache* cache = nullptr, std::string_view file = {});

// The status code of a row with a fault: "M6103", "F6104", "T6001", "T6002", ...
[[nodiscard]] std::string status_code(const Row& row);

// Text for standard error, readable whatever bytes it holds: a backslash before each backslash
// and, where given, each quote (the quote the text stands between), and every other byte
// outside printable ASCII as \xNN (line ends, control bytes, and each byte of UTF-8 alike). A
// value or a file name then cannot end its message line early, forge another one, or send the
// terminal a control sequence; printable ASCII without a backslash is shown as it is.
[[nodiscard]] std::string escaped(std::string_view text, char quote = '\\');

// What is wrong with a row, for standard error: the status code and its meaning, and for a
// number the column and its text. max_line is the length of the longest line that is read.
[[nodiscard]] std::string describe(const Row& row, std::size_t max_line);

}  // namespace uplimit::table
