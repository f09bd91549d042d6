#include "rows.hpp"

#include <uplimit/uplimit.h>

namespace uplimit::table {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

Row read_row(std::string_view line, bool header_allowed) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t first = 0;
  std::size_t last = line.size();
  while (first < last && is_blank(line[first])) ++first;
  while (last > first && is_blank(line[last - 1])) --last;
  Row row;
  if (first == last || line[first] == '#') return row;
  row.kind = LineKind::row;

  // Fields and separators alternate; a field is empty where a comma follows a comma, starts
  // the row or ends it. Only the first three are kept, the rest counted.
  std::array<std::string_view, 3> field;
  std::size_t pos = first;
  for (;;) {
    const std::size_t start = pos;
    while (pos < last && !is_blank(line[pos]) && line[pos] != ',') ++pos;
    if (row.fields < field.size()) field[row.fields] = line.substr(start, pos - start);
    ++row.fields;
    if (pos == start) ++row.empty_fields;
    if (pos == last) break;
    while (is_blank(line[pos])) ++pos;  // the line ends in neither a blank nor a tab
    if (line[pos] == ',') {
      ++pos;
      while (pos < last && is_blank(line[pos])) ++pos;
      if (pos == last) {  // a comma at the end leaves an empty last field
        ++row.fields;
        ++row.empty_fields;
        break;
      }
    }
  }

  if (row.fields != 3 || row.empty_fields != 0) {
    row.fault = Fault::shape;
    row.status = kNotThreeNumbers;
    return row;
  }
  if (header_allowed && equals_ignoring_case(field[0], kColumnNames[0]) &&
      equals_ignoring_case(field[1], kColumnNames[1]) &&
      equals_ignoring_case(field[2], kColumnNames[2])) {
    row.kind = LineKind::header;
    return row;
  }
  row.text = field;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const int status = uplimit_read_real(field[i].data(), field[i].size(), &row.value[i]);
    row.have[i] = status == UPLIMIT_OK;
    if (status != UPLIMIT_OK && row.fault == Fault::none) {
      row.fault = Fault::read;
      row.status = status;
      row.bad_field = static_cast<int>(i);
      row.bad_text = field[i];
    }
  }
  return row;
}

Row too_long_row() {
  Row row;
  row.kind = LineKind::row;
  row.fault = Fault::shape;
  row.status = kNotThreeNumbers;
  row.too_long = true;
  return row;
}

void read_typed(Row& row) {
  for (std::size_t i = 0; i < row.typed.size(); ++i)
    static_cast<void>(uplimit_read_double(row.text[i].data(), row.text[i].size(), &row.typed[i]));
  row.typed_read = true;
}

Limits compute_row(Row& row, bool with_unified) {
  if (row.kind != LineKind::row || row.fault != Fault::none) return {};
  uplimit_result r{};
  const int status = uplimit_compute(row.value[0], row.value[1], row.value[2], &r);
  return limits_of(row, status, r, with_unified);
}

Limits limits_of(Row& row, int status, const uplimit_result& r, bool with_unified) {
  Limits limits;
  if (row.kind != LineKind::row || row.fault != Fault::none) return limits;
  if (status != UPLIMIT_OK) {
    row.fault = Fault::compute;
    row.status = status;
    return limits;
  }
  limits.simple = r.simple;
  limits.recommended = r.recommended;
  limits.p_neg = r.p_neg;
  if (with_unified) {
    // The doubles of the typed texts, as the page and a program calling the library with the
    // same texts have them: 0.90000001 is not the Real 0.9 here. Each text read as a Real,
    // so each reads as a double.
    if (!row.typed_read) read_typed(row);
    const std::array<double, 3>& typed = row.typed;
    limits.unified = uplimit_unified_interval(typed[0], typed[1], typed[2], &limits.lower,
                                              &limits.upper) == UPLIMIT_OK;
    if (!limits.unified) {
      // Asked for and missing: a bad row, lest an empty interval pass for a good one.
      row.fault = Fault::unified;
      row.status = kNoUnifiedInterval;
    }
  }
  return limits;
}

}  // namespace uplimit::table
