// The lane type of the pass on one element: one double, each operation a named rounding of
// real.hpp or an integer operation on the double's bits. The formulas written once over a lane
// type (estimates.hpp, gauss_chain.hpp) take it here, and a vector unit's lanes in the library
// (pass_lanes.hpp lists the operations). A mask is a bool.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/exact/real.hpp"
#include "core/exact/rounded_elementary.hpp"

namespace uplimit::detail {

struct OneLane {
  using D = double;
  using U = std::uint64_t;
  using M = bool;
  static constexpr int width = 1;
  static D splat(double v) { return v; }
  static U splat_u(std::uint64_t v) { return v; }
  static D add(D a, D b) { return d_add(a, b); }
  static D sub(D a, D b) { return d_sub(a, b); }
  static D mul(D a, D b) { return d_mul(a, b); }
  // The formulas divide only by what cannot be zero (1 + p |z|, sqrt(2 pi), a denominator of at
  // least 1): the quotient of a possibly zero divisor (x - x0) / sigma stays outside them.
  static D div(D a, D b) { return d_div_nonzero(a, b); }
  // The correctly rounded root, with its domain error where the argument is negative.
  static D sqrt(D a) { return real_sqrt(a); }
  static D neg(D a) { return -a; }
  static D abs(D a) { return std::fabs(a); }
  // The store of a Real (nearest even, subnormals kept), widened back exactly.
  static D round_to_real(D a) { return static_cast<double>(store_real_in_range(a)); }
  static U bits(D a) { return std::bit_cast<std::uint64_t>(a); }
  static D from_bits(U a) { return std::bit_cast<double>(a); }
  template <int n>
  static U shr(U a) {
    return a >> n;
  }
  template <int n>
  static U shl(U a) {
    return a << n;
  }
  static U and_u(U a, U b) { return a & b; }
  static U or_u(U a, U b) { return a | b; }
  static U add_u(U a, U b) { return a + b; }
  static U sub_u(U a, U b) { return a - b; }
  static D gather(const double* base, U index) { return base[index]; }
  static M lt(D a, D b) { return a < b; }
  static M gt(D a, D b) { return a > b; }
  static M ge(D a, D b) { return a >= b; }
  static M gt_i(U a, U b) { return static_cast<std::int64_t>(a) > static_cast<std::int64_t>(b); }
  static M both(M a, M b) { return a && b; }
  static M either(M a, M b) { return a || b; }
  static M flip(M a) { return !a; }
  static M select_mask(M m, M a, M b) { return m ? a : b; }
  static D select(M m, D a, D b) { return m ? a : b; }
  static unsigned lanes(M m) { return m ? 1U : 0U; }
};

}  // namespace uplimit::detail
