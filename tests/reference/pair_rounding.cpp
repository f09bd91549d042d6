#include "reference/pair_rounding.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/exact/rounded_elementary.hpp"

namespace uplimit::reference {
namespace {

using detail::Pair;

// nearest, with the neighbour across the nearer boundary and the boundary test, for a pair
// whose hi is its sum rounded to nearest (fast_two_sum gives that) and within tolerance of a
// value known to within 2^-62 relative. The rounding interval of hi reaches half the gap to the
// neighbour on the side of lo (at a power of two the gap below is half the one above); the
// test asks whether lo comes within 2^-7 units of the last place of that boundary, about
// 2^-59 relative to hi. Every quantity compared is exact: the gap and its half are powers of
// two, and so is the margin.
DoubleRounding rounding_of(Pair p) {
  const auto bits = std::bit_cast<std::uint64_t>(p.hi);
  const bool away_from_zero = (p.lo > 0.0) == (p.hi > 0.0);
  const double other = std::bit_cast<double>(away_from_zero ? bits + 1 : bits - 1);
  const double half_gap = d_mul(std::fabs(d_sub(other, p.hi)), 0.5);
  // One unit in the last place of hi times 2^-7: the gap above hi, scaled.
  const double up = std::bit_cast<double>((bits & 0x7FFFFFFFFFFFFFFFU) + 1);
  const double margin = d_mul(d_sub(up, std::fabs(p.hi)), 0x1p-7);
  return {p.hi, other, std::fabs(p.lo) >= d_sub(half_gap, margin)};
}

// 2^n for -1022 <= n <= 1023, built from its bits.
double power_of_two(int n) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52);
}

}  // namespace

DoubleRounding ln_rounding(double m) { return rounding_of(detail::ln_pair(m)); }

// The scaling by 2^k is exact: k >= -1010 and the product stays above 2^-1022 for
// |s| >= 2^-11.
DoubleRounding exp_product_rounding(double x, Real s) {
  int k = 0;
  const DoubleRounding r = rounding_of(detail::exp_product_pair(x, s, k));
  const double scale = power_of_two(k);
  return {d_mul(r.nearest, scale), d_mul(r.other, scale), r.near_boundary};
}

}  // namespace uplimit::reference
