#include "record.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include <uplimit/uplimit.h>
#include <uplimit/uplimit.hpp>

namespace uplimit::table {
namespace {

// Every style's columns: the file column, then a mode's own. A Gaussian row's added columns
// follow its status, as they are added by options; a count's status ends its record.
constexpr std::string_view kGauss[] = {
    "file",          "line",        "cl",    "x0",     "sigma",
    "simple",        "recommended", "p_neg", "status", "unified_lower",
    "unified_upper", "gauss_bayes"};
constexpr std::size_t kGaussPlain = 9;  // up to status
constexpr std::string_view kGaussAccurate[] = {
    "file", "line", "cl", "x0", "sigma", "simple", "recommended", "p_neg", "status", "gauss_bayes"};
// The first column of a style's records: the file column, or the line.
std::size_t first_column(const Style& style) { return style.file ? 0 : 1; }

char fault_letter(const Row& row) {
  switch (row.fault) {
    case Fault::compute: return 'M';
    case Fault::read: return 'F';
    case Fault::shape:
    case Fault::unified:
    case Fault::accurate:
    case Fault::count:
    case Fault::limit:
    case Fault::empty: return 'T';
    case Fault::none: break;
  }
  return '?';
}

// The words of the row's status, as every front end has them (uplimit_message).
std::string words(const Row& row) {
  const char* text = uplimit_message(fault_letter(row), row.status);
  return text != nullptr ? text : "unknown status";
}

// A double as the table writes it: the library's shortest text that reads back as x.
std::string shortest(double x) {
  char text[32];
  uplimit_format_double(x, 0, text);
  return text;
}

// Why the library gives no limit for a row's values: the status, its rule's words, and the
// values it was given.
std::string refusal(const Row& row, const std::string& values) {
  const char* rule = uplimit_message(UPLIMIT_KIND_RULE, row.rule);
  return status_code(row) + ": " + words(row) + ": " + (rule != nullptr ? rule : "refused") + " (" +
         values + ")";
}

// The values of a row of numbers as the library was given them: the doubles the texts were
// read as, shortest.
std::string values(const Row& row) {
  std::string values = "cl = " + shortest(row.typed[0]);
  switch (row.mode) {
    case Mode::gauss:
      values += ", x0 = " + shortest(row.typed[1]) + ", sigma = " + shortest(row.typed[2]);
      break;
    case Mode::gauss_expected: values += ", sigma = " + shortest(row.typed[1]); break;
    case Mode::counts:
      values += ", n = " + std::to_string(row.count) + ", b = " + shortest(row.typed[2]);
      break;
    case Mode::expected: values += ", b = " + shortest(row.typed[1]); break;
    case Mode::nuisance: break;  // (its values are those of its cells)
  }
  return values;
}

// The values of the cells a row of --nuisance fills, in the order of the inputs.
std::string values(const NuisanceRow& r) {
  std::string values;
  for (std::size_t k = 0; k < kNuisanceColumns; ++k) {
    if ((r.filled & (1U << k)) == 0) continue;
    const NuisanceInput& input = kNuisanceInputs[k];
    values += (values.empty() ? "" : ", ") + std::string(input.name) + " = ";
    if (input.count != nullptr) {
      values += std::to_string(r.counts.*input.count);
    } else {
      values += shortest(input.real != nullptr ? r.counts.*input.real : r.numbers[k]);
    }
  }
  return values;
}

// Why a number is not a count, in the library's words, after the status's own.
std::string not_count_words(const Row& row) {
  int reason = 0;
  switch (row.not_count) {
    case NotCount::negative: reason = UPLIMIT_COUNT_NEGATIVE; break;
    case NotCount::fraction: reason = UPLIMIT_COUNT_FRACTION; break;
    case NotCount::too_large: reason = UPLIMIT_COUNT_TOO_LARGE; break;
    case NotCount::none: break;
  }
  const char* words = uplimit_message(UPLIMIT_KIND_COUNT, reason);
  return words != nullptr ? words : "a whole number from 0 to 9223372036854775807";
}

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The length of the well-formed UTF-8 sequence at the start of s, or 0 and in bad the number
// of bytes that stand for one U+FFFD: the longest start of a sequence that could still have
// been well formed, at least one byte.
std::size_t utf8_sequence(std::string_view s, std::size_t& bad) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  unsigned char low = 0x80;   // the range of the second byte, narrower after some leads:
  unsigned char high = 0xBF;  // no overlong forms, no surrogates, nothing beyond U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = k < s.size() ? static_cast<unsigned char>(s[k]) : 0;
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
      bad = k;
      return 0;
    }
  }
  return length;
}

