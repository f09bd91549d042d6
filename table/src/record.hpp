// The output records and the messages for bad rows.
//
// Pure: each function writes into memory it is given or returns a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
};

// No record is longer than this (ten numbers of at most 24 characters, the keys and the
// punctuation).
inline constexpr std::size_t kMaxRecord = 512;

// The first line of the output: the column names for CSV and TSV, nothing for JSON Lines.
[[nodiscard]] std::string header(const Style& style);

// Writes the record of a row (LineKind::row) at out, at most kMaxRecord bytes ending in a
// line feed, and returns the end. limits is read only where the row has no fault.
char* write_record(const Style& style, std::uint64_t line, const Row& row, const Limits& limits,
                   char* out);

// The status code of a row with a fault: "M6103", "F6104", "T6001".
[[nodiscard]] std::string status_code(const Row& row);

// What is wrong with a row, for standard error: the status code and its meaning, and for a
// number the column and its text. max_line is the length of the longest line that is read.
[[nodiscard]] std::string describe(const Row& row, std::size_t max_line);

}  // namespace uplimit::table
