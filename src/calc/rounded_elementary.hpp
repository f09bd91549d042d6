// The two wide values of a pass, each rounded once to double: D(ln m) of the quantile and
// D(e^x s) of the distribution function. They are evaluated here in pairs of doubles with their
// own tables and polynomials, only the double operations of real.hpp: the same doubles on every
// IEEE platform, whatever its long double. The wide functions of elementary.hpp remain the
// definition; the tests compare the two over every input of the pass.
#pragma once

#include "calc/real.hpp"

namespace uplimit::detail {

// A value close to the rounding of its wide definition. nearest is the double nearest to the
// pair evaluated here. The wide functions are within a few units of the 64th bit of the exact
// value and the pair within 2^-65.5 of it, so the definition rounds to nearest too, unless the
// exact value lies within 2^-59 relative of a rounding boundary (near_boundary). Then it
// rounds to nearest or to other, the double on the far side of that boundary.
struct DoubleRounding {
  double nearest;
  double other;
  bool near_boundary;
};

// ln m for m a Real from 2^-149 to 1/2, as the wide logarithm defines it (ln 2 rounded to 64 bits
// times log2 m): D() of it, and the rounding with its boundary test.
[[nodiscard]] double ln_to_double(double m);
[[nodiscard]] DoubleRounding ln_rounding(double m);

// e^x s for -700 <= x <= 0 (x = -z^2/2 for a Real z) and a Real s of magnitude 2^-11 to 8, as the
// wide exp defines e^x (the exponent x log2 e rounded to 64 bits, then its power of two): D() of
// the product, and the rounding with its boundary test.
[[nodiscard]] double exp_product_to_double(double x, Real s);
[[nodiscard]] DoubleRounding exp_product_rounding(double x, Real s);

}  // namespace uplimit::detail
