// Arbitrary bytes as a table for uplimit-table: first each line through the row reader, the
// computation and every record style on its own, then the whole run over the bytes as
// standard input, with a short line limit so that the too-long path is taken too. Every row
// must end as a record with its result or its status, and one message a bad row; never a
// crash, a hang or a sanitizer finding. Then the same bytes as a file of --nuisance, through
// its header and row readers and its records.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics.hpp"
#include "pipeline.hpp"
#include "record.hpp"
#include "rows.hpp"

namespace {

using uplimit::table::Digits;
using uplimit::table::Fault;
using uplimit::table::Format;
using uplimit::table::LineKind;
using uplimit::table::Row;
using uplimit::table::Style;

int input_fd = -1;
int out_fd = -1;
int err_fd = -1;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// One line through the pure pieces; returns whether it is a row, and whether a bad one.
LineKind check_line(std::string_view line, bool header_allowed, bool& bad) {
  Row row = uplimit::table::read_row(line, header_allowed);
  if (row.kind != LineKind::row) return row.kind;
  switch (row.fault) {
    case Fault::none:
      for (std::size_t i = 0; i < 3; ++i) check(row.have[i] && std::isfinite(row.value[i]));
      break;
    case Fault::read:
      check(row.status >= 6102 && row.status <= 6104 && row.bad_field >= 0 && row.bad_field < 3 &&
            !row.have[static_cast<std::size_t>(row.bad_field)]);
      break;
    case Fault::shape: check(row.status == uplimit::table::kNotThreeNumbers); break;
    case Fault::compute:
    case Fault::unified:
    case Fault::accurate:
    case Fault::count:
    case Fault::limit:
    case Fault::empty: check(false); break;
  }
  const uplimit::table::Limits limits = uplimit::table::compute_row(row, true);
  if (row.fault == Fault::none) {
    check(std::isfinite(limits.simple) && limits.p_neg >= 0.0F && limits.p_neg <= 1.0F);
  } else if (row.fault == Fault::compute) {
    check(row.status == 6101 || row.status == 6103 || row.status == 6104);
  } else if (row.fault == Fault::unified) {
    check(row.status == uplimit::table::kNoUnifiedInterval && std::isfinite(limits.simple));
  }
  for (Format f : {Format::csv, Format::tsv, Format::json}) {
    for (Digits d : {Digits::exact, Digits::field}) {
      // In JSON the line's bytes also serve as a file name, whatever they hold: escaped, the
      // record is still one line.
      const Style style{f, d, true, f == Format::json};
      const std::string file = style.file ? uplimit::table::file_field(style, line) : "";
      std::string record(uplimit::table::kMaxRecord + file.size(), 'x');
      const char* end =
          uplimit::table::write_record(style, 1, row, limits, record.data(), nullptr, file);
      const auto size = static_cast<std::size_t>(end - record.data());
      check(size > 0 && size <= record.size() && end[-1] == '\n');
      check(std::string_view(record.data(), size).find('\n') == size - 1);
    }
  }
  const std::string message = uplimit::table::describe(row, 64);
  for (char c : message) check(c >= 0x20 && c < 0x7f);
  bad = row.fault != Fault::none && row.fault != Fault::unified;  // the run asks for no interval
  return LineKind::row;
}

// The bytes as a file of --nuisance through the pure pieces: its first line that is not
// skipped as the header, the others, if it is taken, as rows, each written in every format with
// outputs at their extremes (an infinite end, the empty set) and described. The library's
// interval is not computed: the reading and the writing are what the bytes reach.
void check_nuisance(std::string_view bytes) {
  std::optional<uplimit::table::Header> header;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t stop = bytes.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) stop = bytes.size();
    const std::string_view line = bytes.substr(start, stop - start);
    start = stop + 1;
    if (uplimit::table::is_skipped(line)) continue;
    if (!header) {
      const uplimit::table::HeaderReading reading = uplimit::table::read_header(line);
      if (reading.fault != uplimit::table::HeaderFault::none) {
        const std::string message = uplimit::table::header_message("-", 1, reading, 64);
        check(message.find('\n') == message.size() - 1);
        return;
      }
      check(reading.header.size >= 2 && reading.header.size <= uplimit::table::kNuisanceColumns);
      header = reading.header;
      continue;
    }
    const uplimit::table::NuisanceRow row = uplimit::table::read_nuisance_row(line, *header);
    check(row.row.kind == LineKind::row);
    for (const double end : {HUGE_VAL, std::nan(""), -2.2250738585072014e-308}) {
      std::array<double, uplimit::table::kNuisanceLimits> limits{};
      limits.fill(end);
      for (Format f : {Format::csv, Format::tsv, Format::json}) {
        Style style{f, Digits::exact, false, true, uplimit::table::Mode::nuisance};
        style.nuisance = uplimit::table::nuisance_columns(*header);
        std::string record(uplimit::table::record_room(row) + 3, 'x');
        const char* out =
            uplimit::table::write_record(style, 1, row, limits, record.data(), "\"-\"");
        const auto size = static_cast<std::size_t>(out - record.data());
        check(size > 0 && size <= record.size() && out[-1] == '\n');
        check(std::string_view(record.data(), size).find('\n') == size - 1);
      }
    }
    for (char c : uplimit::table::describe(row, 64)) check(c >= 0x20 && c < 0x7f);
  }
}