// text as a JSON string at out: quotes and backslashes escaped, control bytes as escapes, and
// each byte that is not part of well-formed UTF-8 as U+FFFD (JSON text cannot hold it). At
// most 6 bytes a byte of text, and the quotes.
char* put_json_string(char* out, std::string_view text) {
  *out++ = '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t bad = 0;
      const std::size_t n = utf8_sequence(text.substr(i), bad);
      out = put(out, n > 0 ? text.substr(i, n) : "\xEF\xBF\xBD");
      i += n > 0 ? n : bad;
      continue;
    }
    ++i;
    if (c == '"' || c == '\\') {
      *out++ = '\\';
      *out++ = static_cast<char>(c);
    } else if (c == '\n') {
      out = put(out, "\\n");
    } else if (c == '\r') {
      out = put(out, "\\r");
    } else if (c == '\t') {
      out = put(out, "\\t");
    } else if (c < 0x20) {
      constexpr std::string_view kHex = "0123456789abcdef";
      out = put(out, "\\u00");
      *out++ = kHex[c >> 4U];
      *out++ = kHex[c & 0xfU];
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  *out++ = '"';
  return out;
}

// text as a CSV or TSV field at out: as it is, or in double quotes (doubled inside) where it
// holds the separator, a quote or a line end. At most twice its bytes and the quotes.
char* put_field(char* out, std::string_view text, char separator) {
  const char special[] = {separator, '"', '\n', '\r'};
  if (text.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos)
    return put(out, text);
  *out++ = '"';
  for (const char c : text) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

// Writes records of one style: the separators and what an absent value looks like.
class RecordWriter {
 public:
  RecordWriter(const Style& style, char* out)
      : style_(style),
        keys_(columns(style)),
        out_(out),
        first_(first_column(style)),
        column_(first_) {
    if (style_.format == Format::json) *out_++ = '{';
  }

  // A field already in the record's format.
  void text(std::string_view field) {
    key();
    out_ = put(out_, field);
  }

  // An input column: its text as typed, or nothing where the row has none.
  void echo(std::string_view typed) {
    if (typed.empty() || typed.size() > kLongestNumber) {
      absent();
      return;
    }
    key();
    if (style_.format == Format::json) {
      out_ = is_json_number(typed) ? put(out_, typed) : put_json_string(out_, typed);
    } else {
      out_ = put_field(out_, typed, style_.format == Format::csv ? ',' : '\t');
    }
  }
  void real(float x) {
    key();
    value(x);
  }
  void value(float x) {
    if (style_.digits == Digits::exact) {
      out_ = std::to_chars(out_, out_ + 32, x).ptr;
    } else {
      char field[16];
      uplimit_format_field(x, field);
      const char* p = field;
      while (*p == ' ') ++p;
      out_ = put(out_, p);
    }
  }
  void real_or_absent(bool present, float x) {
    if (present) {
      real(x);
    } else {
      absent();
    }
  }
  void number(double x) {
    key();
    char text[32];
    uplimit_format_double(x, 0, text);
    // An infinity, which JSON has no number for, is a string there, as an echoed text that is
    // no JSON number is.
    out_ = style_.format == Format::json && std::isinf(x) ? put_json_string(out_, text)
                                                          : put(out_, text);
  }
  // A limit of the library, absent where it gave none (Limits::kNone).
  void limit(double x) {
    if (std::isnan(x)) {
      absent();
    } else {
      number(x);
    }
  }
  void count(std::uint64_t n) {
    key();
    out_ = std::to_chars(out_, out_ + 24, n).ptr;
  }
  void code(const Row& row) {
    key();
    if (style_.format == Format::json) *out_++ = '"';
    *out_++ = fault_letter(row);
    out_ = std::to_chars(out_, out_ + 12, row.status).ptr;
    if (style_.format == Format::json) *out_++ = '"';
  }
  void absent() {
    key();
    if (style_.format == Format::json) out_ = put(out_, "null");
  }
  char* end() {
    if (style_.format == Format::json) *out_++ = '}';
    *out_++ = '\n';
    return out_;
  }

 private:
  // The separator before a value, and in JSON its key.
  void key() {
    if (style_.format == Format::json) {
      if (column_ > first_) *out_++ = ',';
      *out_++ = '"';
      out_ = put(out_, keys_[column_]);
      out_ = put(out_, "\":");
    } else if (column_ > first_) {
      *out_++ = style_.format == Format::csv ? ',' : '\t';
    }
    ++column_;
  }

  const Style& style_;
  std::span<const std::string_view> keys_;
  char* out_;
  std::size_t first_;
  std::size_t column_;
};

}  // namespace

