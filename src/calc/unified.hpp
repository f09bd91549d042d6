// The unified (likelihood-ratio ordered) confidence interval for the mean of a Gaussian of
// known standard deviation, the mean known not to be negative.
//
// A new computation beside the console's: double precision throughout, not the single-precision
// Reals of the pass. Pure: no state, no faults; invalid arguments are the caller's to refuse.
#pragma once

namespace uplimit {

struct UnifiedInterval {
  double lower;
  double upper;
};

// The interval for one observation x of N(mu, 1), mu >= 0, at confidence level cl.
// Needs 0.5 <= cl < 1 and x not a NaN (x may be infinite).
[[nodiscard]] UnifiedInterval unified_interval_unit(double cl, double x);

// Q(t) = P(N(0,1) > t) and its inverse for 0 < p < 1, each to a few units in the last place
// (exposed for the tests).
[[nodiscard]] double upper_tail(double t);
[[nodiscard]] double upper_tail_inverse(double p);

}  // namespace uplimit
