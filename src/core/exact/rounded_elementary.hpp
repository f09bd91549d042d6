// The wide values of a pass, each rounded once to double: D(ln m) of the quantile and D(e^x s)
// of the distribution function, and the correctly rounded square root. ln and exp are evaluated
// here with their own tables and polynomials and only the double operations of real.hpp (so the
// same on every IEEE platform, whatever its long double): first as plain double estimates, which
// settle the Real that the pass stores in all but about one case in a million, and for the rest in
// pairs of doubles, close enough to round as the definition does. The definition is the wide
// (64-bit significand) exp and ln, which the tests keep (tests/reference/) and compare the pass's
// Reals with over every input.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/exact/real.hpp"

namespace uplimit::detail {

// ---- estimates: plain doubles -------------------------------------------------------------
//
// The common path of the pass: each estimate lies so close to its wide definition that a
// Real formed from it (after a division or a square root) is the definition's Real unless it
// comes near a rounding boundary of the Real, which clear_of_real_boundary (gauss.hpp) detects;
// about one value in a million then takes the pairs below.

// ln m for m a Real from 2^-149 to 1/2, within 2^-49 relative of the wide logarithm.
[[nodiscard]] double ln_estimate(double m);

// e^x for x = -z^2/2 with z a Real and -700 <= x <= 0 (so that x has at most 48 significant
// bits): within 2^-49.7 relative of the wide exp. (The product with s, a Real, is left to the
// caller, so that the operations before it need not wait for s.)
[[nodiscard]] double exp_estimate(double x);

// ---- pairs of doubles: the rounding of the definition ----------------------------------------

// A value held to about 106 bits as the unevaluated sum hi + lo, hi the sum rounded to nearest.
struct Pair {
  double hi;
  double lo;
};

// ln m for m a Real from 2^-149 to 1/2, as the wide logarithm defines it (ln 2 rounded to 64 bits
// times log2 m): the pair, within 2^-66 relative of the definition's exact value, and D() of it.
[[nodiscard]] Pair ln_pair(double m);
[[nodiscard]] double ln_to_double(double m);

// e^x s for -700 <= x <= 0 (x = -z^2/2 for a Real z) and a Real s of magnitude 2^-11 to 8, as the
// wide exp defines e^x (the exponent x log2 e rounded to 64 bits, then its power of two): the
// product as the pair times 2^k (the pair within 2^-65.5 relative of the definition's exact
// value), and D() of it.
[[nodiscard]] Pair exp_product_pair(double x, Real s, int& k);
[[nodiscard]] double exp_product_to_double(double x, Real s);

// ---- the square root ------------------------------------------------------------------------

[[nodiscard]] double real_sqrt_general(double x);

// The correctly rounded square root; a negative x is the domain error of "sqrt".
[[nodiscard]] inline double real_sqrt(double x) {
  if (x >= 0.0) [[likely]]
    return std::sqrt(x);
  return real_sqrt_general(x);
}

}  // namespace uplimit::detail