std::string contents(int fd) {
  std::string text(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  check(::pread(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
  return text;
}

void reset(int fd) { check(::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  input_fd = ::memfd_create("table-input", 0);
  out_fd = ::memfd_create("table-output", 0);
  err_fd = ::memfd_create("table-messages", 0);
  if (input_fd < 0 || out_fd < 0 || err_fd < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaxLine = 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The rows and bad rows the run must give, line by line.
  std::size_t rows = 0;
  std::size_t bad_rows = 0;
  bool header_allowed = true;
  for (std::size_t start = 0; start < bytes.size();) {
    // A line ends at LF, CR LF or a CR alone.
    std::size_t stop = bytes.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) stop = bytes.size();
    std::string_view line = bytes.substr(start, stop - start);
    const bool first = start == 0;
    start = stop + (bytes.substr(stop, 2) == "\r\n" ? 2 : 1);
    bool bad = false;
    LineKind kind = LineKind::row;
    if (line.size() > kMaxLine) {
      bad = true;
    } else {
      if (first && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
      kind = check_line(line, header_allowed, bad);
    }
    if (kind != LineKind::skipped) header_allowed = false;
    if (kind != LineKind::row) continue;
    ++rows;
    bad_rows += bad ? 1 : 0;
  }

  reset(input_fd);
  check(::pwrite(input_fd, data, size, 0) == static_cast<ssize_t>(size));
  reset(out_fd);
  reset(err_fd);
  uplimit::table::Options options;
  options.files = {"-"};
  uplimit::table::Environment env;
  env.stdin_fd = input_fd;
  env.out_fd = out_fd;
  env.err_fd = err_fd;
  env.max_line = kMaxLine;
  env.batch_rows = 4;
  const int status = uplimit::table::run_table(options, env);
  check(status == (bad_rows > 0 ? 1 : 0));
  const std::string out = contents(out_fd);
  const std::string err = contents(err_fd);
  std::size_t records = 0;
  std::size_t bad_records = 0;
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t stop = out.find('\n', start);
    check(stop != std::string::npos);
    const std::string_view record(out.data() + start, stop - start);
    std::size_t commas = 0;
    for (char c : record) commas += c == ',' ? 1 : 0;
    check(commas == 7);
    if (start > 0) {
      ++records;
      bad_records += record.back() != ',' ? 1 : 0;
    }
    start = stop + 1;
  }
  check(records == rows && bad_records == bad_rows);
  std::size_t messages = 0;
  for (char c : err) messages += c == '\n' ? 1 : 0;
  check(messages == bad_rows);
  check_nuisance(bytes);
  return 0;
}
