// The row reader: one line of a table in, its numbers or the reason there are none out.
//
// Pure: no I/O, no state; the result refers to the line's bytes and lives no longer than they.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include <uplimit/uplimit.h>

namespace uplimit::table {

// The library's methods in the table's modes: each mode's columns, the count methods' calls, the
// choices of --method (generated from the list of methods).
#include "methods.inc"

// The status of a row that does not hold exactly three numbers (or is too long to be read).
// The console's own numbers (M61xx for the computation, F61xx for a number) cannot be taken:
// this fault does not exist there, since the console takes its values from as many lines as
// it needs.
inline constexpr int kNotThreeNumbers = 6001;
// The status of a row whose unified interval is asked for but not defined (CL outside
// [0.5, 1), sigma not positive); the console's limits of the row are still given.
inline constexpr int kNoUnifiedInterval = 6002;
// The status of a row whose accurate Bayesian limit is asked for but not given by the library
// (CL not strictly between 0 and 1, sigma not positive); the console's limits are still given.
inline constexpr int kNoAccurateLimit = 6003;
// The shapes of the rows of counts: CL N B, and CL B for the expected limits.
inline constexpr int kNotThreeCountNumbers = 6004;
inline constexpr int kNotTwoNumbers = 6005;
// A count that is a number but not a whole number from 0 to 2^63 - 1 (2.5, -1, 1e19).
inline constexpr int kNotACount = 6006;
// A row of counts for which the library gives no limit (CL not strictly between 0 and 1, a
// negative background, a result beyond the double range).
inline constexpr int kNoLimit = 6007;

// What the rows hold: CL X0 SIGMA (the console's Gaussian measurement), CL N B (a count over
// a known background), CL B (the limits expected from the background alone), or CL SIGMA (the
// limits expected of a Gaussian measurement with no signal).
enum class Mode { gauss, counts, expected, gauss_expected };

// The longest text the number reader takes (the console's room for one value); a longer one is
// never a number.
inline constexpr std::size_t kLongestNumber = 259;

// Why a number is not a count (Fault::count).
enum class NotCount { none, negative, fraction, too_large };

// What a line is: nothing to compute (blank, a comment), the column names, or a row.
enum class LineKind { skipped, header, row };

// What is wrong with a row, if anything. The letters are those of the status codes: M for a
// fault of the computation, F for a number that cannot be read, T for the rest: the row's
// shape, a count that is not one, and a limit of the library that is missing (unified,
// accurate: the console's limits stay; limit: a row of counts).
enum class Fault { none, compute, read, shape, unified, accurate, count, limit };

inline constexpr std::array<std::string_view, 3> kColumnNames = {"cl", "x0", "sigma"};
inline constexpr std::array<std::string_view, 3> kCountColumnNames = {"cl", "n", "b"};
inline constexpr std::array<std::string_view, 2> kExpectedColumnNames = {"cl", "b"};
inline constexpr std::array<std::string_view, 2> kGaussExpectedColumnNames = {"cl", "sigma"};

// The names of the input columns of a mode, as a header line holds them.
[[nodiscard]] constexpr std::span<const std::string_view> column_names(Mode mode) {
  switch (mode) {
    case Mode::counts: return kCountColumnNames;
    case Mode::expected: return kExpectedColumnNames;
    case Mode::gauss_expected: return kGaussExpectedColumnNames;
    case Mode::gauss: break;
  }
  return kColumnNames;
}

struct Row {
  LineKind kind = LineKind::skipped;
  Mode mode = Mode::gauss;
  Fault fault = Fault::none;
  // 0, or the number of the status code (6101, 6102, ..., kNotThreeNumbers,
  // kNoUnifiedInterval, ...).
  int status = 0;
  // Fault::limit, Fault::accurate, Fault::unified: the library's rule by which the (first)
  // method that gave no limit refused, whose words say why.
  int rule = 0;
  // Each text is read once, as a double (uplimit_read_double: the typed text's own value, 0.9,
  // as the double-precision limits take it) into typed; a Gaussian row's Reals, the console's
  // values, are those doubles rounded to single (value), or read alone where no double is
  // needed (read_row). Meaningful where have[i]. A row of counts reads its N into count
  // instead, exactly (not through a double).
  std::array<double, 3> typed{};
  std::array<float, 3> value{};
  std::array<bool, 3> have{};
  std::int64_t count = 0;
  // The fields' texts as typed, for a row of the mode's number of fields: the record echoes
  // them. They refer to the line (a batch keeps copies).
  std::array<std::string_view, 3> text{};
  // Fault::read, Fault::count: the first field that cannot be read, and its text.
  int bad_field = -1;
  std::string_view bad_text;
  NotCount not_count = NotCount::none;  // Fault::count: why N is none
  // Fault::shape: the fields found, how many of them empty, or a line too long to read.
  std::size_t fields = 0;
  std::size_t empty_fields = 0;
  bool too_long = false;
};

// Reads one line (without its line feed; a carriage return before it is part of the line
// end). Fields are separated by a run of blanks and tabs or by one comma with blanks and tabs
// around it; each must be a number as the console reads a typed value (in a row of counts, N
// must moreover be a count: a whole number from 0 to 2^63 - 1, however written). A line that is
// empty but for blanks, or whose first other character is '#', is skipped. When header_allowed, a
// line of the mode's column names (any case) is the header.
// A Gaussian row's texts are read once either way: as doubles, from which the Reals follow,
// where doubles (the double-precision limits need them), or as the Reals alone otherwise, the
// quicker reading a run of the console's limits alone takes (row.typed is then not set).
[[nodiscard]] Row read_row(std::string_view line, bool header_allowed, Mode mode = Mode::gauss,
                           bool doubles = true);

// The row that takes the place of a line too long to be held.
[[nodiscard]] Row too_long_row(Mode mode = Mode::gauss);

// The results of a row without a fault. The library's double-precision limits are NaN where
// the library gave none (it never gives a NaN as a limit).
template <std::size_t N>
constexpr std::array<double, N> filled_with(double x) {
  std::array<double, N> a{};
  a.fill(x);
  return a;
}

struct Limits {
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  float simple = 0.0F;
  float recommended = 0.0F;  // a NaN where the console prints its notice
  float p_neg = 0.0F;
  // The unified interval: of a Gaussian row with --unified (CL from 0.5 to below 1, sigma >
  // 0), or of a count.
  bool unified = false;
  double lower = 0.0;
  double upper = 0.0;
  double accurate = kNone;  // the accurate Bayesian limit of a Gaussian row (--accurate)
  // A count's limits, the count methods' columns in order (kCounts); kNone where not given.
  std::array<double, kCountLimits> counts = filled_with<kCountLimits>(kNone);
  uplimit_expected expected{kNone, kNone, kNone, kNone, kNone, kNone};  // CL B rows
};

// Computes a row read without a fault as the console does; a fault of the computation goes
// into row.fault and row.status. With_unified adds the unified interval, in double precision
// from the typed texts' doubles (row.typed: CL 0.9, not the Real 0.899999976); where it is not
// defined the row gets Fault::unified and keeps its limits. With_accurate adds the accurate
// Bayesian limit in the same way (Fault::accurate where the library gives none). The
// double-precision limits are computed also where the console's pass faults (M6104 at X0 =
// 3e38): they do not go through its single-precision arithmetic.
[[nodiscard]] Limits compute_row(Row& row, bool with_unified, bool with_accurate = false);

// The same from the pass already made for the row (uplimit_compute's status and result, as a
// batch of rows gets them from uplimit_compute_n).
[[nodiscard]] Limits limits_of(Row& row, int status, const uplimit_result& result,
                               bool with_unified, bool with_accurate = false);

// The double-precision limits of a row read without a fault in the other modes (Mode::counts:
// classical, Bayesian, unified, raw: the unified construction's own ordering instead of the
// tables'; Mode::expected and Mode::gauss_expected: the expected upper limits of method, a
// UPLIMIT_ method). A limit the library does not give makes the row Fault::limit; the others
// are kept.
[[nodiscard]] Limits count_limits(Row& row, bool raw, int method = UPLIMIT_UNIFIED);

}  // namespace uplimit::table
