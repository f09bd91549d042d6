// The row reader: one line of a table in, three Reals or the reason there are none out.
//
// Pure: no I/O, no state; the result refers to the line's bytes and lives no longer than they.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include <uplimit/uplimit.h>

namespace uplimit::table {

// The status of a row that does not hold exactly three numbers (or is too long to be read).
// The console's own numbers (M61xx for the computation, F61xx for a number) cannot be taken:
// this fault does not exist there, since the console takes its values from as many lines as
// it needs.
inline constexpr int kNotThreeNumbers = 6001;
// The status of a row whose unified interval is asked for but not defined (CL outside
// [0.5, 1), sigma not positive); the console's limits of the row are still given.
inline constexpr int kNoUnifiedInterval = 6002;

// What a line is: nothing to compute (blank, a comment), the column names, or a row.
enum class LineKind { skipped, header, row };

// What is wrong with a row, if anything. The letters are those of the status codes: M for a
// fault of the computation, F for a number that cannot be read, T for the row's shape and for
// a unified interval that is not defined (the only fault that leaves the row's limits).
enum class Fault { none, compute, read, shape, unified };

inline constexpr std::array<std::string_view, 3> kColumnNames = {"cl", "x0", "sigma"};

struct Row {
  LineKind kind = LineKind::skipped;
  Fault fault = Fault::none;
  // 0, or the number of the status code (6101, 6102, ..., kNotThreeNumbers,
  // kNoUnifiedInterval).
  int status = 0;
  // The Reals read; value[i] is meaningful where have[i].
  std::array<float, 3> value{};
  std::array<bool, 3> have{};
  // The three fields' texts, for a row of three fields: the unified interval reads them again
  // as doubles.
  std::array<std::string_view, 3> text{};
  // Those texts as doubles, where the unified interval was asked for (read_typed).
  std::array<double, 3> typed{};
  bool typed_read = false;
  // Fault::read: the first field that cannot be read, and its text.
  int bad_field = -1;
  std::string_view bad_text;
  // Fault::shape: the fields found, how many of them empty, or a line too long to read.
  std::size_t fields = 0;
  std::size_t empty_fields = 0;
  bool too_long = false;
};

// Reads one line (without its line feed; a carriage return before it is part of the line
// end). Fields are separated by a run of blanks and tabs or by one comma with blanks and tabs
// around it; each must be a number as the console reads a typed value. A line that is empty
// but for blanks, or whose first other character is '#', is skipped. When header_allowed, a
// line of the three column names (any case) is the header.
[[nodiscard]] Row read_row(std::string_view line, bool header_allowed);

// The row that takes the place of a line too long to be held.
[[nodiscard]] Row too_long_row();

// The results of a row without a fault.
struct Limits {
  float simple = 0.0F;
  float recommended = 0.0F;  // a NaN where the console prints its notice
  float p_neg = 0.0F;
  bool unified = false;  // the interval is defined (CL from 0.5 to below 1, sigma > 0)
  double lower = 0.0;
  double upper = 0.0;
};

// Computes a row read without a fault as the console does; a fault of the computation goes
// into row.fault and row.status. With_unified adds the unified interval, in double precision
// from the typed texts as uplimit_read_double reads them (CL 0.9, not the Real 0.899999976),
// so row.text must still refer to the line; where it is not defined the row gets
// Fault::unified and keeps its limits.
[[nodiscard]] Limits compute_row(Row& row, bool with_unified);

// Reads row.text as doubles into row.typed (uplimit_read_double), as the unified interval takes
// them; limits_of then need not look at the line again.
void read_typed(Row& row);

// The same from the pass already made for the row (uplimit_compute's status and result, as a
// batch of rows gets them from uplimit_compute_n).
[[nodiscard]] Limits limits_of(Row& row, int status, const uplimit_result& result,
                               bool with_unified);

}  // namespace uplimit::table
