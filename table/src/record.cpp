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
constexpr std::string_view kCounts[] = {
    "file",          "line",          "cl",    "n", "b", "classical", "bayes",
    "unified_lower", "unified_upper", "status"};
constexpr std::string_view kExpected[] = {"file",   "line",   "cl",    "b",     "mean",  "median",
                                          "minus2", "minus1", "plus1", "plus2", "status"};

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
    case Fault::limit: return 'T';
    case Fault::none: break;
  }
  return '?';
}

// The words of the row's status, as every front end has them (uplimit_message).
std::string words(const Row& row) {
  const char* text = uplimit_message(fault_letter(row), row.status);
  return text != nullptr ? text : "unknown status";
}

std::string shortest(double x) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, x).ptr};
}

// Why the library gives no limit for a row's values: the value it refuses, or the result
// beyond the double range, the only refusal left for values that are read.
std::string refusal(const Row& row) {
  const double cl = row.typed[0];
  if (!(cl > 0.0 && cl < 1.0)) return "needs CL above 0 and below 1 (cl = " + shortest(cl) + ")";
  if (row.mode == Mode::gauss) {
    const double sigma = row.typed[2];
    if (!(sigma > 0.0)) return "needs a positive sigma (sigma = " + shortest(sigma) + ")";
  } else {
    const double b = row.typed[row.mode == Mode::expected ? 1 : 2];
    if (!(b >= 0.0)) return "needs a background of 0 or more (b = " + shortest(b) + ")";
    // A count method's own rule, in the library's words.
    if (row.refused != UPLIMIT_OVERFLOW && row.refused != UPLIMIT_OK) {
      if (const char* rule = uplimit_message(UPLIMIT_KIND_ARGUMENT, row.refused)) {
        std::string values = "(cl = " + shortest(cl);
        if (row.mode != Mode::expected) values += ", n = " + std::to_string(row.count);
        return std::string(rule) + " " + values + ", b = " + shortest(b) + ")";
      }
    }
  }
  return uplimit_message(UPLIMIT_KIND_ARGUMENT, UPLIMIT_OVERFLOW);
}

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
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

  // An input column's number, through the cache.
  void input(std::size_t column, float x, NumberCache* cache) {
    if (cache == nullptr) {
      real(x);
      return;
    }
    key();
    if (char* end = cache->find(column, x, out_); end != nullptr) {
      out_ = end;
      return;
    }
    char* start = out_;
    value(x);
    cache->keep(column, x, start, static_cast<std::size_t>(out_ - start));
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
  void input_or_absent(bool present, std::size_t column, float x, NumberCache* cache) {
    if (present) {
      input(column, x, cache);
    } else {
      absent();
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
    out_ = std::to_chars(out_, out_ + 32, x).ptr;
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

}  // namespace

std::span<const std::string_view> columns(const Style& style) {
  switch (style.mode) {
    case Mode::counts: return kCounts;
    case Mode::expected: return kExpected;
    case Mode::gauss: break;
  }
  if (style.accurate) {
    return style.unified ? std::span<const std::string_view>(kGauss) : kGaussAccurate;
  }
  return std::span<const std::string_view>(kGauss).first(style.unified ? kGaussPlain + 2
                                                                       : kGaussPlain);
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
  if (style.format != Format::json) {
    const std::string_view special = style.format == Format::csv ? ",\"\n\r" : "\t\"\n\r";
    if (name.find_first_of(special) == std::string_view::npos) return std::string(name);
    std::string quoted = "\"";
    for (const char c : name) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    return quoted + '"';
  }
  std::string text = "\"";
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      std::size_t bad = 0;
      const std::size_t n = utf8_sequence(name.substr(i), bad);
      text += n > 0 ? name.substr(i, n) : "\xEF\xBF\xBD";
      i += n > 0 ? n : bad;
      continue;
    }
    ++i;
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c < 0x20) {
      constexpr std::string_view kHex = "0123456789abcdef";
      text += "\\u00";
      text += kHex[c >> 4U];
      text += kHex[c & 0xfU];
    } else {
      text += static_cast<char>(c);
    }
  }
  return text + '"';
}

char* NumberCache::find(std::size_t column, float x, char* out) const {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const Entry& e = entries_[column][slot(bits)];
  if (e.size == 0 || e.bits != bits) return nullptr;
  std::memcpy(out, e.text, sizeof e.text);  // whole, for speed: out has room for a record
  return out + e.size;
}

