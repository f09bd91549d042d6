#include "batch.hpp"

#include <algorithm>
#include <cstring>

#include "diagnostics.hpp"

namespace uplimit::table {

Batch::Batch(std::size_t capacity) : capacity_(capacity) {
  rows_.resize(capacity_);
  // Room for the usual texts (three of about eight bytes a row), so that the string seldom
  // moves as it fills.
  texts_.reserve(capacity_ * 24);
  cl_.resize(capacity_);
  x0_.resize(capacity_);
  sigma_.resize(capacity_);
  results_.resize(capacity_);
  status_.resize(capacity_);
}

void Batch::add(const Row& row, std::uint64_t line) {
  Entry& e = rows_[size_++];
  e.row = row;
  e.limits = {};
  e.line = line;
  // Nothing of the line outlives it in the batch.
  for (std::size_t i = 0; i < row.text.size(); ++i) {
    keep_text(row.text[i], e.text_at[i], e.text_size[i]);
    e.row.text[i] = {};
  }
  e.row.bad_text = {};
  records_room_ += record_room(row) + field_.size();
}

void Batch::add(const NuisanceRow& row, std::uint64_t line) {
  if (nuisance_rows_.empty()) nuisance_rows_.resize(capacity_);
  NuisanceEntry& e = nuisance_rows_[size_++];
  e.row = row;
  e.limits = {};
  e.line = line;
  for (std::size_t k = 0; k < kNuisanceColumns; ++k) {
    keep_text(row.text[k], e.text_at[k], e.text_size[k]);
    e.row.text[k] = {};
  }
  e.row.row.bad_text = {};
  records_room_ += record_room(row) + field_.size();
}

void Batch::keep_text(std::string_view text, std::uint32_t& at, std::uint16_t& size) {
  text = text.substr(0, kKeptText);
  at = static_cast<std::uint32_t>(texts_.size());
  size = static_cast<std::uint16_t>(text.size());
  texts_ += text;
}

void Batch::compute(const Style& style) {
  if (style.mode == Mode::nuisance) {
    for (std::size_t k = 0; k < size_; ++k) {
      NuisanceEntry& e = nuisance_rows_[k];
      e.limits = nuisance_limits(e.row, style.flags);
    }
    return;
  }
  if (style.mode != Mode::gauss) {
    for (std::size_t k = 0; k < size_; ++k) {
      Entry& e = rows_[k];
      if (e.row.fault == Fault::none) e.limits = count_limits(e.row, style.raw, style.method);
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
  const bool nuisance = style.mode == Mode::nuisance;
  // The rows' texts are where they will stay until the next batch.
  for (std::size_t k = 0; k < size_; ++k) {
    if (nuisance) {
      NuisanceEntry& e = nuisance_rows_[k];
      for (std::size_t i = 0; i < kNuisanceColumns; ++i)
        e.row.text[i] = kept_text(e.text_at[i], e.text_size[i]);
      if (e.row.row.bad_field >= 0)
        e.row.row.bad_text = e.row.text[static_cast<std::size_t>(e.row.row.bad_field)];
      continue;
    }
    Entry& e = rows_[k];
    for (std::size_t i = 0; i < e.row.text.size(); ++i)
      e.row.text[i] = kept_text(e.text_at[i], e.text_size[i]);
    if (e.row.bad_field >= 0)
      e.row.bad_text = e.row.text[static_cast<std::size_t>(e.row.bad_field)];
  }
  if (const std::size_t need = records_room_; records_capacity_ < need) {
    // Grown to the largest batch, so that a short input allocates little, and by half as much
    // again: the room a batch needs varies with its texts, and a buffer made anew for each
    // slightly larger batch leaves the freed ones' pages resident.
    records_capacity_ = need + need / 2;
    records_ = std::make_unique_for_overwrite<char[]>(records_capacity_);
  }
  char* at = records_.get();
  const std::size_t split = size_ >= kSplitFrom ? size_ / 2 : size_;
  for (std::size_t k = 0; k < size_; ++k) {
    if (k == split) split_ = {static_cast<std::size_t>(at - records_.get()), messages_.size()};
    if (nuisance) {
      const NuisanceEntry& e = nuisance_rows_[k];
      at = write_record(style, e.line, e.row, e.limits, at, field_);
      if (e.row.row.fault != Fault::none) messages_ += row_message(file_, e.line, e.row, max_line);
      continue;
    }
    const Entry& e = rows_[k];
    at = write_record(style, e.line, e.row, e.limits, at, field_);
    if (e.row.fault != Fault::none) messages_ += row_message(file_, e.line, e.row, max_line);
  }
  records_size_ = static_cast<std::size_t>(at - records_.get());
  if (split == size_) split_ = {records_size_, messages_.size()};
}

}  // namespace uplimit::table
