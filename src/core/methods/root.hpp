// Root finding for the double-precision methods: Newton's method that never leaves a bracket.
#pragma once

#include <cmath>

namespace uplimit {

struct Evaluation {
  double value;
  double slope;
};

// What is known of the root of an increasing f: it lies in (lo, hi), with f(lo) = f_lo <= 0 and
// f(hi) = f_hi >= 0 where f was evaluated there (a NaN where it was not; hi infinite until a
// point with f >= 0 is seen).
struct Bracket {
  double lo;
  double f_lo;
  double hi;
  double f_hi;
};

// The root of an increasing f by Newton's method from x inside the bracket b, each evaluation
// narrowing the bracket. A step that would leave the bracket (or land on one of its ends) is
// replaced by outside(b, x), a point inside it chosen by the caller, who knows how far the
// root may be. Once both ends are known, so is a step longer than half the move before the
// last: near a root Newton's steps shrink far faster than that, and where they do not they are
// cycling from one side of an inflection to the other.
//
// Stops when a Newton step is below 2^-50 of the unknown, wherever it points: f is only known
// to its rounding, so such a step is the noise of that rounding and the root is within it.
// That test comes before the bracket's: once Newton's method has landed on the root, its next
// step may point just past the end that x has itself become, and replacing that step would
// restart far from the root (a bisection then spends some twenty evaluations closing the
// bracket onto a root already found). Also stops once the bracket is closed to 2^-52 of x or
// the replacement is not finite. Among the subnormal numbers those fractions of x are below
// the spacing of the doubles (or nothing at all): there a step or a bracket of four of the
// smallest doubles is as close as they can tell.
template <class F, class Outside>
[[nodiscard]] double newton_in_bracket(F f, double x, Bracket b, Outside outside,
                                       int max_evaluations) {
  constexpr double kTiniest = 0x1p-1072;
  double last_move = HUGE_VAL;
  double move_before = HUGE_VAL;
  for (int i = 0; i < max_evaluations; ++i) {
    const Evaluation e = f(x);
    if (e.value == 0.0) return x;
    if (e.value < 0.0) {
      b.lo = x;
      b.f_lo = e.value;
    } else {
      b.hi = x;
      b.f_hi = e.value;
    }
    const double step = e.value / e.slope;
    double next = x - step;
    const bool inside = next > b.lo && next < b.hi;  // false for a NaN step
    if (std::fabs(step) <= std::fmax(0x1p-50 * std::fabs(x), kTiniest)) return inside ? next : x;
    const bool stalled = std::isfinite(b.hi - b.lo) && std::fabs(step) > 0.5 * move_before;
    if (!inside || stalled) next = outside(b, x);
    if (!(b.hi - b.lo > std::fmax(0x1p-52 * std::fabs(x), kTiniest)) || !std::isfinite(next))
      return x;
    move_before = last_move;
    last_move = std::fabs(next - x);
    x = next;
  }
  return x;
}

// The root of an increasing f in (lo, hi), given f(lo) = f_lo <= 0 <= f(hi) = f_hi: Newton's
// method from the point of false position, and the point of false position again wherever a
// Newton step would leave the bracket (which a step from the convex side of a root does; a
// bisection there could take hundreds of steps to reach a root far smaller than the bracket).
// Two cases where that point does not serve:
//  - It rounds onto an end of the bracket: by the chord, the root is within the rounding of
//    that end (the value there is noise, as where a construction's root sits on its bracket's
//    end). Once per root, the next double inside that end is tried: where the sign changes
//    there the bracket is closed. Where it does not, the chord misled (f is flat at that end)
//    and halving the bracket is what makes progress.
//  - It makes no progress: f bends so that one end stays put and the points of false position
//    creep toward the root from the other. Unless the bracket has at least halved since the
//    last such point, the next one is its midpoint.
template <class F>
[[nodiscard]] double increasing_root(F f, double lo, double f_lo, double hi, double f_hi) {
  double width_before = HUGE_VAL;
  bool probed = false;
  auto false_position = [&](const Bracket& b, double) {
    const double width = b.hi - b.lo;
    const bool slow = width > 0.5 * width_before;
    width_before = width;
    const double p = b.lo - b.f_lo * (width / (b.f_hi - b.f_lo));
    if (!probed && (p <= b.lo || p >= b.hi)) {
      probed = true;
      return p <= b.lo ? std::nextafter(b.lo, b.hi) : std::nextafter(b.hi, b.lo);
    }
    return p > b.lo && p < b.hi && !slow ? p : 0.5 * (b.lo + b.hi);
  };
  const Bracket b{lo, f_lo, hi, f_hi};
  return newton_in_bracket(f, false_position(b, lo), b, false_position, 200);
}

// The root of an increasing f above lo (f(lo) = f_lo < 0) whose other end is not known: the
// bracket grows by doubling its width from `width` until f changes sign, then
// increasing_root in it. +inf where no double above lo reaches the sign change.
template <class F>
[[nodiscard]] double root_above(F f, double lo, double f_lo, double width) {
  double hi = lo + width;
  double f_hi = f(hi).value;
  while (f_hi < 0.0 && std::isfinite(hi)) {
    lo = hi;
    f_lo = f_hi;
    width *= 2.0;
    hi = lo + width;
    f_hi = f(hi).value;
  }
  if (!std::isfinite(hi)) return HUGE_VAL;
  return increasing_root(f, lo, f_lo, hi, f_hi);
}

}  // namespace uplimit
