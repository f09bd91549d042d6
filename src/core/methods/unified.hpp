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

// A confidence level with what every interval at that level needs of it: alpha = 1 - cl and
// the quantiles zl = z(cl), zc = z((1 + cl) / 2). The quantiles take some two fifths of an
// interval's time, so a caller with many observations at a few levels prepares each level
// once; the intervals are the same, bit for bit, as from cl itself.
struct UnifiedLevel {
  double cl;
  double alpha;
  double zl;
  double zc;
};

// Needs 0.5 <= cl < 1.
[[nodiscard]] UnifiedLevel unified_level(double cl);

// The interval for one observation x of N(mu, 1), mu >= 0, at confidence level cl.
// Needs 0.5 <= cl < 1 and x not a NaN (x may be infinite).
[[nodiscard]] UnifiedInterval unified_interval_unit(double cl, double x);
[[nodiscard]] UnifiedInterval unified_interval_unit(const UnifiedLevel& level, double x);

// The interval in x0's units for an observation x0 of N(mu, sigma^2): each end rounded outward
// by a bound on its whole error (derived in unified.cpp), so that it holds the exact interval.
// Needs 0.5 <= cl < 1, x0 finite, sigma positive and finite; an end beyond the double range
// is infinite (or, for the lower end, a NaN).
[[nodiscard]] UnifiedInterval unified_interval_scaled(double cl, double x0, double sigma);
[[nodiscard]] UnifiedInterval unified_interval_scaled(const UnifiedLevel& level, double x0,
                                                      double sigma);

}  // namespace uplimit
