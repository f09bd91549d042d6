// The limits physicists quote, in double precision: for a Gaussian measurement x0 +- sigma of a
// mean mu >= 0, and for a count n over a known expected background b of a signal mean s >= 0.
//
// A new computation beside the console's single-precision pass, which keeps its own bytes. Pure
// and thread-safe: no state, no faults. Every function needs valid arguments (the library
// refuses the others before calling): 0 < cl < 1 (0.5 <= cl < 1 for the Gaussian unified
// interval), x0 finite, sigma > 0 and finite, n >= 0, b >= 0 and finite; for the count methods
// also the ranges of count_domain.hpp (count_rule), where each result is within 1e-9 absolute
// (in units of sigma, or counts) or 1e-12 relative of the exact value, whichever is larger, as
// derived in the .cpp files. Outside those ranges nothing is promised: the unified
// construction's index of pieces, for one, overflows for n near 2^63.
#pragma once

#include <cstdint>

namespace uplimit {

// The methods of the functions that take one.
enum class Method {
  classical,    // the Neyman upper limit
  bayes,        // a flat prior on the mean >= 0
  unified,      // the unified (likelihood-ratio ordered) construction, tables' convention
  unified_raw,  // the unified construction as it stands
};

// Whether a method's number (the C interface numbers them as Method does) is a unified one;
// false for a number that is no method.
[[nodiscard]] constexpr bool unified_method(int method) {
  return method == static_cast<int>(Method::unified) ||
         method == static_cast<int>(Method::unified_raw);
}

struct Interval {
  double lower;
  double upper;
};

// What a limit is expected to be when there is no signal.
struct Expected {
  double mean;    // the mean over the background-only outcomes (the sensitivity)
  double median;  // the limits at the outcomes of quantile q, q = 1/2 (median),
  double minus2;  //   Phi(-2), Phi(-1), Phi(1) and Phi(2) (minus2 ... plus2)
  double minus1;
  double plus1;
  double plus2;
};

// ---- Gaussian measurement (gauss_limits.cpp) ----

// x0 + sigma z(cl), z the standard normal quantile.
[[nodiscard]] double gauss_classical(double cl, double x0, double sigma);

// The upper limit u with P(mu <= u | x0) = cl for a flat prior on mu >= 0, that is
// Q((u - x0) / sigma) = (1 - cl) Q(-x0 / sigma) with Q the upper tail of N(0, 1): computed
// through the tails, so that it is right for every x0, far below zero too.
[[nodiscard]] double gauss_bayes(double cl, double x0, double sigma);

// The expected upper limit of `method` with mu = 0 (expected.cpp): the band at x0 = sigma z(q)
// and the mean over x0 ~ N(0, sigma^2). For the unified methods, the upper end of the unified
// interval (the Gaussian construction has no gaps: both conventions agree).
[[nodiscard]] Expected gauss_expected(Method method, double cl, double sigma);

// ---- Poisson count (poisson_limits.cpp) ----

// The s with P(N <= n | s + b) = 1 - cl: may be negative when b is large against n.
[[nodiscard]] double poisson_classical(double cl, std::int64_t n, double b);

// The s with P(N <= n | s + b) / P(N <= n | b) = 1 - cl (a flat prior on s >= 0; the same
// as CLs for one count).
[[nodiscard]] double poisson_bayes(double cl, std::int64_t n, double b);

// ---- Poisson unified interval (poisson_unified.cpp) and expected limits (expected.cpp) ----

// The unified interval for n over b, raw (the hull of the accepted s) or with the tables'
// convention (the upper end the supremum of the raw upper end over all b' >= b).
[[nodiscard]] Interval poisson_unified(double cl, std::int64_t n, double b, bool raw);

// The expected upper limit of `method` with s = 0: the mean over n ~ Poisson(b), and the
// limits at the smallest n with P(N <= n | b) >= q.
[[nodiscard]] Expected poisson_expected(Method method, double cl, double b);

}  // namespace uplimit
