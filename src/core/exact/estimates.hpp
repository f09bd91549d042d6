// The plain double estimates of ln m and e^x that settle the pass's Reals in all but about one
// case in a million (rounded_elementary.hpp), written once over a lane type L: the pass on one
// element evaluates them with L one double (rounded_elementary.cpp), the pass on a vector of
// elements with L a vector of doubles (pass_lanes.hpp, whose top lists L's operations). Every
// operation is one named, correctly rounded double operation of L, the same in every lane, so
// both give the same doubles. Where one double and a vector form an intermediate differently
// (an integer converted to double, a shift of a negative integer), the two forms give the same
// value and each takes the cheaper one.
#pragma once

#include <cstdint>

#include "core/exact/rounding_tables.hpp"

namespace uplimit::detail {

// ln 2 to 53 bits.
inline constexpr double ln2 = 0x1.62e42fefa39efp-1;
// Adding and subtracting 1.5 2^52 rounds a double below 2^51 in magnitude to an integer,
// nearest, ties to even.
inline constexpr double round_to_integer = 0x1.8p52;
// The estimate of e^x (exp_estimate) forms 64 x log2 e as x times the head (exact for the x it
// meets) plus x times the rest of the 64-bit log2 e, and scales its reduced argument by ln 2 / 64.
inline constexpr double log2_e_head_64 = 92.0;  // 64 times 1.4375
inline constexpr double log2_e_rest_64 =
    0x1.547652b82fe18p-2;  // 64 (0xB8AA3B295C17F0BC 2^-63 - 1.4375)
inline constexpr double ln2_by_64 = 0x1.62e42fefa39efp-7;

}  // namespace uplimit::detail

