// The output records and the messages for bad rows.
//
// Pure: each function writes into memory it is given or returns a string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <uplimit/uplimit.h>

#include "rows.hpp"

namespace uplimit::table {

enum class Format { csv, tsv, json };
// exact: the shortest decimal that reads back to the same number; field: the console's seven
// significant digits.
enum class Digits { exact, field };

// The columns of the records of --nuisance rows: the file column, line, the inputs of the first
// header read (every file's records have its columns in its order), the methods' outputs,
// status.
struct NuisanceColumns {
  std::array<std::uint8_t, kNuisanceColumns> input{};
  std::size_t inputs = 0;
  std::array<std::string_view, 3 + kNuisanceColumns + kNuisanceLimits> keys{};
  std::size_t size = 0;  // 0: no header read yet
};

// The columns of the records of the rows read under header.
[[nodiscard]] NuisanceColumns nuisance_columns(const Header& header);

struct Style {
  Format format = Format::csv;
  Digits digits = Digits::exact;
  bool unified = false;
  bool file = false;  // a first column naming each record's input
  Mode mode = Mode::gauss;
  bool raw = false;              // rows of counts: the unified construction's own ordering
  bool accurate = false;         // Gaussian rows: the accurate Bayesian limit too
  int method = UPLIMIT_UNIFIED;  // the expected limits' method (UPLIMIT_CLASSICAL, ...)
  NuisanceFlags flags{};         // rows of --nuisance: the methods' flags
  NuisanceColumns nuisance{};    // rows of --nuisance: the records' columns
};

// A record without its file field and its input texts is at most this long (at most twelve
// numbers of at most 24 characters, the keys and the punctuation).
inline constexpr std::size_t kMaxRecordRest = 512;
// The room an input text takes in a record: as typed, or quoted with its quotes doubled (CSV,
// TSV), or a JSON string where each byte is at most six (\u0000). A text longer than the
// longest number is not echoed.
[[nodiscard]] constexpr std::size_t echo_room(std::size_t size) {
  return size > kLongestNumber ? 0 : 6 * size + 2;
}
// No record is longer than this plus its file field: three texts at their longest.
inline constexpr std::size_t kMaxRecord = kMaxRecordRest + 3 * echo_room(kLongestNumber);

// The longest the record of row can be, without its file field: what a batch of short rows
// needs is far less than kMaxRecord a row.
[[nodiscard]] std::size_t record_room(const Row& row);

// The columns of a style's records, the file column first (written where style.file).
[[nodiscard]] std::span<const std::string_view> columns(const Style& style);

// The first line of the output: the column names for CSV and TSV, nothing for JSON Lines.
[[nodiscard]] std::string header(const Style& style);

// The field of the file column for an input named name ("-" for standard input), made once a
// file: in CSV and TSV the name as it is, or in double quotes (doubled inside) where it holds
// the separator, a quote or a line end; in JSON a string, where bytes that are not UTF-8 are
// each U+FFFD (JSON text cannot hold them).
[[nodiscard]] std::string file_field(const Style& style, std::string_view name);

// Writes the record of a row (LineKind::row) at out, at most record_room(row) + file.size()
// bytes ending in a line feed, and returns the end. The input columns echo the texts as typed
// (row.text): in CSV and TSV as they are (quoted where they hold the separator or a quote), in
// JSON as they are where they are JSON numbers and as JSON strings otherwise; a column is
// empty where the row has no text for it (a row of the wrong shape). limits is read only where
// the row has no fault or a fault that keeps the limits computed (Fault::compute for the
// double-precision columns, unified, accurate, limit). file is the field of the file column
// (file_field), written where style.file.
char* write_record(const Style& style, std::uint64_t line, const Row& row, const Limits& limits,
                   char* out, std::string_view file = {});
// The same, for callers written when the input columns had a cache of their decimals (there is
// none to give now: the texts are echoed).
inline char* write_record(const Style& style, std::uint64_t line, const Row& row,
                          const Limits& limits, char* out, std::nullptr_t /*no cache*/,
                          std::string_view file = {}) {
  return write_record(style, line, row, limits, out, file);
}

// The same for a row of --nuisance (style.mode Mode::nuisance, its columns set): the inputs
// echoed in the columns' order, each as typed or absent where its cell is empty, the
// methods' outputs (absent where a method gives none, and for the empty set; an infinite end
// as "inf", in JSON the string "inf"), the status. At most record_room(row) + file.size()
// bytes.
char* write_record(const Style& style, std::uint64_t line, const NuisanceRow& row,
                   const std::array<double, kNuisanceLimits>& limits, char* out,
                   std::string_view file = {});
[[nodiscard]] std::size_t record_room(const NuisanceRow& row);

// Whether text is a number by JSON's grammar (RFC 8259), which a JSON record can hold as it is.
[[nodiscard]] bool is_json_number(std::string_view text);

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
// The same for a row of --nuisance: a refusal shows the values of the cells filled.
[[nodiscard]] std::string describe(const NuisanceRow& row, std::size_t max_line);

}  // namespace uplimit::table
