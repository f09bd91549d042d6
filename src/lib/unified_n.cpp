// The unified interval over arrays: for each element what uplimit_unified_interval gives, with
// each confidence level's quantiles computed once per call instead of once per element (they
// were some two fifths of an interval's time).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "core/methods/unified.hpp"
#include "lib/schedule.hpp"
#include "lib/unified.hpp"
#include "uplimit/uplimit.h"

extern "C" {

size_t uplimit_unified_interval_n(size_t n, const double* cl, const double* x0, const double* sigma,
                                  double* lower, double* upper, int* status) {
  // An end written over an input, or over another output, would be read back or overwritten
  // by a later element: such a call is refused before anything is written. The inputs may
  // share storage, as they are only read.
  using uplimit::lib::Bytes;
  if (!uplimit::lib::usable_arrays(n, {Bytes::of(cl, n), Bytes::of(x0, n), Bytes::of(sigma, n)},
                                   {Bytes::of(lower, n), Bytes::of(upper, n)}, status, nullptr))
    return uplimit::lib::kRefused;
  if (n == 0) return 0;

  uplimit::lib::Levels levels;
  std::size_t refused = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int s = UPLIMIT_INVALID_ARGUMENT;
    if (uplimit::lib::unified_arguments(cl[i], x0[i], sigma[i]))
      s = uplimit::lib::unified_ends(levels.at(cl[i]), x0[i], sigma[i], &lower[i], &upper[i]);
    if (status != nullptr) status[i] = s;
    if (s != UPLIMIT_OK) ++refused;
  }
  return refused;
}

}  // extern "C"