std::span<const std::string_view> columns(const Style& style) {
  switch (style.mode) {
    case Mode::counts: return kCounts;
    case Mode::expected: return kExpected;
    case Mode::gauss_expected: return kGaussExpected;
    case Mode::nuisance:
      return std::span<const std::string_view>(style.nuisance.keys).first(style.nuisance.size);
    case Mode::gauss: break;
  }
  if (style.accurate) {
    return style.unified ? std::span<const std::string_view>(kGauss) : kGaussAccurate;
  }
  return std::span<const std::string_view>(kGauss).first(style.unified ? kGaussPlain + 2
                                                                       : kGaussPlain);
}

NuisanceColumns nuisance_columns(const Header& header) {
  NuisanceColumns c;
  c.keys[c.size++] = "file";
  c.keys[c.size++] = "line";
  for (std::size_t i = 0; i < header.size; ++i) {
    c.input[c.inputs++] = header.input[i];
    c.keys[c.size++] = kNuisanceInputs[header.input[i]].name;
  }
  for (const std::string_view output : kNuisanceOutputs) c.keys[c.size++] = output;
  c.keys[c.size++] = "status";
  return c;
}

std::string header(const Style& style) {
  if (style.format == Format::json) return {};
  std::string h;
  const std::span<const std::string_view> keys = columns(style);
  for (std::size_t i = first_column(style); i < keys.size(); ++i) {
    if (i > first_column(style)) h += style.format == Format::csv ? ',' : '\t';
    h += keys[i];
  }
  return h + '\n';
}

std::string file_field(const Style& style, std::string_view name) {
  std::string field(6 * name.size() + 2, '\0');
  char* const end = style.format == Format::json
                        ? put_json_string(field.data(), name)
                        : put_field(field.data(), name, style.format == Format::csv ? ',' : '\t');
  field.resize(static_cast<std::size_t>(end - field.data()));
  return field;
}

bool is_json_number(std::string_view text) {
  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  std::size_t p = 0;
  auto digits = [&] {
    const std::size_t from = p;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    return p - from;
  };
  if (p < text.size() && text[p] == '-') ++p;
  if (p < text.size() && text[p] == '0') {
    ++p;
  } else if (digits() == 0) {
    return false;
  }
  if (p < text.size() && text[p] == '.') {
    ++p;
    if (digits() == 0) return false;
  }
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    if (digits() == 0) return false;
  }
  return p == text.size();
}

