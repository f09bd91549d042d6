#include "core/rounded_elementary.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/uint128.hpp"

namespace uplimit::detail {
namespace {

// ---- pairs of doubles -----------------------------------------------------------------------
//
// A pair hi + lo holds a value to about 106 bits. Every operation below is one named double
// rounding of real.hpp; the three building blocks are exact (no rounding error at all) under the
// conditions stated, so that the error of an evaluation is that of the few plain roundings
// counted at its top.

struct Pair {
  double hi;
  double lo;
};

// a + b exactly, for |a| >= |b| or a = 0 (Dekker): hi is the sum rounded to nearest even and
// lo the rounding error.
Pair fast_two_sum(double a, double b) {
  const double hi = d_add(a, b);
  return {hi, d_sub(b, d_sub(hi, a))};
}

// a + b exactly, for any order of magnitude (Knuth).
Pair two_sum(double a, double b) {
  const double hi = d_add(a, b);
  const double b_part = d_sub(hi, a);
  const double a_part = d_sub(hi, b_part);
  return {hi, d_add(d_sub(a, a_part), d_sub(b, b_part))};
}

// a as hi + lo with hi of at most 26 significant bits and lo of at most 26 (Veltkamp; no
// overflow for |a| < 2^995).
Pair split(double a) {
  const double c = d_mul(134217729.0, a);  // 2^27 + 1
  const double hi = d_sub(c, d_sub(c, a));
  return {hi, d_sub(a, hi)};
}

// a b exactly (Dekker): hi the product rounded to nearest even, lo its error. Each partial
// product of two halves fits in 53 bits.
Pair two_product(double a, double b, Pair b_split) {
  const double hi = d_mul(a, b);
  const Pair as = split(a);
  const double err =
      d_add(d_add(d_add(d_sub(d_mul(as.hi, b_split.hi), hi), d_mul(as.hi, b_split.lo)),
                  d_mul(as.lo, b_split.hi)),
            d_mul(as.lo, b_split.lo));
  return {hi, err};
}

// 2^n for -1022 <= n <= 1023, built from its bits.
double power_of_two(int n) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52);
}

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

// ---- ln --------------------------------------------------------------------------------------
//
// ln m = e ln 2 + ln(mant) for m = mant 2^e, mant in [1, 2). With c_j, a 24-bit reciprocal of
// the centre of the j-th of 128 intervals of mant (j its first seven fraction bits),
// ln(mant) = -ln(c_j) + ln(1 + r), r = mant c_j - 1 exact (24 by 24 bits, then a subtraction
// within a factor of two) and |r| <= 2^-8 + 2^-24. ln(1 + r) = r - r^2/2 + ... + r^8/8: the
// series' remainder is below |r|^9 / 9 < 2^-75. The wide logarithm is ln2_64 log2(m), ln 2
// rounded to 64 bits, that is ln m (1 + ln2_64_excess); the product with the excess is added.
//
// Error bound: |ln m| >= ln 2 over the range. The table holds -ln(c_j) within 2^-106, e ln 2
// is exact in its 44-bit part and within 2^-90 in the rest. The series beyond r (below 2^-17 in
// magnitude) is formed in double within 2^-69.4, and the five additions into the low part,
// whose partial sums stay below 2^-16, round within 2^-70 each. In all below 2^-66.9 absolute,
// 2^-66.4 relative: the pair lies within 2^-66 relative of the wide logarithm's exact value,
// which FYL2X rounds within one unit of the 64th bit (2^-63).