namespace uplimit::estimates {

static_assert(sizeof(detail::rounding_tables::LnEntry) == 3 * sizeof(double));
static_assert(sizeof(detail::rounding_tables::Exp2Entry) == 2 * sizeof(double));

// ln m for m a Real from 2^-149 to 1/2, as ln_pair forms it, in plain doubles:
// e ln 2 + -ln(c_j) + ln(1 + r), the series to r^5 (remainder below 2^-50.5 absolute), its terms
// grouped in pairs so that fewer operations wait on each other. Error bound, relative to |ln m|
// (at least ln 2, and at least half of |e ln 2|): the remainder 2^-50; e ln 2 with ln 2 to 53
// bits, 1.5 units of its last place, 2^-51.4; the table's hi 2^-53.5; the three additions half a
// unit each of sums below 2 |ln m|, 2^-52 each; the series' own roundings below 2^-58. In all
// below 2^-49, so t = sqrt(-2 ln m) lies within 2^-49.9 of the definition's exact value.
template <class L>
typename L::D ln_estimate(typename L::D m) {
  using D = typename L::D;
  using U = typename L::U;
  const U bits = L::bits(m);
  const U biased = L::template shr<52>(bits);
  // e = biased - 1023 as a double: converted from the integer where that is one instruction, else
  // through the bits of 2^52 + biased (exact either way).
  D ed;
  if constexpr (L::width == 1) {
    ed = static_cast<double>(static_cast<int>(biased) - 1023);
  } else {
    ed = L::sub(L::from_bits(L::or_u(biased, L::splat_u(0x4330000000000000U))),
                L::splat(0x1p52 + 1023.0));
  }
  // The entry's index, times its three doubles.
  const U j = L::and_u(L::template shr<45>(bits), L::splat_u(0x7F));
  const U at = L::add_u(L::template shl<1>(j), j);
  const D c = L::gather(&detail::rounding_tables::ln_table[0].c, at);
  const D neg_ln_hi = L::gather(&detail::rounding_tables::ln_table[0].neg_ln_hi, at);
  const D mant = L::from_bits(
      L::or_u(L::and_u(bits, L::splat_u(0x000FFFFFFFFFFFFFU)), L::splat_u(0x3FF0000000000000U)));
  const D r = L::sub(L::mul(mant, c), L::splat(1.0));  // exact
  // r - r^2/2 + r^3/3 - r^4/4 + r^5/5 = r + r^2 ((-1/2 + r/3) + r^2 (-1/4 + r/5)).
  const D r2 = L::mul(r, r);
  const D low_pair = L::add(L::splat(-0.5), L::mul(r, L::splat(1.0 / 3.0)));
  const D high_pair = L::add(L::splat(-0.25), L::mul(r, L::splat(0.2)));
  // The terms known early are summed while the series' higher terms are formed.
  const D table_part = L::add(L::add(L::mul(ed, L::splat(detail::ln2)), neg_ln_hi), r);
  return L::add(table_part, L::mul(r2, L::add(low_pair, L::mul(r2, high_pair))));
}

// e^x for -700 <= x <= 0 (x = -z^2/2 for a Real z, so that x has at most 48 significant bits), in
// plain doubles, with n the integer nearest to 64 y (y = x log2 e) and
// 2^y = 2^(n >> 6) 2^((n & 63)/64) e^u, u = (64 y - n) ln 2 / 64, |u| <= 2^-7.5. 64 y is
// formed as x 92 (exact: 48 + 5 bits) plus x times 64 times the rest of the 64-bit log2 e; the
// series e^u = 1 + u + ... + u^5/120 (remainder below 2^-54.6) is evaluated with its terms in
// pairs. Error bound, relative: 64 y - n within 2^-45 (the rest's product up to 233 in
// magnitude, rounded) and the definition's 64-bit rounding of y (2^-54 of y, 2^-48 of 64 y),
// so 2^-50.9 in 2^y; the table's hi 2^-53; the series and its roundings 2^-52; the product
// 2^-53: below 2^-49.7 in all. The wide exp's few units of the 64th bit are negligible beside
// it. (At x = 0 every step is exact and the result is 1.)
template <class L>
typename L::D exp_estimate(typename L::D x) {
  using D = typename L::D;
  using U = typename L::U;
  const D rti = L::splat(detail::round_to_integer);
  const D head = L::mul(x, L::splat(detail::log2_e_head_64));  // exact
  const D rest = L::mul(x, L::splat(detail::log2_e_rest_64));
  // Adding 1.5 2^52 leaves n, the nearest integer to head + rest (ties to even), in the low bits
  // of the sum; subtracting it again gives n as a double.
  const D shifted = L::add(L::add(head, rest), rti);
  const U n = L::sub_u(L::bits(shifted), L::bits(rti));
  const D nd = L::sub(shifted, rti);
  // head - n is exact: both are multiples of head's unit and their difference is small.
  const D u = L::mul(L::add(L::sub(head, nd), rest), L::splat(detail::ln2_by_64));
  // 1 + u + u^2/2 + u^3/6 + u^4/24 + u^5/120 = (1 + u) + u^2 ((1/2 + u/6) + u^2 (1/24 + u/120)).
  const D u2 = L::mul(u, u);
  const D low_pair = L::add(L::splat(0.5), L::mul(u, L::splat(1.0 / 6.0)));
  const D high_pair = L::add(L::splat(1.0 / 24.0), L::mul(u, L::splat(1.0 / 120.0)));
  const D series =
      L::add(L::add(L::splat(1.0), u), L::mul(u2, L::add(low_pair, L::mul(u2, high_pair))));
  // 2^((n & 63)/64): entry (n & 63) + 32, two doubles each.
  const U at = L::template shl<1>(L::add_u(L::and_u(n, L::splat_u(63)), L::splat_u(32)));
  const D table_hi = L::gather(&detail::rounding_tables::exp2_table[0].hi, at);
  // 2^(n >> 6), n >> 6 rounding toward minus infinity: it is at least -1011, and the product
  // stays a normal double, so the scaling is exact. One double shifts the signed n; a vector
  // (whose 64-bit shifts may all be logical) shifts n + 2^20 > 0, 2^14 more (2^20 a multiple of
  // 64).
  U k_biased;
  if constexpr (L::width == 1) {
    k_biased = static_cast<U>((static_cast<std::int64_t>(n) >> 6) + 1023);
  } else {
    k_biased = L::add_u(L::template shr<6>(L::add_u(n, L::splat_u(std::uint64_t{1} << 20))),
                        L::splat_u(1023 - (std::uint64_t{1} << 14)));
  }
  return L::mul(L::mul(table_hi, series), L::from_bits(L::template shl<52>(k_biased)));
}

}  // namespace uplimit::estimates
