#include "calc/real.hpp"

#include <cmath>

namespace uplimit {

Real store_real(double v) {
  // A magnitude of 2^128 - 2^103 or more rounds beyond the largest Real: the overflow fault,
  // decided before the conversion (which would give infinity) so that no value is delivered.
  if (std::fabs(v) >= 0x1.ffffffp127) raise_arith_fault(ArithFault::overflow);
  // In range, the conversion rounds to 24 bits, nearest even, and gives subnormal Reals or
  // zero below 2^-126 with no fault.
  return static_cast<Real>(v);
}

double d_div(double a, double b) {
  if (b == 0.0) {
    raise_arith_fault(a == 0.0 || std::isnan(a) ? ArithFault::invalid_operation
                                               : ArithFault::division_by_zero);
  }
  return a / b;
}

// Placeholder until the wide arithmetic lands.
double round_product_to_double(Wide w, Real r) { return static_cast<double>(w * r); }

}  // namespace uplimit