// c_j, -ln(c_j) as hi + lo: from scripts/make_rounding_tables.py.
struct LnEntry {
  double c;
  double neg_ln_hi;
  double neg_ln_lo;
};
constexpr LnEntry ln_table[128] = {
    {0x1.fe01fe0000000p-1, 0x1.ff00ac2b10bc0p-9, 0x1.6821ad5a97dfep-63},
    {0x1.fa11ca0000000p-1, 0x1.7dc49e7810addp-7, 0x1.8494a240c11b8p-61},
    {0x1.f6310a0000000p-1, 0x1.3cea5df46a5c8p-6, -0x1.765a22a70ef09p-61},
    {0x1.f25f640000000p-1, 0x1.b9fc0afaf91a1p-6, 0x1.ea334206f1a7fp-65},
    {0x1.ee9c800000000p-1, 0x1.1b0d90923d990p-5, -0x1.e9ae9df101997p-60},
    {0x1.eae8080000000p-1, 0x1.58a5b57c8e4dcp-5, 0x1.c6a8e74f1fcffp-61},
    {0x1.e741aa0000000p-1, 0x1.95c836cc8e3f4p-5, 0x1.e683b0fa78541p-61},
    {0x1.e3a9180000000p-1, 0x1.d276b22db0b5dp-5, -0x1.7870f0ef4ab4bp-59},
    {0x1.e01e020000000p-1, 0x1.075982498e472p-4, -0x1.fb25acff68f9dp-59},
    {0x1.dca01e0000000p-1, 0x1.253f6120a1419p-4, -0x1.8a1259e302f7ap-58},
    {0x1.d92f220000000p-1, 0x1.42edcd9a646f2p-4, -0x1.5f1582feaf49bp-58},
    {0x1.d5cac80000000p-1, 0x1.60658ad3750c4p-4, -0x1.188458ebcc614p-58},
    {0x1.d272ca0000000p-1, 0x1.7da76907b12cfp-4, -0x1.73b7eff915a12p-60},
    {0x1.cf26e60000000p-1, 0x1.9ab42252033afp-4, -0x1.c99e337dce8bep-63},
    {0x1.cbe6da0000000p-1, 0x1.b78c7d2b0edb1p-4, -0x1.fcf0f47751aabp-58},
    {0x1.c8b2660000000p-1, 0x1.d4313a96cb361p-4, 0x1.4b0dd7773d0fep-58},
    {0x1.c5894e0000000p-1, 0x1.f0a30391162cap-4, -0x1.80d0c48b83f68p-62},
    {0x1.c26b540000000p-1, 0x1.06714f3ca5972p-3, -0x1.4e7379db88c08p-59},
    {0x1.bf583e0000000p-1, 0x1.14785c6e742bep-3, -0x1.4477d42daf5b9p-57},
    {0x1.bc4fd60000000p-1, 0x1.2266f328a5acep-3, 0x1.e47c0717be8bbp-61},
    {0x1.b951e20000000p-1, 0x1.303d74c647fddp-3, 0x1.6b5199274c898p-57},
    {0x1.b65e2e0000000p-1, 0x1.3dfc2c26cc62bp-3, -0x1.93a8d9e3256b5p-62},
    {0x1.b374840000000p-1, 0x1.4ba37269a55f0p-3, -0x1.f367d96839876p-57},
    {0x1.b094b40000000p-1, 0x1.5933896982097p-3, 0x1.7116d231c3f5dp-57},
    {0x1.adbe880000000p-1, 0x1.66acd4072ad51p-3, -0x1.d201c9c47fc0fp-59},
    {0x1.aaf1d20000000p-1, 0x1.740f93fc037bap-3, 0x1.dfce1e9130fd3p-57},
    {0x1.a82e660000000p-1, 0x1.815c059c357ffp-3, -0x1.89e4bbf1dee80p-58},
    {0x1.a574100000000p-1, 0x1.8e92902886d46p-3, -0x1.169d814e56763p-57},
    {0x1.a2c2a80000000p-1, 0x1.9bb36547dfb89p-3, -0x1.8a1c998d17394p-61},
    {0x1.a01a020000000p-1, 0x1.a8becdf082f1cp-3, 0x1.493c82b98db76p-58},
    {0x1.9d79f20000000p-1, 0x1.b5b51740fb5abp-3, 0x1.f327f7825570fp-57},
    {0x1.9ae24e0000000p-1, 0x1.c2968890c18cbp-3, -0x1.6f6c364d84555p-64},
    {0x1.9852f00000000p-1, 0x1.cf6359209c5eep-3, 0x1.639a216c061e3p-57},
    {0x1.95cbb00000000p-1, 0x1.dc1bcdcabec8bp-3, 0x1.c34c632d8b75fp-57},
    {0x1.934c680000000p-1, 0x1.e8c0250aa5a60p-3, -0x1.2e03a39ca7345p-59},
    {0x1.90d4f20000000p-1, 0x1.f550a0ecb7b4bp-3, -0x1.5057e10ede540p-64},
    {0x1.8e65280000000p-1, 0x1.00e6c38ad501ep-2, 0x1.88d52b24cad58p-58},
    {0x1.8bfce80000000p-1, 0x1.071b860cd590dp-2, 0x1.f1707f98133d5p-58},
    {0x1.899c100000000p-1, 0x1.0d46b3d9ab750p-2, 0x1.a1f63b293b43ap-56},
    {0x1.87427c0000000p-1, 0x1.13686fa13a8b1p-2, -0x1.0a675a9140c2cp-58},
    {0x1.84f00c0000000p-1, 0x1.1980d34542370p-2, -0x1.10c2e4dad040fp-56},
    {0x1.82a4a00000000p-1, 0x1.1f8ffa248a2f3p-2, -0x1.49fdf99b6f5b1p-56},
    {0x1.8060180000000p-1, 0x1.2596011df763ap-2, -0x1.deed8ae041291p-59},
    {0x1.7e22560000000p-1, 0x1.2b93013789d31p-2, -0x1.64eb73873ef99p-56},
    {0x1.7beb3a0000000p-1, 0x1.31871a4144190p-2, -0x1.7135ba3e86ad9p-57},
    {0x1.79baa60000000p-1, 0x1.37726827fd863p-2, -0x1.6c589289f1453p-57},
    {0x1.7790820000000p-1, 0x1.3d54f7e81f71cp-2, -0x1.bea6701908e51p-56},
    {0x1.756cac0000000p-1, 0x1.432ef2f84e814p-2, -0x1.bc98b83e79d6fp-59},
    {0x1.734f0c0000000p-1, 0x1.490068ec009d2p-2, 0x1.c201e6ee8196ap-56},
    {0x1.7137860000000p-1, 0x1.4ec9758200275p-2, -0x1.7450d828f6d1ap-57},
    {0x1.6f26020000000p-1, 0x1.548a2aa6dd268p-2, -0x1.a89d025e1c2ffp-57},
    {0x1.6d1a620000000p-1, 0x1.5a42ac334cfe4p-2, 0x1.b38694373d63fp-57},
    {0x1.6b14900000000p-1, 0x1.5ff308ea793dbp-2, -0x1.7c60de1bc6f0bp-57},
    {0x1.6914740000000p-1, 0x1.659b56383e1f4p-2, 0x1.896c2aad6c368p-56},
    {0x1.6719f40000000p-1, 0x1.6b3bb05b59444p-2, -0x1.e215d15ac1e2bp-58},
    {0x1.6524f80000000p-1, 0x1.70d42f1789238p-2, -0x1.a1663f757c6a9p-56},
    {0x1.63356c0000000p-1, 0x1.7664dfcb9dbd2p-2, 0x1.7695119c1e7e7p-56},
    {0x1.614b360000000p-1, 0x1.7bede21f7afc4p-2, 0x1.8fc38c45e0623p-60},
    {0x1.5f66440000000p-1, 0x1.816f3fb20d49fp-2, 0x1.1b8513aa2074bp-61},
    {0x1.5d867c0000000p-1, 0x1.86e91a5b30ba1p-2, 0x1.27cd8d7a51445p-58},
    {0x1.5babcc0000000p-1, 0x1.8c5b7dad8b48dp-2, 0x1.a2a9646004a3ap-57},
    {0x1.59d6200000000p-1, 0x1.91c67bf45a84dp-2, -0x1.60e0c9ddf57d7p-56},
    {0x1.5805600000000p-1, 0x1.972a345135159p-2, -0x1.da3f62d5f39d1p-56},
    {0x1.56397c0000000p-1, 0x1.9c86af25c0865p-2, -0x1.0f7eece03541cp-56},
    {0x1.54725e0000000p-1, 0x1.a1dc07915b999p-2, -0x1.9f6d76b34af3ep-56},
    {0x1.52aff60000000p-1, 0x1.a72a47a2bd9f0p-2, 0x1.4b1da5133076dp-56},
    {0x1.50f22e0000000p-1, 0x1.ac718c598b0e4p-2, 0x1.0958f5c2d4870p-57},
    {0x1.4f38f60000000p-1, 0x1.b1b1e177dfc5cp-2, 0x1.18f2c80ece010p-61},
    {0x1.4d843c0000000p-1, 0x1.b6eb599bcf35ep-2, -0x1.28dbccd6b94e7p-56},
    {0x1.4bd3ee0000000p-1, 0x1.bc1e083cdad0bp-2, -0x1.51978faf6c115p-56},
    {0x1.4a27fa0000000p-1, 0x1.c14a01ad5f034p-2, 0x1.2bc35ea46185fp-56},
    {0x1.4880520000000p-1, 0x1.c66f4ea3f6ff8p-2, 0x1.afb5c6fc55665p-57},
    {0x1.46dce40000000p-1, 0x1.cb8e04fcd7ad4p-2, 0x1.97bbb35ab30acp-56},
    {0x1.453d9e0000000p-1, 0x1.d0a63b7321e65p-2, -0x1.06198f3eca4dcp-56},
    {0x1.43a2740000000p-1, 0x1.d5b7f6a62c696p-2, 0x1.5c4136354ece4p-57},
    {0x1.420b520000000p-1, 0x1.dac35526c5957p-2, 0x1.5cb9a874cbe06p-56},
    {0x1.40782e0000000p-1, 0x1.dfc856946d5c7p-2, 0x1.098458bb5a8a9p-58},
    {0x1.3ee8f40000000p-1, 0x1.e4c71b0e87705p-2, -0x1.0ac36ddbd7d63p-56},
    {0x1.3d5d9a0000000p-1, 0x1.e9bfa37586206p-2, 0x1.a8eb7125c1e74p-58},
    {0x1.3bd60e0000000p-1, 0x1.eeb20b000ddf8p-2, 0x1.3a6e2ca16857ap-58},
    {0x1.3a52440000000p-1, 0x1.f39e5a4011e60p-2, 0x1.f601bf78a4879p-56},
    {0x1.38d22e0000000p-1, 0x1.f884a0dbe9ecfp-2, 0x1.de0ace16e94b1p-56},
    {0x1.3755be0000000p-1, 0x1.fd64ef2361583p-2, -0x1.14b0eeb21757ep-57},
    {0x1.35dce60000000p-1, 0x1.011fab085ff8ap-1, 0x1.9a0dd407f2889p-57},
    {0x1.34679a0000000p-1, 0x1.0389f052e6342p-1, 0x1.7eeaef519a40ap-55},
    {0x1.32f5ce0000000p-1, 0x1.05f14d38645a4p-1, -0x1.16a8ff1addca1p-56},
    {0x1.3187760000000p-1, 0x1.0855c7c6b4511p-1, -0x1.bf67db4990a34p-55},
    {0x1.301c820000000p-1, 0x1.0ab76d0ee14d7p-1, -0x1.d9d907a58734fp-57},
    {0x1.2eb4ea0000000p-1, 0x1.0d163d019d6b8p-1, 0x1.c28cad150b9e2p-58},
    {0x1.2d50a00000000p-1, 0x1.0f7241e9b497dp-1, 0x1.7a8443bc85c47p-55},
    {0x1.2bef980000000p-1, 0x1.11cb83007cd02p-1, -0x1.79c77227f8815p-55},
    {0x1.2a91ca0000000p-1, 0x1.142200ec43d4dp-1, -0x1.d6c3a65750bddp-56},
    {0x1.2937260000000p-1, 0x1.1675ca44ba60fp-1, -0x1.1699c25fe3736p-56},
    {0x1.27dfa40000000p-1, 0x1.18c6e0335cf09p-1, -0x1.a835da5a8b30fp-55},
    {0x1.268b380000000p-1, 0x1.1b154affda29fp-1, 0x1.a3b852a91d005p-55},
    {0x1.2539d80000000p-1, 0x1.1d610fbe77003p-1, 0x1.0a75635a0eb92p-56},
    {0x1.23eb7a0000000p-1, 0x1.1faa33be70950p-1, -0x1.1b2126109b585p-56},
    {0x1.22a0120000000p-1, 0x1.21f0c0105beecp-1, 0x1.bb5879f93070dp-56},
    {0x1.2157980000000p-1, 0x1.2434b6fc83934p-1, -0x1.cebb8cf0cc266p-57},
    {0x1.2012020000000p-1, 0x1.26761e85430e9p-1, 0x1.e0eb403483a7dp-55},
    {0x1.1ecf440000000p-1, 0x1.28b5007b60783p-1, 0x1.2d09f9a8f3ff8p-55},
    {0x1.1d8f560000000p-1, 0x1.2af15fd0640b0p-1, -0x1.30fe6bef6b99cp-55},
    {0x1.1c52300000000p-1, 0x1.2d2b3fa2edc9ep-1, 0x1.bee9d2f3f8e00p-55},
    {0x1.1b17c60000000p-1, 0x1.2f62aa7b09549p-1, 0x1.a074377b2718cp-55},
    {0x1.19e0120000000p-1, 0x1.3197a0487fe6cp-1, 0x1.8e69111b2baafp-58},
    {0x1.18ab080000000p-1, 0x1.33ca2c0b28995p-1, 0x1.c46ba6cb5b3bbp-55},
    {0x1.1778a20000000p-1, 0x1.35fa4e1336ea2p-1, 0x1.ff7ea0a1864d2p-55},
    {0x1.1648d60000000p-1, 0x1.38280e2b8798bp-1, -0x1.4f1beed5e7a96p-55},
    {0x1.151b9a0000000p-1, 0x1.3a53745debdfap-1, 0x1.98b0892a265e9p-55},
    {0x1.13f0e80000000p-1, 0x1.3c7c81877320fp-1, 0x1.497f4adbefac8p-56},
    {0x1.12c8b80000000p-1, 0x1.3ea33a5eb2f61p-1, -0x1.19321c971164fp-56},
    {0x1.11a3020000000p-1, 0x1.40c7a3ca0dcebp-1, 0x1.5ab914c5ce7a5p-55},
    {0x1.107fbc0000000p-1, 0x1.42e9c6a1f80bfp-1, 0x1.93bee3c19430ep-55},
    {0x1.0f5ee00000000p-1, 0x1.4509a4733bb0cp-1, -0x1.fc0763e9f67d9p-57},
    {0x1.0e40660000000p-1, 0x1.472742b53aab3p-1, 0x1.76f66dd056cf0p-55},
    {0x1.0d24460000000p-1, 0x1.4942a7102fc0dp-1, -0x1.92ced08d28701p-57},
    {0x1.0c0a780000000p-1, 0x1.4b5bd75d6e276p-1, -0x1.1e810cf7f2f01p-61},
    {0x1.0af2f80000000p-1, 0x1.4d72d1fb9fd0bp-1, 0x1.00d4bbd9aac28p-55},
    {0x1.09ddba0000000p-1, 0x1.4f87a4c3026ebp-1, 0x1.cdd5deae6a06dp-57},
    {0x1.08cabc0000000p-1, 0x1.519a4a87a3450p-1, -0x1.a3ce000336d2ep-55},
    {0x1.07b9f20000000p-1, 0x1.53aad18999b82p-1, 0x1.dceeb0dd3db5fp-56},
    {0x1.06ab5a0000000p-1, 0x1.55b934dd40bcep-1, -0x1.9b3435192d0dfp-59},
    {0x1.059eea0000000p-1, 0x1.57c57f416f191p-1, -0x1.dd13a3bc4eee7p-55},
    {0x1.04949c0000000p-1, 0x1.59cfb3dbae887p-1, -0x1.c3ca1e3269b21p-56},
    {0x1.038c6c0000000p-1, 0x1.5bd7d20271c77p-1, 0x1.f8e36398517e8p-55},
    {0x1.0286500000000p-1, 0x1.5ddde50149924p-1, 0x1.d9f46eca133a8p-56},
    {0x1.0182440000000p-1, 0x1.5fe1ec791891ep-1, 0x1.5e7495a8207d9p-55},
    {0x1.0080400000000p-1, 0x1.61e3f01a46467p-1, -0x1.436e4fb134b1cp-56},
};