std::size_t record_room(const Row& row) {
  std::size_t room = kMaxRecordRest;
  for (const std::string_view text : row.text) room += echo_room(text.size());
  return room;
}

// The keys of a --nuisance record at their longest, each with its quotes, colon and comma: what
// its room holds besides the texts and the numbers.
constexpr std::size_t nuisance_keys_room() {
  std::size_t room = std::string_view("file line status").size() + 3 * 4;
  for (const NuisanceInput& input : kNuisanceInputs) room += input.name.size() + 4;
  for (const std::string_view output : kNuisanceOutputs) room += output.size() + 4;
  return room;
}

std::size_t record_room(const NuisanceRow& row) {
  // The line, the outputs and the status, each at most 24 characters, the braces and line end.
  std::size_t room = nuisance_keys_room() + 24 * (kNuisanceLimits + 2) + 3;
  for (const std::string_view text : row.text) room += echo_room(text.size());
  return room;
}

namespace {

// A row of counts (CL N B) or of expected limits (CL B, CL SIGMA): the texts as typed, every
// limit a double, the status last.
char* write_count_record(const Style& style, std::uint64_t line, const Row& row,
                         const Limits& limits, char* out, std::string_view file) {
  RecordWriter w(style, out);
  if (style.file) w.text(file);
  w.count(line);
  const bool expected = style.mode != Mode::counts;
  for (std::size_t i = 0; i < (expected ? 2U : 3U); ++i) w.echo(row.text[i]);
  // A row whose numbers were read has what the library gave for them.
  const bool computed = row.fault == Fault::none || row.fault == Fault::limit;
  if (expected) {
    const uplimit_expected& e = limits.expected;
    for (const double x : {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2})
      w.limit(computed ? x : Limits::kNone);
  } else {
    for (const double x : limits.counts) w.limit(computed ? x : Limits::kNone);
  }
  if (row.fault == Fault::none) {
    w.absent();
  } else {
    w.code(row);
  }
  return w.end();
}

}  // namespace

char* write_record(const Style& style, std::uint64_t line, const NuisanceRow& row,
                   const std::array<double, kNuisanceLimits>& limits, char* out,
                   std::string_view file) {
  RecordWriter w(style, out);
  if (style.file) w.text(file);
  w.count(line);
  for (std::size_t i = 0; i < style.nuisance.inputs; ++i) w.echo(row.text[style.nuisance.input[i]]);
  // A row whose cells were read has what the library gave for them.
  const bool computed = row.row.fault == Fault::none || row.row.fault == Fault::limit;
  for (const double x : limits) w.limit(computed ? x : Limits::kNone);
  if (row.row.fault == Fault::none) {
    w.absent();
  } else {
    w.code(row.row);
  }
  return w.end();
}

char* write_record(const Style& style, std::uint64_t line, const Row& row, const Limits& limits,
                   char* out, std::string_view file) {
  if (style.mode != Mode::gauss) return write_count_record(style, line, row, limits, out, file);
  RecordWriter w(style, out);
  if (style.file) w.text(file);
  w.count(line);
  for (std::size_t i = 0; i < row.value.size(); ++i) w.echo(row.text[i]);
  const bool good = row.fault == Fault::none;
  // A row without its unified interval or its accurate limit still has the console's limits.
  const bool computed = good || row.fault == Fault::unified || row.fault == Fault::accurate;
  w.real_or_absent(computed, limits.simple);
  w.real_or_absent(computed && !std::isnan(limits.recommended), limits.recommended);
  w.real_or_absent(computed, limits.p_neg);
  if (good) {
    w.absent();
  } else {
    w.code(row);
  }
  // The double-precision limits do not go through the console's arithmetic: a row whose pass
  // faulted has them as well.
  const bool doubles = computed || row.fault == Fault::compute;
  if (style.unified) {
    if (doubles && limits.unified) {
      w.number(limits.lower);
      w.number(limits.upper);
    } else {
      w.absent();
      w.absent();
    }
  }
  if (style.accurate) w.limit(doubles ? limits.accurate : Limits::kNone);
  return w.end();
}

