// The profile-likelihood interval on s for a count over an uncertain background and efficiency
// (counts.hpp): {s >= 0 : lambda(s) <= chi-square quantile (1 degree) at cl}. The derivation and
// the error budget are at the top of profile.cpp.
#pragma once

#include "core/methods/counts.hpp"
#include "core/methods/limits.hpp"

namespace uplimit {

// The first rule (cl, counts) breaks for the profile interval.
[[nodiscard]] inline Rule profile_rule(double cl, const Counts& counts) {
  return counts_rule(cl, counts);
}

// The interval for valid arguments (profile_rule). `bounded`: the best fit over s >= 0;
// otherwise over every s with eff s + bkg >= 0, and a set that is then empty is (NaN, NaN). The
// upper end is +inf where lambda stays below the quantile however large s grows.
[[nodiscard]] Interval profile_interval(double cl, const Counts& counts, bool bounded);

}  // namespace uplimit