// ln 2 in 44 bits (so that its product with an exponent up to 2^8 is exact) and the rest.
constexpr double ln2_hi44 = 0x1.62e42fefa3a00p-1;
constexpr double ln2_rest44 = -0x1.0ca86c3898d00p-49;
// ln2_64 / ln 2 - 1, with ln2_64 = 0xB17217F7D1CF79AC 2^-64, the 64-bit ln 2 of the x87.
constexpr double ln2_64_excess = 0x1.384291b5ee917p-66;

Pair ln_pair(double m) {
  const auto bits = std::bit_cast<std::uint64_t>(m);
  // m is a normal double (a Real from 2^-149 up): e from -149 to -1.
  const int e = static_cast<int>(bits >> 52) - 1023;
  const LnEntry& entry = ln_table[(bits >> 45) & 0x7F];
  const double mant = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFU) | 0x3FF0000000000000U);
  const double r = d_sub(d_mul(mant, entry.c), 1.0);  // exact
  // -r^2/2 + r^3/3 - ... + r^8/8 = r^2 (-1/2 + r (1/3 + r (-1/4 + ... + r (-1/8)))).
  double poly = -0.125;
  poly = d_add(d_mul(poly, r), 1.0 / 7.0);
  poly = d_add(d_mul(poly, r), -1.0 / 6.0);
  poly = d_add(d_mul(poly, r), 0.2);
  poly = d_add(d_mul(poly, r), -0.25);
  poly = d_add(d_mul(poly, r), 1.0 / 3.0);
  poly = d_add(d_mul(poly, r), -0.5);
  const double series_rest = d_mul(d_mul(r, r), poly);
  const auto ed = static_cast<double>(e);
  // |e ln 2| >= ln 2 > -ln(c_j) >= 0, and the sum stays beyond 0.68 in magnitude > |r|: both
  // sums take the larger operand first.
  const Pair s1 = fast_two_sum(d_mul(ed, ln2_hi44), entry.neg_ln_hi);
  const Pair s2 = fast_two_sum(s1.hi, r);
  double lo = d_add(series_rest, entry.neg_ln_lo);
  lo = d_add(lo, d_mul(ed, ln2_rest44));
  lo = d_add(lo, s1.lo);
  lo = d_add(lo, s2.lo);
  lo = d_add(lo, d_mul(s2.hi, ln2_64_excess));
  return fast_two_sum(s2.hi, lo);
}

