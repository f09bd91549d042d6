// Root finding for the double-precision methods: a bracketed Newton iteration that never
// leaves its bracket.
#pragma once

#include <cmath>

namespace uplimit {

struct Evaluation {
  double value;
  double slope;
};

// The root of an increasing f in (lo, hi), given f(lo) = f_lo <= 0 <= f(hi) = f_hi: Newton's
// method from the point of false position, and the point of false position again wherever a
// Newton step would leave the bracket (which a step from the convex side of a root does; a
// bisection there could take hundreds of steps to reach a root far smaller than the bracket).
// A bisection only where false position makes no progress. Stops when a step moves the
// unknown by less than 2^-50 of itself.
template <class F>
[[nodiscard]] double increasing_root(F f, double lo, double f_lo, double hi, double f_hi) {
  auto false_position = [&] {
    const double p = lo - f_lo * ((hi - lo) / (f_hi - f_lo));
    return p > lo && p < hi ? p : 0.5 * (lo + hi);
  };
  double x = false_position();
  for (int i = 0; i < 200; ++i) {
    const Evaluation e = f(x);
    if (e.value == 0.0) return x;
    if (e.value < 0.0) {
      lo = x;
      f_lo = e.value;
    } else {
      hi = x;
      f_hi = e.value;
    }
    double next = x - e.value / e.slope;
    if (!(next > lo && next < hi)) next = false_position();  // also catches a NaN step
    const double moved = std::fabs(next - x);
    x = next;
    if (moved <= 0x1p-50 * std::fabs(x) || !(hi - lo > 0x1p-52 * std::fabs(x))) return x;
  }
  return x;
}

}  // namespace uplimit
