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

constexpr std::array<std::string_view, 10> kKeys = {
    "line",        "cl",    "x0",     "sigma",         "simple",
    "recommended", "p_neg", "status", "unified_lower", "unified_upper"};

char fault_letter(const Row& row) {
  switch (row.fault) {
    case Fault::compute: return 'M';
    case Fault::read: return 'F';
    case Fault::shape: return 'T';
    case Fault::none: break;
  }
  return '?';
}

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes records of one style: the separators and what an absent value looks like.
class RecordWriter {
 public:
  RecordWriter(const Style& style, char* out) : style_(style), out_(out) {
    if (style_.format == Format::json) *out_++ = '{';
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
      if (column_ > 0) *out_++ = ',';
      *out_++ = '"';
      out_ = put(out_, kKeys[column_]);
      out_ = put(out_, "\":");
    } else if (column_ > 0) {
      *out_++ = style_.format == Format::csv ? ',' : '\t';
    }
    ++column_;
  }

  const Style& style_;
  char* out_;
  std::size_t column_ = 0;
};

}  // namespace

std::string header(const Style& style) {
  if (style.format == Format::json) return {};
  std::string h;
  const std::size_t columns = style.unified ? kKeys.size() : kKeys.size() - 2;
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0) h += style.format == Format::csv ? ',' : '\t';
    h += kKeys[i];
  }
  return h + '\n';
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

char* write_record(const Style& style, std::uint64_t line, const Row& row, const Limits& limits,
                   char* out, NumberCache* cache) {
  RecordWriter w(style, out);
  w.count(line);
  for (std::size_t i = 0; i < row.value.size(); ++i)
    w.input_or_absent(row.have[i], i, row.value[i], cache);
  const bool good = row.fault == Fault::none;
  w.real_or_absent(good, limits.simple);
  w.real_or_absent(good && !std::isnan(limits.recommended), limits.recommended);
  w.real_or_absent(good, limits.p_neg);
  if (good) {
    w.absent();
  } else {
    w.code(row);
  }
  if (style.unified) {
    if (good && limits.unified) {
      w.number(limits.lower);
      w.number(limits.upper);
    } else {
      w.absent();
      w.absent();
    }
  }
  return w.end();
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
    case Fault::shape:
      if (row.too_long) {
        return status_code(row) + ": line longer than " + std::to_string(max_line) +
               " bytes, not read";
      }
      if (row.empty_fields == 0) {
        return status_code(row) + ": expected 3 numbers (cl x0 sigma), found " +
               std::to_string(row.fields);
      }
      return status_code(row) + ": expected 3 numbers (cl x0 sigma), found " +
             std::to_string(row.fields) + " fields, " + std::to_string(row.empty_fields) +
             " of them empty";
  }
  // The text as it was, but readable on a terminal whatever bytes it holds: quotes and
  // backslashes escaped, other bytes outside printable ASCII as \xNN, and cut short.
  constexpr std::size_t kShown = 40;
  std::string text = "\"";
  const std::string_view bad = row.bad_text;
  for (std::size_t i = 0; i < bad.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(bad[i]);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      constexpr std::string_view kHex = "0123456789abcdef";
      text += "\\x";
      text += kHex[c >> 4U];
      text += kHex[c & 0xfU];
    }
  }
  text += bad.size() > kShown ? "\"..." : "\"";
  return Error(Error::Kind::read, row.status).message() + " (" +
         std::string(kColumnNames[static_cast<std::size_t>(row.bad_field)]) + " " + text + ")";
}

}  // namespace uplimit::table