// ---- e^x s -----------------------------------------------------------------------------------
//
// The wide exp forms y = x log2 e with log2 e and the product rounded to 64 bits, then 2^y. y is
// formed here exactly as that: the 53-bit significand of x times the 64-bit one of log2 e, an
// exact 117-bit product, rounded to 64 bits in integers, nearest, ties to even, and held as a
// pair. Then y = k + f with k the nearest integer, f = i/64 + g with |g| <= 1/128, and
// 2^y = 2^k 2^(i/64) e^u with u = g ln 2, |u| <= 2^-7.5. e^u - 1 = u + u^2/2 + ... + u^7/5040:
// the series' remainder is below |u|^8 / 8! < 2^-75.
//
// Error bound, relative to 2^y: the table holds 2^(i/64) within 2^-106; u is formed from exact
// products with a 26-bit ln 2, the rest within 2^-85; the series beyond u (below 2^-15.5) is
// formed in double within 2^-68, and the additions into the low part (partial sums below 2^-14)
// round within 2^-67 each, four of them. The product with s adds one rounding of s times that
// low part, within 2^-67.5. In all below 2^-65.5 relative; the x87 forms 2^y within a few units
// of the 64th bit (F2XM1, the addition of one, for f < 0 the reciprocal).

// 2^(i/64) as hi + lo for i = -32 .. 63 (the pairs use -32 to 32, the estimate 0 to 63): from
// scripts/make_rounding_tables.py.
constexpr Pair exp2_table[96] = {
    {0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55},
    {0x1.6dfb23c651a2fp-1, -0x1.bbe3a683c88abp-58},
    {0x1.71f75e8ec5f74p-1, -0x1.16e4786887a99p-56},
    {0x1.75feb564267c9p-1, -0x1.0245957316dd3p-55},
    {0x1.7a11473eb0187p-1, -0x1.41577ee04992fp-56},
    {0x1.7e2f336cf4e62p-1, 0x1.05d02ba15797ep-57},
    {0x1.82589994cce13p-1, -0x1.d4c1dd41532d8p-55},
    {0x1.868d99b4492edp-1, -0x1.fc6f89bd4f6bap-55},
    {0x1.8ace5422aa0dbp-1, 0x1.6e9f156864b27p-55},
    {0x1.8f1ae99157736p-1, 0x1.5cc13a2e3976cp-56},
    {0x1.93737b0cdc5e5p-1, -0x1.75fc781b57ebcp-58},
    {0x1.97d829fde4e50p-1, -0x1.d185b7c1b85d1p-55},
    {0x1.9c49182a3f090p-1, 0x1.c7c46b071f2bep-57},
    {0x1.a0c667b5de565p-1, -0x1.359495d1cd533p-55},
    {0x1.a5503b23e255dp-1, -0x1.d2f6edb8d41e1p-55},
    {0x1.a9e6b5579fdbfp-1, 0x1.0fac90ef7fd31p-55},
    {0x1.ae89f995ad3adp-1, 0x1.7a1cd345dcc81p-55},
    {0x1.b33a2b84f15fbp-1, -0x1.2805e3084d708p-58},
    {0x1.b7f76f2fb5e47p-1, -0x1.5584f7e54ac3bp-57},
    {0x1.bcc1e904bc1d2p-1, 0x1.23dd07a2d9e84p-56},
    {0x1.c199bdd85529cp-1, 0x1.11065895048ddp-56},
    {0x1.c67f12e57d14bp-1, 0x1.2884dff483cadp-55},
    {0x1.cb720dcef9069p-1, 0x1.503cbd1e949dbp-57},
    {0x1.d072d4a07897cp-1, -0x1.cbc3743797a9cp-55},
    {0x1.d5818dcfba487p-1, 0x1.2ed02d75b3707p-56},
    {0x1.da9e603db3285p-1, 0x1.c2300696db532p-55},
    {0x1.dfc97337b9b5fp-1, -0x1.1a5cd4f184b5cp-55},
    {0x1.e502ee78b3ff6p-1, 0x1.39e8980a9cc8fp-56},
    {0x1.ea4afa2a490dap-1, -0x1.e9c23179c2893p-55},
    {0x1.efa1bee615a27p-1, 0x1.dc7f486a4b6b0p-55},
    {0x1.f50765b6e4540p-1, 0x1.9d3e12dd8a18bp-55},
    {0x1.fa7c1819e90d8p-1, 0x1.74853f3a5931ep-56},
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

// log2 e rounded to 64 bits (FLDL2E): 0xB8AA3B295C17F0BC 2^-63.
constexpr std::uint64_t log2_e_64 = 0xB8AA3B295C17F0BCU;
// ln 2 in 26 bits (so that its products with 26- and 27-bit halves are exact) and the rest.
constexpr double ln2_hi26 = 0x1.62e4300000000p-1;
constexpr double ln2_rest26 = -0x1.05c610ca86c39p-29;
constexpr double ln2 = 0x1.62e42fefa39efp-1;
// Adding and subtracting 1.5 2^52 rounds a double below 2^51 in magnitude to an integer,
// nearest, ties to even.
constexpr double round_to_integer = 0x1.8p52;

// y = RN64(x log2_e_64) as hi + lo, for a normal negative x: lo holds the last 11 bits.
Pair exponent_pair(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t significand = (bits & 0x000FFFFFFFFFFFFFU) | 0x0010000000000000U;
  const int x_exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1075;  // |x| = sig 2^this
  // In [2^115, 2^117): the leading bit is 115 or 116.
  const u128 product = product_128(significand, log2_e_64);
  int shift = 52 + static_cast<int>(high_64(product) >> 52);  // 116 - 64 = 52
  auto kept = static_cast<std::uint64_t>(product >> shift);
  const auto dropped = static_cast<std::uint64_t>(product) & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  // Nearest, ties to even.
  if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
  if (kept == 0) {  // the carry reached 2^64
    kept = std::uint64_t{1} << 63;
    ++shift;
  }
  // |y| = kept 2^(shift + x_exponent - 63), and that power is within 2^-364 and 2^-53.
  const double scale = power_of_two(shift + x_exponent - 63);
  const double hi = d_mul(static_cast<double>(kept & ~std::uint64_t{0x7FF}), scale);  // exact
  const double lo = d_mul(static_cast<double>(kept & 0x7FF), scale);                  // exact
  return {-hi, -lo};
}

Pair exp_product_pair(double x, Real s, int& k) {
  const double sd = s;
  if (x == 0.0) {  // e^0 = 1: the product is s itself
    k = 0;
    return {sd, 0.0};
  }
  const Pair y = exponent_pair(x);
  const double kd = d_sub(d_add(y.hi, round_to_integer), round_to_integer);
  const double f = d_sub(y.hi, kd);  // exact, |f| <= 1/2
  const double id = d_sub(d_add(d_mul(f, 64.0), round_to_integer), round_to_integer);
  // Exact: f and i/64 lie within a factor of two of each other, or i = 0.
  const double g = d_sub(f, d_mul(id, 0.015625));
  // u = (g + y.lo) ln 2: g ln2_hi26 exactly as a pair from g's two halves, then the rest
  // (up to 2^-36) added in, so that u.lo is below half a unit of u.hi: e^u = e^u.hi (1 + u.lo)
  // then differs from e^u.hi + u.lo by less than 2^-68.
  const Pair gs = split(g);
  const Pair g_ln2 = fast_two_sum(d_mul(gs.hi, ln2_hi26), d_mul(gs.lo, ln2_hi26));
  const Pair u = two_sum(g_ln2.hi, d_add(g_ln2.lo, d_add(d_mul(g, ln2_rest26), d_mul(y.lo, ln2))));
  // e^u - 1 - u = u^2 (1/2 + u (1/6 + u (1/24 + u (1/120 + u (1/720 + u / 5040))))).
  double poly = 1.0 / 5040.0;
  poly = d_add(d_mul(poly, u.hi), 1.0 / 720.0);
  poly = d_add(d_mul(poly, u.hi), 1.0 / 120.0);
  poly = d_add(d_mul(poly, u.hi), 1.0 / 24.0);
  poly = d_add(d_mul(poly, u.hi), 1.0 / 6.0);
  poly = d_add(d_mul(poly, u.hi), 0.5);
  const double series_rest = d_add(u.lo, d_mul(d_mul(u.hi, u.hi), poly));
  // 2^(i/64) (1 + u.hi + series_rest).
  const Pair t = exp2_table[static_cast<int>(id) + 32];
  const Pair tu = two_product(u.hi, t.hi, split(t.hi));
  const Pair h = fast_two_sum(t.hi, tu.hi);  // |t.hi| >= 0.7 > 0.01 >= |tu.hi|
  double lo = d_add(d_mul(t.hi, series_rest), d_mul(t.lo, u.hi));
  lo = d_add(lo, t.lo);
  lo = d_add(lo, tu.lo);
  lo = d_add(lo, h.lo);
  // Times s: s (24 bits) times each 26-bit half of h.hi is exact, their sum a pair; the low
  // part's product is one rounding.
  const Pair hs = split(h.hi);
  const Pair p = fast_two_sum(d_mul(sd, hs.hi), d_mul(sd, hs.lo));
  k = static_cast<int>(kd);
  return fast_two_sum(p.hi, d_add(p.lo, d_mul(sd, lo)));
}

// ---- estimates ------------------------------------------------------------------------------

// ln m as ln_pair forms it, in plain doubles: e ln 2 + -ln(c_j) + ln(1 + r), the series to r^5
// (remainder below 2^-50.5 absolute), its terms grouped in pairs so that fewer operations wait
// on each other. Error bound, relative to |ln m| (at least ln 2, and at least half of |e ln 2|):
// the remainder 2^-50; e ln 2 with ln 2 to 53 bits, 1.5 units of its last place, 2^-51.4; the
// table's hi 2^-53.5; the three additions half a unit each of sums below 2 |ln m|, 2^-52 each;
// the series' own roundings below 2^-58. In all below 2^-49, so t = sqrt(-2 ln m) lies within
// 2^-49.9 of the definition's exact value.
double ln_estimate_of(double m) {
  const auto bits = std::bit_cast<std::uint64_t>(m);
  const int e = static_cast<int>(bits >> 52) - 1023;
  const LnEntry& entry = ln_table[(bits >> 45) & 0x7F];
  const double mant = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFU) | 0x3FF0000000000000U);
  const double r = d_sub(d_mul(mant, entry.c), 1.0);  // exact
  // r - r^2/2 + r^3/3 - r^4/4 + r^5/5 = r + r^2 ((-1/2 + r/3) + r^2 (-1/4 + r/5)).
  const double r2 = d_mul(r, r);
  const double low_pair = d_add(-0.5, d_mul(r, 1.0 / 3.0));
  const double high_pair = d_add(-0.25, d_mul(r, 0.2));
  // The terms known early are summed while the series' higher terms are formed.
  const double table_part = d_add(d_add(d_mul(static_cast<double>(e), ln2), entry.neg_ln_hi), r);
  return d_add(table_part, d_mul(r2, d_add(low_pair, d_mul(r2, high_pair))));
}

