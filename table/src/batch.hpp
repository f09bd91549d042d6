// A batch of rows on their way from the input to the output: gathered with their line
// numbers, computed (the console's limits in one call of the library, uplimit_compute_n; the
// double-precision limits, which are not vectorised, row by row), then formatted into
// records and the messages of its bad rows. A batch owns everything it needs, so that it can
// be formatted while the next one is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <uplimit/uplimit.h>

#include "record.hpp"
#include "rows.hpp"

namespace uplimit::table {

class Batch {
 public:
  // Rows a batch holds: enough that the threads hand over rarely, few enough that memory stays
  // small (two batches are all the rows held).
  static constexpr std::size_t kCapacity = 8192;

  explicit Batch(std::size_t capacity = kCapacity);

  // The rows that follow come from the input named file ("-" shown by its name in messages),
  // whose field of the file column is field.
  void set_file(const std::string& file, const std::string& field) {
    file_ = file;
    field_ = field;
  }
  [[nodiscard]] const std::string& file() const { return file_; }
  [[nodiscard]] const std::string& field() const { return field_; }
  // Adds a row (LineKind::row) read from line number line. Its texts are copied (those the
  // record can echo, and enough of a longer one for its message), as the line they lie in is
  // gone after the next read.
  void add(const Row& row, std::uint64_t line);
  // The same for a row of --nuisance: a batch holds rows of one kind, that of its style.
  void add(const NuisanceRow& row, std::uint64_t line);
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool full() const { return size_ == capacity_; }

  // The limits of every row read without a fault, those the style asks for.
  void compute(const Style& style);
  // The records of the computed rows, and the messages of the bad ones, in two parts: the
  // first half of the rows and the rest (all in the first when there are few). The output
  // and the messages are written part after part, so that where they meet (both on one
  // terminal or pipe) they alternate as they always have.
  void format(const Style& style, std::size_t max_line);
  [[nodiscard]] std::string_view records(int part) const {
    return part == 0
               ? std::string_view(records_.get(), split_.records)
               : std::string_view(records_.get() + split_.records, records_size_ - split_.records);
  }
  [[nodiscard]] std::string_view messages(int part) const {
    return part == 0 ? std::string_view(messages_).substr(0, split_.messages)
                     : std::string_view(messages_).substr(split_.messages);
  }

  void clear() {
    size_ = 0;
    texts_.clear();
    records_room_ = 0;
  }

 private:
  // The most of a text kept: a longer one is never a number, is not echoed, and its message
  // shows its beginning and that it was cut short.
  static constexpr std::size_t kKeptText = kLongestNumber + 1;

  struct Entry {
    Row row;
    Limits limits;
    std::uint64_t line = 0;
    // The row's texts in texts_: where each begins and how long it is kept.
    std::array<std::uint32_t, 3> text_at{};
    std::array<std::uint16_t, 3> text_size{};
  };

  // A row of --nuisance, held apart: such rows go one at a time, and the room for their many
  // columns would double that of the batches of other rows.
  struct NuisanceEntry {
    NuisanceRow row;
    std::array<double, kNuisanceLimits> limits{};
    std::uint64_t line = 0;
    std::array<std::uint32_t, kNuisanceColumns> text_at{};
    std::array<std::uint16_t, kNuisanceColumns> text_size{};
  };

  static constexpr std::size_t kSplitFrom = 1024;  // fewer rows are one part

  // Copies a text into texts_, as much of it as is kept, and says where it is.
  void keep_text(std::string_view text, std::uint32_t& at, std::uint16_t& size);
  // The text kept at at, size, as it is while the batch is formatted.
  [[nodiscard]] std::string_view kept_text(std::uint32_t at, std::uint16_t size) const {
    return std::string_view(texts_).substr(at, size);
  }

  // Made whole at the start, so that the memory of a run does not grow with its rows.
  std::vector<Entry> rows_;
  std::vector<NuisanceEntry> nuisance_rows_;  // made whole at the first such row
  std::size_t capacity_;
  std::size_t size_ = 0;
  // The rows' texts, one after the other (made into Row::text again when the batch is
  // formatted, as the string may move while it grows), and the room their records need.
  std::string texts_;
  std::size_t records_room_ = 0;
  std::string file_;
  std::string field_;
  // The arguments and results of the library's call: the rows without a fault, in order.
  std::vector<float> cl_, x0_, sigma_;
  std::vector<uplimit_result> results_;
  std::vector<int> status_;
  // What format() made.
  std::unique_ptr<char[]> records_;  // room for records_capacity_ bytes
  std::size_t records_capacity_ = 0;
  std::size_t records_size_ = 0;
  std::string messages_;
  struct {
    std::size_t records = 0;
    std::size_t messages = 0;
  } split_;  // where the second part begins
};

}  // namespace uplimit::table
