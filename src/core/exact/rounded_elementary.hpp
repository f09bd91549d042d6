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
// comes near a rounding boundary of the Real, which clear_of_real_boundary detects; about one
// value in a million then takes the pairs below.

// ln m for m a Real from 2^-149 to 1/2, within 2^-49 relative of the wide logarithm.
[[nodiscard]] double ln_estimate(double m);

// e^x for x = -z^2/2 with z a Real and -700 <= x <= 0 (so that x has at most 48 significant
// bits): within 2^-49.7 relative of the wide exp. (The product with s, a Real, is left to the
// caller, so that the operations before it need not wait for s.)
[[nodiscard]] double exp_estimate(double x);

// Below 2^-126 the Reals are the multiples of 2^-149: v in units of 2^-149 lies more than
// 2^-20 of a unit from every midpoint between two of them (its error, 2^-45 of at most 2^23
// units, is far smaller).
[[nodiscard]] bool clear_of_subnormal_real_boundary(double v);

// Whether a positive v lies more than 2^-45 relative from every rounding boundary of the Real
// (the midpoints between Reals): then every value within 2^-46 relative of v stores as the
// same Real. Decided on v's bits: the 29 bits below a Real's 24 hold the position between two
// Reals, and the boundary is at 2^28; 256 units of the double on either side are excluded. At
// a power of two the Reals below are twice as dense, and their boundary is again the pattern
// 2^28 of the binade below, so no other case arises.
[[nodiscard]] inline bool clear_of_real_boundary(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  // Biased exponent 897: 2^-126, the smallest normal Real.
  if ((bits >> 52) < 897) [[unlikely]]
    return clear_of_subnormal_real_boundary(v);
  const std::uint64_t position = bits & 0x1FFFFFFFU;
  constexpr std::uint64_t boundary = std::uint64_t{1} << 28;
  const std::uint64_t distance = position > boundary ? position - boundary : boundary - position;
  return distance > 256;
}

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
