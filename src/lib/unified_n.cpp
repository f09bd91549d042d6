// The unified interval over arrays: for each element what uplimit_unified_interval gives, with
// each confidence level's quantiles computed once per call instead of once per element (they
// were some two fifths of an interval's time).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "core/methods/unified.hpp"
#include "lib/unified.hpp"
#include "uplimit/uplimit.h"

namespace {

// Whether two arrays of bytes share a byte, compared as addresses (pointers into distinct
// arrays cannot be ordered in C++).
bool overlap(const void* a, std::size_t a_bytes, const void* b, std::size_t b_bytes) noexcept {
  const auto a0 = reinterpret_cast<std::uintptr_t>(a);
  const auto b0 = reinterpret_cast<std::uintptr_t>(b);
  return a0 >= b0 ? a0 - b0 < b_bytes : b0 - a0 < a_bytes;
}

}  // namespace

extern "C" {

size_t uplimit_unified_interval_n(size_t n, const double* cl, const double* x0, const double* sigma,
                                  double* lower, double* upper, int* status) {
  constexpr std::size_t kRefused = static_cast<std::size_t>(-1);
  if (n == 0) return 0;
  if (cl == nullptr || x0 == nullptr || sigma == nullptr || lower == nullptr || upper == nullptr)
    return kRefused;
  // An end written over an input, or over another output, would be read back or overwritten
  // by a later element: such a call is refused before anything is written. The inputs may
  // share storage, as they are only read. No array that long can exist.
  if (n > std::numeric_limits<std::size_t>::max() / sizeof(double)) return kRefused;
  const std::size_t bytes = n * sizeof(double);
  const std::size_t status_bytes = n * sizeof(int);
  for (const double* in : {cl, x0, sigma}) {
    if (overlap(lower, bytes, in, bytes) || overlap(upper, bytes, in, bytes) ||
        (status != nullptr && overlap(status, status_bytes, in, bytes)))
      return kRefused;
  }
  if (overlap(lower, bytes, upper, bytes)) return kRefused;
  if (status != nullptr &&
      (overlap(status, status_bytes, lower, bytes) || overlap(status, status_bytes, upper, bytes)))
    return kRefused;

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
