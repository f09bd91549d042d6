// How the pairs of doubles of src/core/exact/rounded_elementary.hpp round against the wide
// definition: the tests use it to show that where the definition may round a pass's ln or exp
// product to the other double, the stored Real is the same.
#pragma once

#include "core/exact/real.hpp"

namespace uplimit::reference {

// A value close to the rounding of its wide definition. nearest is the double nearest to the
// pair. The wide functions are within a few units of the 64th bit of the exact value and the
// pair within 2^-65.5 of it, so the definition rounds to nearest too, unless the exact value
// lies within 2^-59 relative of a rounding boundary (near_boundary). Then it rounds to nearest
// or to other, the double on the far side of that boundary.
struct DoubleRounding {
  double nearest;
  double other;
  bool near_boundary;
};

// D(ln m) for m a Real from 2^-149 to 1/2, with its boundary test (detail::ln_pair).
[[nodiscard]] DoubleRounding ln_rounding(double m);

// D(e^x s) for -700 <= x <= 0 and a Real s of magnitude 2^-11 to 8, with its boundary test
// (detail::exp_product_pair).
[[nodiscard]] DoubleRounding exp_product_rounding(double x, Real s);

}  // namespace uplimit::reference
