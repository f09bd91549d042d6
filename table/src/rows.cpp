#include "rows.hpp"

#include <algorithm>
#include <cstdint>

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

// The fields a row of the mode holds, and the status of a row that holds other than that.
std::size_t fields_of(Mode mode) {
  return mode == Mode::expected || mode == Mode::gauss_expected ? 2 : 3;
}

int shape_status(Mode mode) {
  switch (mode) {
    case Mode::counts: return kNotThreeCountNumbers;
    case Mode::expected:
    case Mode::gauss_expected: return kNotTwoNumbers;
    case Mode::gauss: break;
  }
  return kNotThreeNumbers;
}

// N of a row of counts: a number as in any other column (a text that is none keeps the
// reader's status, F), and then a count by its exact value (the library's reading). Returns the
// status, 0 when n was read.
int read_count(std::string_view text, std::int64_t& n, NotCount& why) {
  int reason = 0;
  const int status = uplimit_read_count(text.data(), text.size(), &n, &reason);
  if (status == UPLIMIT_OK || status > 0) return status;
  why = reason == UPLIMIT_COUNT_NEGATIVE   ? NotCount::negative
        : reason == UPLIMIT_COUNT_FRACTION ? NotCount::fraction
                                           : NotCount::too_large;
  return kNotACount;
}

}  // namespace

Row read_row(std::string_view line, bool header_allowed, Mode mode, bool doubles) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t first = 0;
  std::size_t last = line.size();
  while (first < last && is_blank(line[first])) ++first;
  while (last > first && is_blank(line[last - 1])) --last;
  Row row;
  row.mode = mode;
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

  const std::size_t n = fields_of(mode);
  if (row.fields != n || row.empty_fields != 0) {
    row.fault = Fault::shape;
    row.status = shape_status(mode);
    return row;
  }
  const std::span<const std::string_view> names = column_names(mode);
  bool is_header = header_allowed;
  for (std::size_t i = 0; i < n; ++i)
    is_header = is_header && equals_ignoring_case(field[i], names[i]);
  if (is_header) {
    row.kind = LineKind::header;
    return row;
  }
  row.text = field;
  NotCount why = NotCount::none;
  for (std::size_t i = 0; i < n; ++i) {
    int status = UPLIMIT_OK;
    if (mode == Mode::counts && i == 1) {
      status = read_count(field[i], row.count, why);
    } else if (mode == Mode::gauss && !doubles) {
      status = uplimit_read_real(field[i].data(), field[i].size(), &row.value[i]);
    } else {
      // The text's own double (0.9, not a Real), which the double-precision limits take; the
      // Real the console would store is that double rounded to single, ties to even (the
      // reader refuses the texts beyond the Real range, F6104, as the console does).
      status = uplimit_read_double(field[i].data(), field[i].size(), &row.typed[i]);
      if (status == UPLIMIT_OK && mode == Mode::gauss)
        row.value[i] = static_cast<float>(row.typed[i]);
    }
    row.have[i] = status == UPLIMIT_OK;
    if (status != UPLIMIT_OK && row.fault == Fault::none) {
      row.fault = status == kNotACount ? Fault::count : Fault::read;
      if (row.fault == Fault::count) row.not_count = why;
      row.status = status;
      row.bad_field = static_cast<int>(i);
      row.bad_text = field[i];
    }
  }
  return row;
}

Row too_long_row(Mode mode) {
  Row row;
  row.kind = LineKind::row;
  row.mode = mode;
  row.fault = Fault::shape;
  row.status = shape_status(mode);
  row.too_long = true;
  return row;
}

Limits compute_row(Row& row, bool with_unified, bool with_accurate) {
  if (row.kind != LineKind::row || row.fault != Fault::none) return {};
  if (row.mode != Mode::gauss) return count_limits(row, false);
  uplimit_result r{};
  const int status = uplimit_compute(row.value[0], row.value[1], row.value[2], &r);
  return limits_of(row, status, r, with_unified, with_accurate);
}

Limits limits_of(Row& row, int status, const uplimit_result& r, bool with_unified,
                 bool with_accurate) {
  Limits limits;
  if (row.kind != LineKind::row || row.fault != Fault::none) return limits;
  if (status != UPLIMIT_OK) {
    // The console's limits are missing; the double-precision ones below do not go through its
    // arithmetic and are still computed. The row keeps the console's status.
    row.fault = Fault::compute;
    row.status = status;
  } else {
    limits.simple = r.simple;
    limits.recommended = r.recommended;
    limits.p_neg = r.p_neg;
  }
  const bool keep_status = row.fault != Fault::none;
  const std::array<double, 3>& typed = row.typed;
  if (with_accurate) {
    // Each method through its array form of one element, which says by which rule it refuses.
    double upper = 0.0;
    int status = UPLIMIT_OK;
    int rule = 0;
    uplimit_gauss_bayes_array(1, typed.data(), typed.data() + 1, typed.data() + 2, &upper, &status,
                              &rule, 1, nullptr);
    if (status == UPLIMIT_OK) {
      limits.accurate = upper;
    } else if (!keep_status) {
      row.fault = Fault::accurate;
      row.status = kNoAccurateLimit;
      row.rule = rule;
    }
  }
  if (with_unified) {
    int status = UPLIMIT_OK;
    int rule = 0;
    uplimit_unified_interval_array(1, typed.data(), typed.data() + 1, typed.data() + 2,
                                   &limits.lower, &limits.upper, &status, &rule, 1, nullptr);
    limits.unified = status == UPLIMIT_OK;
    if (!limits.unified && !keep_status) {
      // Asked for and missing: a bad row, lest an empty interval pass for a good one. Of two
      // missing limits the interval, the older column, names the row's status.
      row.fault = Fault::unified;
      row.status = kNoUnifiedInterval;
      row.rule = rule;
    }
  }
  return limits;
}

Limits count_limits(Row& row, bool raw, int method) {
  Limits limits;
  if (row.kind != LineKind::row || row.fault != Fault::none) return limits;
  const double cl = row.typed[0];
  // Each method through its array form of one element, which says by which rule it refuses;
  // the first refusal names the row's.
  int refused = UPLIMIT_OK;
  int refused_by = 0;
  int status = UPLIMIT_OK;
  int rule = 0;
  auto keep = [&] {
    if (refused == UPLIMIT_OK) {
      refused = status;
      refused_by = rule;
    }
    return status == UPLIMIT_OK;
  };
  if (row.mode == Mode::expected || row.mode == Mode::gauss_expected) {
    uplimit_expected e{};
    const double* spread = &row.typed[1];  // b, or sigma
    if (row.mode == Mode::expected)
      uplimit_poisson_expected_array(1, method, &cl, spread, &e, &status, &rule, 1, nullptr);
    else
      uplimit_gauss_expected_array(1, method, &cl, spread, &e, &status, &rule, 1, nullptr);
    if (keep()) limits.expected = e;
  } else {
    std::size_t column = 0;
    for (const CountMethod& m : kCountMethods) {
      double out[kCountLimits];
      m.call(cl, row.count, row.typed[2], raw, out, &status, &rule);
      if (keep()) std::copy_n(out, m.outputs, limits.counts.begin() + column);
      column += m.outputs;
    }
  }
  if (refused != UPLIMIT_OK) {
    row.fault = Fault::limit;
    row.status = kNoLimit;
    row.rule = refused_by;
  }
  return limits;
}

}  // namespace uplimit::table
