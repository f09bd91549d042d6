// What the generated C functions of the methods (methods.cpp) share: a refusal noted with its
// rule, and a result delivered into the caller's outputs, or refused where it lies beyond the
// double range (a caller never receives an infinity or a NaN as a limit). Outputs are written
// only where the status is UPLIMIT_OK.
#pragma once

#include <cmath>
#include <initializer_list>

#include "core/common/rules.hpp"
#include "core/methods/limits.hpp"
#include "uplimit/uplimit.h"

namespace uplimit::lib {

// `status` for rule `broken`, noted in *rule when rule is not null.
inline int refuse(int status, Rule broken, int* rule) noexcept {
  if (rule != nullptr) *rule = static_cast<int>(broken);
  return status;
}

inline int overflow(int* rule) noexcept { return refuse(UPLIMIT_OVERFLOW, Rule::overflow, rule); }

inline int deliver(double value, int* rule, double* out) noexcept {
  if (!std::isfinite(value)) return overflow(rule);
  *out = value;
  return UPLIMIT_OK;
}

// A result whose infinities are answers, not overflows (a significance of +-inf where p is 0 or
// 1): only a NaN is refused.
inline int deliver_unbounded(double value, int* rule, double* out) noexcept {
  if (std::isnan(value)) return overflow(rule);
  *out = value;
  return UPLIMIT_OK;
}

// An interval of the core (lower and upper members).
template <class Interval>
int deliver(const Interval& i, int* rule, double* lower, double* upper) noexcept {
  if (!std::isfinite(i.lower) || !std::isfinite(i.upper)) return overflow(rule);
  *lower = i.lower;
  *upper = i.upper;
  return UPLIMIT_OK;
}

// An interval whose upper end may be +inf (no s is excluded above the lower end) and which
// may be empty (NaN, NaN): both are answers. Any other infinity or NaN is refused.
template <class Interval>
int deliver_open(const Interval& i, int* rule, double* lower, double* upper) noexcept {
  const bool empty = std::isnan(i.lower) && std::isnan(i.upper);
  if (!empty && (!std::isfinite(i.lower) || std::isnan(i.upper) || i.upper == -HUGE_VAL))
    return overflow(rule);
  *lower = i.lower;
  *upper = i.upper;
  return UPLIMIT_OK;
}

inline int deliver(const Expected& e, int* rule, uplimit_expected* out) noexcept {
  for (const double v : {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2})
    if (!std::isfinite(v)) return overflow(rule);
  *out = {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2};
  return UPLIMIT_OK;
}

}  // namespace uplimit::lib
