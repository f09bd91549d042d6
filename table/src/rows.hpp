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
// A row of counts with nuisances (Mode::nuisance) without a field for each column its file's
// header names, and one whose cl or n (a column without a default) is empty.
inline constexpr int kNotAsManyFields = 6008;
inline constexpr int kEmptyCell = 6009;

// What the rows hold: CL X0 SIGMA (the console's Gaussian measurement), CL N B (a count over
// a known background), CL B (the limits expected from the background alone), CL SIGMA (the
// limits expected of a Gaussian measurement with no signal), or a count with an uncertain
// background and efficiency in the columns a file's header names (NuisanceRow).
enum class Mode { gauss, counts, expected, gauss_expected, nuisance };

// The longest text the number reader takes (the console's room for one value); a longer one is
// never a number.
inline constexpr std::size_t kLongestNumber = 259;

// Why a number is not a count (Fault::count).
enum class NotCount { none, negative, fraction, too_large };

// What a line is: nothing to compute (blank, a comment), the column names, or a row.
enum class LineKind { skipped, header, row };

// What is wrong with a row, if anything. The letters are those of the status codes: M for a
// fault of the computation, F for a number that cannot be read, T for the rest: the row's
// shape, a count that is not one, a limit of the library that is missing (unified, accurate:
// the console's limits stay; limit: a row of counts), a cell left empty that needs a value.
enum class Fault { none, compute, read, shape, unified, accurate, count, limit, empty };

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
    case Mode::gauss:
    case Mode::nuisance: break;  // (its columns are those of each file's header)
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

// Whether a line is nothing to compute: empty but for blanks and tabs, or a comment (its first
// other character '#').
[[nodiscard]] bool is_skipped(std::string_view line);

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

// ---- Rows of a count with an uncertain background and efficiency (Mode::nuisance) -----------
//
// Each file begins with a header naming its columns, the inputs of kNuisanceInputs in any order
// and any case: those without a default (cl, n) always, any of the others. A row has a field
// for each column, empty where it leaves the column out: the fields of a form it does not use,
// or a value it leaves at its default. Which form of the background and of the efficiency a
// row takes follows from the cells it fills (kNuisanceForms), as the Python function chooses
// it from the keywords given.

inline constexpr std::size_t kNuisanceColumns = std::size(kNuisanceInputs);
static_assert(kNuisanceColumns <= 32, "a row's filled cells are the bits of 32");

// A file's header: the input (an index of kNuisanceInputs) each field holds, in the file's
// order.
struct Header {
  std::array<std::uint8_t, kNuisanceColumns> input{};
  std::size_t size = 0;
  // The fields are separated by each tab (a header of names between single tabs, no blank or
  // comma among them: a tab-separated file, where two tabs hold an empty cell); otherwise as in
  // the other modes, where a run of blanks is one separator and an empty cell needs commas.
  bool tabs = false;
  // The inputs named, a bit each.
  [[nodiscard]] std::uint32_t inputs() const {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < size; ++i) bits |= 1U << input[i];
    return bits;
  }
};

// What is wrong with the line where a file's header is due.
enum class HeaderFault {
  none,
  no_header,  // a row, its first field a number
  too_long,   // a line longer than the longest that is read
  unnamed,    // an empty field
  unknown,    // a name of no input
  repeated,   // a name given twice (in any case)
  missing,    // no column of an input that has no default
};

struct HeaderReading {
  HeaderFault fault = HeaderFault::none;
  Header header;
  // The field at fault (0 for the first) and its text; for HeaderFault::missing, the input.
  std::size_t field = 0;
  std::string_view text;
};

// Reads the first line of a file that is not skipped (is_skipped) as its header.
[[nodiscard]] HeaderReading read_header(std::string_view line);

struct NuisanceRow {
  // What the reading and the computation found (row.mode is Mode::nuisance, row.kind and
  // row.fault as for every row); row.bad_field is an input (an index of kNuisanceInputs),
  // row.fields the fields found.
  Row row;
  std::size_t columns = 0;  // the header's
  // Each input's cell as typed (empty where the row leaves it empty or the header has no such
  // column): the record echoes them in the header's order. They refer to the line.
  std::array<std::string_view, kNuisanceColumns> text{};
  std::uint32_t filled = 0;  // the inputs whose cells hold a text, a bit each
  // The values read, an empty cell's default where it is empty: the methods' numbers (cl),
  // then the record's fields; its forms are chosen by nuisance_limits.
  std::array<double, kNuisanceNumbers> numbers{};
  uplimit_counts counts{};
};

// Reads one line of a file whose header is header: skipped, or a row with its values or its
// fault (the first in the file's order of the fields): Fault::shape (kNotAsManyFields) without
// a field for each column, Fault::empty (kEmptyCell) for an empty cl or n, Fault::read and
// Fault::count for a number that cannot be read or a count that is not one.
[[nodiscard]] NuisanceRow read_nuisance_row(std::string_view line, const Header& header);

// The row that takes the place of a line too long to be held.
[[nodiscard]] NuisanceRow too_long_nuisance_row(const Header& header);

// The methods' outputs of a row read without a fault, the columns of kNuisanceOutputs; NaN
// where a method gives none, and where it gives the empty set. Each form is chosen from the
// cells filled; a row that fills some but not all of a form's cells (off without tau) is
// refused by the form's rule, and any other refusal is the library's, which checks the record
// as it is given: either makes the row Fault::limit with the rule, the first method's refusal
// naming it (another method's outputs are kept).
[[nodiscard]] std::array<double, kNuisanceLimits> nuisance_limits(NuisanceRow& row,
                                                                  const NuisanceFlags& flags);

}  // namespace uplimit::table
