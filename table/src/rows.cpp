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
    case Mode::nuisance: return kNotAsManyFields;
    case Mode::gauss: break;
  }
  return kNotThreeNumbers;
}

// The line without a carriage return before its line end.
std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The line without the blanks and tabs around it.
std::string_view trimmed(std::string_view line) {
  std::size_t first = 0;
  std::size_t last = line.size();
  while (first < last && is_blank(line[first])) ++first;
  while (last > first && is_blank(line[last - 1])) --last;
  return line.substr(first, last - first);
}

struct Fields {
  std::size_t count = 0;
  std::size_t empty = 0;
};

// The fields of a line that is not skipped, the first field.size() of them kept, all counted.
// Fields and separators alternate: a run of blanks and tabs or one comma with blanks and tabs
// around it, so that a field is empty where a comma follows a comma, starts the line or ends
// it; or, with tabs, each tab, the blanks around a field not part of it.
Fields split(std::string_view line, bool tabs, std::span<std::string_view> field) {
  Fields found;
  auto keep = [&](std::string_view text) {
    if (found.count < field.size()) field[found.count] = text;
    ++found.count;
    if (text.empty()) ++found.empty;
  };
  if (tabs) {
    for (std::size_t pos = 0;;) {
      const std::size_t end = std::min(line.find('\t', pos), line.size());
      std::string_view text = line.substr(pos, end - pos);
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      keep(text);
      if (end == line.size()) return found;
      pos = end + 1;
    }
  }
  line = trimmed(line);
  const std::size_t last = line.size();
  for (std::size_t pos = 0;;) {
    const std::size_t start = pos;
    while (pos < last && !is_blank(line[pos]) && line[pos] != ',') ++pos;
    keep(line.substr(start, pos - start));
    if (pos == last) return found;
    while (is_blank(line[pos])) ++pos;  // the line ends in neither a blank nor a tab
    if (line[pos] == ',') {
      ++pos;
      while (pos < last && is_blank(line[pos])) ++pos;
      if (pos == last) {  // a comma at the end leaves an empty last field
        keep({});
        return found;
      }
    }
  }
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

bool is_skipped(std::string_view line) {
  const std::string_view text = trimmed(without_cr(line));
  return text.empty() || text.front() == '#';
}

Row read_row(std::string_view line, bool header_allowed, Mode mode, bool doubles) {
  Row row;
  row.mode = mode;
  if (is_skipped(line)) return row;
  row.kind = LineKind::row;

  // Only the first three fields are kept, the rest counted.
  std::array<std::string_view, 3> field;
  const Fields found = split(without_cr(line), false, field);
  row.fields = found.count;
  row.empty_fields = found.empty;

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

namespace {

bool is_number(std::string_view text) {
  double x = 0.0;
  return uplimit_read_double(text.data(), text.size(), &x) == UPLIMIT_OK;
}

}  // namespace

HeaderReading read_header(std::string_view line) {
  HeaderReading reading;
  line = without_cr(line);
  const std::string_view names = trimmed(line);
  Header& header = reading.header;
  header.tabs = names.find('\t') != std::string_view::npos &&
                names.find_first_of(" ,") == std::string_view::npos;
  // One field more than there are inputs: among so many, one is unknown or repeated, and the
  // loop below ends there, before it would name an input for the field beyond the header's room.
  std::array<std::string_view, kNuisanceColumns + 1> field;
  const Fields found = split(line, header.tabs, field);
  header.size = std::min(found.count, field.size());
  auto fault = [&](HeaderFault kind, std::size_t at) {
    reading.fault = kind;
    reading.field = at;
    reading.text = at < header.size ? field[at] : std::string_view();
    return reading;
  };
  if (is_number(field[0])) return fault(HeaderFault::no_header, 0);
  std::uint32_t named = 0;
  for (std::size_t i = 0; i < header.size; ++i) {
    if (field[i].empty()) return fault(HeaderFault::unnamed, i);
    std::size_t k = 0;
    while (k < kNuisanceColumns && !equals_ignoring_case(field[i], kNuisanceInputs[k].name)) ++k;
    if (k == kNuisanceColumns) return fault(HeaderFault::unknown, i);
    if ((named & (1U << k)) != 0) return fault(HeaderFault::repeated, i);
    named |= 1U << k;
    header.input[i] = static_cast<std::uint8_t>(k);
  }
  for (std::size_t k = 0; k < kNuisanceColumns; ++k) {
    if (kNuisanceInputs[k].required && (named & (1U << k)) == 0) {
      reading.fault = HeaderFault::missing;
      reading.field = k;
      return reading;
    }
  }
  return reading;
}

NuisanceRow read_nuisance_row(std::string_view line, const Header& header) {
  NuisanceRow r;
  Row& row = r.row;
  row.mode = Mode::nuisance;
  r.columns = header.size;
  if (is_skipped(line)) return r;
  row.kind = LineKind::row;
  std::array<std::string_view, kNuisanceColumns> field;
  const Fields found = split(without_cr(line), header.tabs, field);
  row.fields = found.count;
  row.empty_fields = found.empty;
  if (found.count != header.size) {
    row.fault = Fault::shape;
    row.status = kNotAsManyFields;
    return r;
  }
  // Every field a default first: those of the columns the header does not name stay.
  for (const NuisanceInput& input : kNuisanceInputs) {
    if (input.real != nullptr) r.counts.*input.real = input.empty;
  }
  for (std::size_t i = 0; i < header.size; ++i) {
    r.text[header.input[i]] = field[i];
    if (!field[i].empty()) r.filled |= 1U << header.input[i];
  }
  auto fail = [&](Fault fault, int status, std::size_t k) {
    if (row.fault != Fault::none) return;
    row.fault = fault;
    row.status = status;
    row.bad_field = static_cast<int>(k);
    row.bad_text = r.text[k];
  };
  for (std::size_t i = 0; i < header.size; ++i) {
    const std::size_t k = header.input[i];
    const NuisanceInput& input = kNuisanceInputs[k];
    const std::string_view text = field[i];
    if (text.empty()) {
      if (input.required) fail(Fault::empty, kEmptyCell, k);
      continue;
    }
    if (input.count != nullptr) {
      NotCount why = NotCount::none;
      const int status = read_count(text, r.counts.*input.count, why);
      if (status != UPLIMIT_OK && row.fault == Fault::none) {
        row.not_count = why;
        fail(status == kNotACount ? Fault::count : Fault::read, status, k);
      }
      continue;
    }
    double& value = input.real != nullptr ? r.counts.*input.real : r.numbers[k];
    const int status = uplimit_read_double(text.data(), text.size(), &value);
    if (status != UPLIMIT_OK) fail(Fault::read, status, k);
  }
  return r;
}

NuisanceRow too_long_nuisance_row(const Header& header) {
  NuisanceRow r;
  r.row = too_long_row(Mode::nuisance);
  r.columns = header.size;
  return r;
}

std::array<double, kNuisanceLimits> nuisance_limits(NuisanceRow& r, const NuisanceFlags& flags) {
  std::array<double, kNuisanceLimits> limits = filled_with<kNuisanceLimits>(Limits::kNone);
  Row& row = r.row;
  if (row.kind != LineKind::row || row.fault != Fault::none) return limits;
  auto refuse = [&](int rule) {
    row.fault = Fault::limit;
    row.status = kNoLimit;
    row.rule = rule;
  };
  for (const NuisanceForm& form : kNuisanceForms) {
    const std::uint32_t given = r.filled & form.given;
    if (given != 0 && given != form.given) {
      // Half of a form: the library would take the other half as 0, or the form's fields as
      // those of another form; the row says what it lacks in the words of the form's rule.
      refuse(form.rule);
      return limits;
    }
    r.counts.*form.field = given != 0 ? form.when : form.otherwise;
  }
  // Each method through its array form of one element, which says by which rule it refuses;
  // the first refusal names the row's.
  bool refused = false;
  int refused_by = 0;
  std::size_t column = 0;
  for (const NuisanceMethod& m : kNuisanceMethods) {
    double out[kNuisanceLimits];
    int status = UPLIMIT_OK;
    int rule = 0;
    m.call(r.numbers.data(), r.counts, flags, out, &status, &rule);
    if (status == UPLIMIT_OK) {
      std::copy_n(out, m.outputs, limits.begin() + static_cast<std::ptrdiff_t>(column));
    } else if (!refused) {
      refused = true;
      refused_by = rule;
    }
    column += m.outputs;
  }
  if (refused) refuse(refused_by);
  return limits;
}

}  // namespace uplimit::table