// e^x in plain doubles, with n the integer nearest to 64 y (y = x log2 e) and
// 2^y = 2^(n >> 6) 2^((n & 63)/64) e^u, u = (64 y - n) ln 2 / 64, |u| <= 2^-7.5. 64 y is
// formed as x 92 (exact: 48 + 5 bits) plus x times 64 times the rest of the 64-bit log2 e; the
// series e^u = 1 + u + ... + u^5/120 (remainder below 2^-54.6) is evaluated with its terms in
// pairs. Error bound, relative: 64 y - n within 2^-45 (the rest's product up to 233 in
// magnitude, rounded) and the definition's 64-bit rounding of y (2^-54 of y, 2^-48 of 64 y),
// so 2^-50.9 in 2^y; the table's hi 2^-53; the series and its roundings 2^-52; the product
// 2^-53: below 2^-49.7 in all. The wide exp's few units of the 64th bit are negligible beside
// it.
constexpr double log2_e_head_64 = 92.0;                  // 64 times 1.4375
constexpr double log2_e_rest_64 = 0x1.547652b82fe18p-2;  // 64 (0xB8AA3B295C17F0BC 2^-63 - 1.4375)
constexpr double ln2_by_64 = 0x1.62e42fefa39efp-7;

double exp_estimate_of(double x) {
  const double head = d_mul(x, log2_e_head_64);  // exact
  const double rest = d_mul(x, log2_e_rest_64);
  // Adding 1.5 2^52 leaves n, the nearest integer to head + rest (ties to even), in the low
  // bits of the sum; subtracting it again gives n as a double.
  const double shifted = d_add(d_add(head, rest), round_to_integer);
  const auto n = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(shifted) -
                                           std::bit_cast<std::uint64_t>(round_to_integer));
  const double nd = d_sub(shifted, round_to_integer);
  // head - n is exact: both are multiples of head's unit and their difference is small.
  const double u = d_mul(d_add(d_sub(head, nd), rest), ln2_by_64);
  // 1 + u + u^2/2 + u^3/6 + u^4/24 + u^5/120 = (1 + u) + u^2 ((1/2 + u/6) + u^2 (1/24 + u/120)).
  const double u2 = d_mul(u, u);
  const double low_pair = d_add(0.5, d_mul(u, 1.0 / 6.0));
  const double high_pair = d_add(1.0 / 24.0, d_mul(u, 1.0 / 120.0));
  const double series = d_add(d_add(1.0, u), d_mul(u2, d_add(low_pair, d_mul(u2, high_pair))));
  // n >> 6 rounds toward minus infinity; it is at least -1011, and the product stays a normal
  // double: the scaling is exact.
  return d_mul(d_mul(exp2_table[(n & 63) + 32].hi, series), power_of_two(static_cast<int>(n >> 6)));
}

}  // namespace