std::string escaped(std::string_view text, char quote) {
  std::string shown;
  shown.reserve(text.size());
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (byte == '\\' || byte == quote) {
      shown += '\\';
      shown += byte;
    } else if (c >= 0x20 && c < 0x7f) {
      shown += byte;
    } else {
      constexpr std::string_view kHex = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[c >> 4U];
      shown += kHex[c & 0xfU];
    }
  }
  return shown;
}

std::string status_code(const Row& row) {
  if (row.fault == Fault::none) return {};
  return fault_letter(row) + std::to_string(row.status);
}

namespace {

// A number that cannot be read, or a count that is not one: what is wrong, and the column and
// its text as it was, quoted and escaped, and cut short.
std::string bad_cell(const Row& row, std::string_view column) {
  constexpr std::size_t kShown = 40;
  const std::string_view bad = row.bad_text;
  const std::string text =
      '"' + escaped(bad.substr(0, kShown), '"') + (bad.size() > kShown ? "\"..." : "\"");
  const std::string head = row.fault == Fault::count
                               ? status_code(row) + ": " +
                                     uplimit_message(UPLIMIT_KIND_TABLE, kNotACount) + ": " +
                                     not_count_words(row)
                               : Error(Error::Kind::read, row.status).message();
  return head + " (" + std::string(column) + " " + text + ")";
}

// What a line too long to be held was found to be.
std::string too_long(std::size_t max_line) {
  return "a line longer than " + std::to_string(max_line) + " bytes";
}

}  // namespace

std::string describe(const NuisanceRow& r, std::size_t max_line) {
  const Row& row = r.row;
  switch (row.fault) {
    case Fault::none: return {};
    case Fault::read:
    case Fault::count:
      return bad_cell(row, kNuisanceInputs[static_cast<std::size_t>(row.bad_field)].name);
    case Fault::empty:
      return status_code(row) + ": " + words(row) + " (" +
             std::string(kNuisanceInputs[static_cast<std::size_t>(row.bad_field)].name) + ")";
    case Fault::limit: return refusal(row, values(r));
    case Fault::shape:
      return status_code(row) + ": " + words(row) + " (" + std::to_string(r.columns) + "), found " +
             (row.too_long ? too_long(max_line) : std::to_string(row.fields));
    case Fault::compute:
    case Fault::unified:
    case Fault::accurate: break;  // (not faults of these rows)
  }
  return status_code(row) + ": " + words(row);
}

std::string describe(const Row& row, std::size_t max_line) {
  switch (row.fault) {
    case Fault::none: return {};
    case Fault::compute: return Error(Error::Kind::fault, row.status).message();
    case Fault::read:
    case Fault::count:
      return bad_cell(row, column_names(row.mode)[static_cast<std::size_t>(row.bad_field)]);
    case Fault::unified:
    case Fault::accurate:
    case Fault::limit: return refusal(row, values(row));
    case Fault::empty: return status_code(row) + ": " + words(row);  // (not a fault of these rows)
    case Fault::shape: {
      // The library's words for T6005 name the columns of a background; a Gaussian's differ.
      const std::string shape = row.mode == Mode::gauss_expected
                                    ? std::string("expected 2 numbers (cl sigma)")
                                    : words(row);
      const std::string head = status_code(row) + ": " + shape + ", found ";
      if (row.too_long) return head + too_long(max_line);
      if (row.empty_fields == 0) return head + std::to_string(row.fields);
      return head + std::to_string(row.fields) + " fields, " + std::to_string(row.empty_fields) +
             " of them empty";
    }
  }
  return {};
}

}  // namespace uplimit::table
