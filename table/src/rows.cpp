#include "rows.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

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
std::size_t fields_of(Mode mode) { return mode == Mode::expected ? 2 : 3; }

int shape_status(Mode mode) {
  switch (mode) {
    case Mode::counts: return kNotThreeCountNumbers;
    case Mode::expected: return kNotTwoNumbers;
    case Mode::gauss: break;
  }
  return kNotThreeNumbers;
}

// A count is written as digits alone. The number reader would take 2.5, 1e3, +3 and -1 as
// numbers, and 1e19 as one beyond any count, so it only decides what the other texts are:
// one that is no number at all keeps the reader's status (F), as in any other column.
// Returns the status, 0 when n was read.
int read_count(std::string_view text, std::int64_t& n, Fault& fault) {
  const bool digits =
      !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  if (digits) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error == std::errc{} && end == text.data() + text.size()) return UPLIMIT_OK;
    fault = Fault::count;  // beyond 64 bits
    return kNotACount;
  }
  float real = 0.0F;
  const int status = uplimit_read_real(text.data(), text.size(), &real);
  fault = status == UPLIMIT_OK ? Fault::count : Fault::read;
  return status == UPLIMIT_OK ? kNotACount : status;
}

}  // namespace

Row read_row(std::string_view line, bool header_allowed, Mode mode) {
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
  for (std::size_t i = 0; i < n; ++i) {
    Fault fault = Fault::read;
    int status = UPLIMIT_OK;
    if (mode == Mode::gauss) {
      status = uplimit_read_real(field[i].data(), field[i].size(), &row.value[i]);
    } else if (mode == Mode::counts && i == 1) {
      status = read_count(field[i], row.count, fault);
    } else {
      // The typed text's own double, as the library's limits take it (0.9, not a Real).
      status = uplimit_read_double(field[i].data(), field[i].size(), &row.typed[i]);
    }
    row.have[i] = status == UPLIMIT_OK;
    if (status != UPLIMIT_OK && row.fault == Fault::none) {
      row.fault = fault;
      row.status = status;
      row.bad_field = static_cast<int>(i);
      row.bad_text = field[i];
    }
  }
  row.typed_read = mode != Mode::gauss;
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

void read_typed(Row& row) {
  for (std::size_t i = 0; i < row.typed.size(); ++i)
    static_cast<void>(uplimit_read_double(row.text[i].data(), row.text[i].size(), &row.typed[i]));
  row.typed_read = true;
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
    row.fault = Fault::compute;
    row.status = status;
    return limits;
  }
  limits.simple = r.simple;
  limits.recommended = r.recommended;
  limits.p_neg = r.p_neg;
  // The doubles of the typed texts, as the page and a program calling the library with the
  // same texts have them: 0.90000001 is not the Real 0.9 here. Each text read as a Real, so
  // each reads as a double.
  if ((with_unified || with_accurate) && !row.typed_read) read_typed(row);
  const std::array<double, 3>& typed = row.typed;
  if (with_accurate) {
    double upper = 0.0;
    if (uplimit_gauss_bayes(typed[0], typed[1], typed[2], &upper) == UPLIMIT_OK) {
      limits.accurate = upper;
    } else {
      row.fault = Fault::accurate;
      row.status = kNoAccurateLimit;
    }
  }
  if (with_unified) {
    limits.unified = uplimit_unified_interval(typed[0], typed[1], typed[2], &limits.lower,
                                              &limits.upper) == UPLIMIT_OK;
    if (!limits.unified) {
      // Asked for and missing: a bad row, lest an empty interval pass for a good one. Of two
      // missing limits the interval, the older column, names the row's status.
      row.fault = Fault::unified;
      row.status = kNoUnifiedInterval;
    }
  }
  return limits;
}

Limits count_limits(Row& row, bool raw) {
  Limits limits;
  if (row.kind != LineKind::row || row.fault != Fault::none) return limits;
  const double cl = row.typed[0];
  int refused = UPLIMIT_OK;
  auto keep = [&](int status) {
    if (refused == UPLIMIT_OK) refused = status;
    return status == UPLIMIT_OK;
  };
  if (row.mode == Mode::expected) {
    const double b = row.typed[1];
    uplimit_expected e{};
    if (keep(uplimit_poisson_expected(raw ? UPLIMIT_UNIFIED_RAW : UPLIMIT_UNIFIED, cl, b, &e)))
      limits.expected = e;
  } else {
    const std::int64_t n = row.count;
    const double b = row.typed[2];
    double upper = 0.0;
    if (keep(uplimit_poisson_classical(cl, n, b, &upper))) limits.classical = upper;
    if (keep(uplimit_poisson_bayes(cl, n, b, &upper))) limits.bayes = upper;
    limits.unified = keep(uplimit_poisson_unified(
        cl, n, b, raw ? UPLIMIT_FC_RAW : UPLIMIT_FC_TABLES, &limits.lower, &limits.upper));
  }
  if (refused != UPLIMIT_OK) {
    row.fault = Fault::limit;
    row.status = kNoLimit;
    row.refused = refused;
  }
  return limits;
}

}  // namespace uplimit::table