bool clear_of_subnormal_real_boundary(double v) {
  // Below 2^-151 (a quarter of the smallest Real) v and its neighbours store as zero.
  if (v < 0x1p-151) return true;
  const double units = d_mul(v, 0x1p149);  // exact, at most 2^23
  const double rest =
      std::fabs(d_sub(units, d_sub(d_add(units, round_to_integer), round_to_integer)));
  return d_sub(0.5, rest) > 0x1p-20;
}

double ln_estimate(double m) { return ln_estimate_of(m); }

// (At x = 0 every step is exact and the result is 1.)
double exp_estimate(double x) { return exp_estimate_of(x); }

double ln_to_double(double m) { return ln_pair(m).hi; }

DoubleRounding ln_rounding(double m) { return rounding_of(ln_pair(m)); }

// The scaling by 2^k is exact: k >= -1010 and the product stays above 2^-1022 for
// |s| >= 2^-11.
double exp_product_to_double(double x, Real s) {
  int k = 0;
  const Pair p = exp_product_pair(x, s, k);
  return d_mul(p.hi, power_of_two(k));
}

DoubleRounding exp_product_rounding(double x, Real s) {
  int k = 0;
  const DoubleRounding r = rounding_of(exp_product_pair(x, s, k));
  const double scale = power_of_two(k);
  return {d_mul(r.nearest, scale), d_mul(r.other, scale), r.near_boundary};
}

}  // namespace uplimit::detail