void NumberCache::keep(std::size_t column, float x, const char* text, std::size_t size) {
  if (size == 0 || size > sizeof(Entry::text)) return;
  const auto bits = std::bit_cast<std::uint32_t>(x);
  Entry& e = entries_[column][slot(bits)];
  e.bits = bits;
  e.size = static_cast<std::uint8_t>(size);
  std::memcpy(e.text, text, size);
}

namespace {

// A row of counts (CL N B) or of a background (CL B): every number a double, the status last.
char* write_count_record(const Style& style, std::uint64_t line, const Row& row,
                         const Limits& limits, char* out, std::string_view file) {
  RecordWriter w(style, out);
  if (style.file) w.text(file);
  w.count(line);
  const bool expected = style.mode == Mode::expected;
  for (std::size_t i = 0; i < (expected ? 2U : 3U); ++i) {
    if (!row.have[i]) {
      w.absent();
    } else if (!expected && i == 1) {
      w.count(static_cast<std::uint64_t>(row.count));
    } else {
      w.number(row.typed[i]);
    }
  }
  // A row whose numbers were read has what the library gave for them.
  const bool computed = row.fault == Fault::none || row.fault == Fault::limit;
  if (expected) {
    const uplimit_expected& e = limits.expected;
    for (const double x : {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2})
      w.limit(computed ? x : Limits::kNone);
  } else {
    w.limit(computed ? limits.classical : Limits::kNone);
    w.limit(computed ? limits.bayes : Limits::kNone);
    const bool unified = computed && limits.unified;
    w.limit(unified ? limits.lower : Limits::kNone);
    w.limit(unified ? limits.upper : Limits::kNone);
  }
  if (row.fault == Fault::none) {
    w.absent();
  } else {
    w.code(row);
  }
  return w.end();
}

}  // namespace

char* write_record(const Style& style, std::uint64_t line, const Row& row, const Limits& limits,
                   char* out, NumberCache* cache, std::string_view file) {
  if (style.mode != Mode::gauss) return write_count_record(style, line, row, limits, out, file);
  RecordWriter w(style, out);
  if (style.file) w.text(file);
  w.count(line);
  for (std::size_t i = 0; i < row.value.size(); ++i)
    w.input_or_absent(row.have[i], i, row.value[i], cache);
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
  if (style.unified) {
    if (computed && limits.unified) {
      w.number(limits.lower);
      w.number(limits.upper);
    } else {
      w.absent();
      w.absent();
    }
  }
  if (style.accurate) w.limit(computed ? limits.accurate : Limits::kNone);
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

std::string describe(const Row& row, std::size_t max_line) {
  switch (row.fault) {
    case Fault::none: return {};
    case Fault::compute: return Error(Error::Kind::fault, row.status).message();
    case Fault::read: break;
    case Fault::unified: {
      // The values the interval was asked for: the typed texts as doubles, shown shortest.
      const std::string head = status_code(row) + ": " + words(row) + ": ";
      const double cl = row.typed[0];
      if (!(cl >= 0.5 && cl < 1.0))
        return head + "needs CL from 0.5 to below 1 (cl = " + shortest(cl) + ")";
      return head + refusal(row);
    }
    case Fault::accurate:
    case Fault::limit: return status_code(row) + ": " + words(row) + ": " + refusal(row);
    case Fault::count: break;
    case Fault::shape: {
      const std::string head = status_code(row) + ": " + words(row) + ", found ";
      if (row.too_long) return head + "a line longer than " + std::to_string(max_line) + " bytes";
      if (row.empty_fields == 0) return head + std::to_string(row.fields);
      return head + std::to_string(row.fields) + " fields, " + std::to_string(row.empty_fields) +
             " of them empty";
    }
  }
  // The text as it was, quoted and escaped, and cut short.
  constexpr std::size_t kShown = 40;
  const std::string_view bad = row.bad_text;
  const std::string text =
      '"' + escaped(bad.substr(0, kShown), '"') + (bad.size() > kShown ? "\"..." : "\"");
  const std::string head = row.fault == Fault::count
                               ? status_code(row) + ": " + words(row)
                               : Error(Error::Kind::read, row.status).message();
  return head + " (" +
         std::string(column_names(row.mode)[static_cast<std::size_t>(row.bad_field)]) + " " + text +
         ")";
}

}  // namespace uplimit::table
