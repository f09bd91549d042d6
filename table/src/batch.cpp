#include "batch.hpp"

#include <algorithm>
#include <cstring>

#include "diagnostics.hpp"

namespace uplimit::table {

Batch::Batch(std::size_t capacity) : capacity_(capacity) {
  rows_.resize(capacity_);
  texts_.reserve(capacity_);
  cl_.resize(capacity_);
  x0_.resize(capacity_);
  sigma_.resize(capacity_);
  results_.resize(capacity_);
  status_.resize(capacity_);
}

void Batch::add(const Row& row, std::uint64_t line, bool with_typed) {
  Entry& e = rows_[size_++];
  e.row = row;
  e.limits = {};
  e.line = line;
  if (with_typed && row.kind == LineKind::row && row.fault == Fault::none && !row.typed_read)
    read_typed(e.row);
  // Nothing of the line outlives it in the batch.
  e.row.text = {};
  if (row.fault == Fault::read) {
    const std::size_t n = std::min(row.bad_text.size(), kShownText);
    std::array<char, kShownText>& text = texts_.emplace_back();
    std::memcpy(text.data(), row.bad_text.data(), n);
    e.row.bad_text = std::string_view(text.data(), n);
  }
}

void Batch::compute(const Style& style) {
  if (style.mode != Mode::gauss) {
    for (std::size_t k = 0; k < size_; ++k) {
      Entry& e = rows_[k];
      if (e.row.fault == Fault::none) e.limits = count_limits(e.row, style.raw);
    }
    return;
  }
  std::size_t n = 0;
  for (std::size_t k = 0; k < size_; ++k) {
    const Entry& e = rows_[k];
    if (e.row.fault != Fault::none) continue;
    cl_[n] = e.row.value[0];
    x0_[n] = e.row.value[1];
    sigma_[n] = e.row.value[2];
    ++n;
  }
  uplimit_compute_n(n, cl_.data(), x0_.data(), sigma_.data(), results_.data(), status_.data());
  std::size_t i = 0;
  for (std::size_t k = 0; k < size_; ++k) {
    Entry& e = rows_[k];
    if (e.row.fault != Fault::none) continue;
    e.limits = limits_of(e.row, status_[i], results_[i], style.unified, style.accurate);
    ++i;
  }
}

void Batch::format(const Style& style, std::size_t max_line) {
  messages_.clear();
  if (const std::size_t need = size_ * (kMaxRecord + field_.size()); records_capacity_ < need) {
    // Grown to the largest batch, so that a short input allocates little.
    records_capacity_ = need;
    records_ = std::make_unique_for_overwrite<char[]>(need);
  }
  char* at = records_.get();
  const std::size_t split = size_ >= kSplitFrom ? size_ / 2 : size_;
  for (std::size_t k = 0; k < size_; ++k) {
    if (k == split) split_ = {static_cast<std::size_t>(at - records_.get()), messages_.size()};
    const Entry& e = rows_[k];
    at = write_record(style, e.line, e.row, e.limits, at, &cache_, field_);
    if (e.row.fault != Fault::none) messages_ += row_message(file_, e.line, e.row, max_line);
  }
  records_size_ = static_cast<std::size_t>(at - records_.get());
  if (split == size_) split_ = {records_size_, messages_.size()};
}

}  // namespace uplimit::table
