#include "batch.hpp"

#include <algorithm>
#include <cstring>

#include "diagnostics.hpp"

namespace uplimit::table {

Batch::Batch() {
  rows_.reserve(kCapacity);
  cl_.resize(kCapacity);
  x0_.resize(kCapacity);
  sigma_.resize(kCapacity);
  results_.resize(kCapacity);
  status_.resize(kCapacity);
}

void Batch::add(const Row& row, std::uint64_t line) {
  Entry& e = rows_.emplace_back();
  e.row = row;
  e.line = line;
  if (row.fault == Fault::read) {
    const std::size_t n = std::min(row.bad_text.size(), kShownText);
    std::memcpy(e.text.data(), row.bad_text.data(), n);
    e.row.bad_text = std::string_view(e.text.data(), n);
  }
}

void Batch::compute(bool with_unified) {
  std::size_t n = 0;
  for (const Entry& e : rows_) {
    if (e.row.fault != Fault::none) continue;
    cl_[n] = e.row.value[0];
    x0_[n] = e.row.value[1];
    sigma_[n] = e.row.value[2];
    ++n;
  }
  uplimit_compute_n(n, cl_.data(), x0_.data(), sigma_.data(), results_.data(), status_.data());
  std::size_t i = 0;
  for (Entry& e : rows_) {
    if (e.row.fault != Fault::none) continue;
    e.limits = limits_of(e.row, status_[i], results_[i], with_unified);
    ++i;
  }
}

void Batch::format(const Style& style, std::size_t max_line) {
  messages_.clear();
  if (const std::size_t need = rows_.size() * (kMaxRecord + field_.size());
      records_capacity_ < need) {
    // Grown to the largest batch, so that a short input allocates little.
    records_capacity_ = need;
    records_ = std::make_unique_for_overwrite<char[]>(need);
  }
  char* at = records_.get();
  for (const Entry& e : rows_) {
    at = write_record(style, e.line, e.row, e.limits, at, &cache_, field_);
    if (e.row.fault != Fault::none) messages_ += row_message(file_, e.line, e.row, max_line);
  }
  records_size_ = static_cast<std::size_t>(at - records_.get());
}

}  // namespace uplimit::table
