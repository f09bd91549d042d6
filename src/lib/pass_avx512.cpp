// The vector path for x86-64 processors with AVX-512 (the foundation instructions): eight lanes
// of doubles, masks in mask registers. Built and chosen as the AVX2 path is (pass_avx2.cpp).
// The whole file is for x86-64; elsewhere it compiles to nothing.
#if defined(__x86_64__)

// GCC 12's AVX-512 header makes its undefined vectors by initialising a variable with itself,
// which its own uninitialised-use warnings then report in every function that inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/exact/gauss.hpp"
#include "core/exact/rounding_tables.hpp"
#include "lib/pass_paths.hpp"
#include "uplimit/uplimit.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

// The pass's templates (pass_lanes.hpp and the estimates it includes) are first included here,
// inside the region, so that their instantiations are compiled for AVX-512.
#include "core/exact/pass_lanes.hpp"
#include "lib/lanes_range.hpp"

namespace {

struct Avx512Lanes {
  using D = __m512d;
  using U = __m512i;
  using M = __mmask8;
  static constexpr std::size_t width = 8;

  static D splat(double v) { return _mm512_set1_pd(v); }
  static U splat_u(std::uint64_t v) { return _mm512_set1_epi64(static_cast<long long>(v)); }
  static D load_reals(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
  static void store_reals(float* p, D v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }

  static D add(D a, D b) { return _mm512_add_pd(a, b); }
  static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D div(D a, D b) { return _mm512_div_pd(a, b); }
  static D sqrt(D a) { return _mm512_sqrt_pd(a); }
  static D neg(D a) {
    return from_bits(_mm512_xor_si512(bits(a), splat_u(std::uint64_t{1} << 63)));
  }
  static D abs(D a) {
    return from_bits(_mm512_andnot_si512(splat_u(std::uint64_t{1} << 63), bits(a)));
  }
  // To single and back, rounded by the current mode (nearest even) as the scalar conversion is.
  static D round_to_real(D a) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(a)); }

  static U bits(D a) { return _mm512_castpd_si512(a); }
  static D from_bits(U a) { return _mm512_castsi512_pd(a); }
  template <int n>
  static U shr(U a) {
    return _mm512_srli_epi64(a, n);
  }
  template <int n>
  static U shl(U a) {
    return _mm512_slli_epi64(a, n);
  }
  static U and_u(U a, U b) { return _mm512_and_si512(a, b); }
  static U or_u(U a, U b) { return _mm512_or_si512(a, b); }
  static U add_u(U a, U b) { return _mm512_add_epi64(a, b); }
  static U sub_u(U a, U b) { return _mm512_sub_epi64(a, b); }
  static D gather(const double* base, U index) { return _mm512_i64gather_pd(index, base, 8); }

  static M lt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static M le(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static M gt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static M ge(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  static M eq(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static M gt_i(U a, U b) { return _mm512_cmpgt_epi64_mask(a, b); }
  static M both(M a, M b) { return static_cast<M>(a & b); }
  static M either(M a, M b) { return static_cast<M>(a | b); }
  static M flip(M a) { return static_cast<M>(~a); }
  static D select(M m, D a, D b) { return _mm512_mask_blend_pd(m, b, a); }
  static M select_mask(M m, M a, M b) { return static_cast<M>((m & a) | (~m & b)); }
  static unsigned lanes(M m) { return m; }
};

}  // namespace

namespace uplimit::lib {

std::size_t compute_range_avx512(std::size_t begin, std::size_t end, const float* cl,
                                 const float* x0, const float* sigma, uplimit_result* results,
                                 int* status) noexcept {
  return compute_range_lanes<Avx512Lanes>(begin, end, cl, x0, sigma, results, status);
}

}  // namespace uplimit::lib

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif  // __x86_64__
