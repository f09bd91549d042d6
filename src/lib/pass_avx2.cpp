// The vector path for x86-64 processors with AVX2: four lanes of doubles.
//
// Compiled for AVX2 by the target region below, not by a flag for the whole file, so that the
// same file builds in every target that lists the library's sources. Only this file's own
// functions and the templates instantiated with its lane type are compiled for AVX2 (see
// lanes_range.hpp); the choice to call them is the library's (pass_path.cpp).
// The whole file is for x86-64; elsewhere it compiles to nothing.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/exact/gauss.hpp"
#include "core/exact/rounding_tables.hpp"
#include "lib/pass_paths.hpp"
#include "uplimit/uplimit.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// The pass's templates (pass_lanes.hpp and the estimates it includes) are first included here,
// inside the region, so that their instantiations are compiled for AVX2.
#include "core/exact/pass_lanes.hpp"
#include "lib/lanes_range.hpp"

namespace {

struct Avx2Lanes {
  using D = __m256d;
  using U = __m256i;
  using M = __m256d;  // all ones in a marked lane
  static constexpr std::size_t width = 4;

  static D splat(double v) { return _mm256_set1_pd(v); }
  static U splat_u(std::uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
  static D load_reals(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static void store_reals(float* p, D v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }

  static D add(D a, D b) { return _mm256_add_pd(a, b); }
  static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D div(D a, D b) { return _mm256_div_pd(a, b); }
  static D sqrt(D a) { return _mm256_sqrt_pd(a); }
  static D neg(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
  static D abs(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // To single and back: the conversion rounds by the current mode, nearest even, as the
  // scalar conversion does, and keeps subnormal singles.
  static D round_to_real(D a) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(a)); }

  static U bits(D a) { return _mm256_castpd_si256(a); }
  static D from_bits(U a) { return _mm256_castsi256_pd(a); }
  template <int n>
  static U shr(U a) {
    return _mm256_srli_epi64(a, n);
  }
  template <int n>
  static U shl(U a) {
    return _mm256_slli_epi64(a, n);
  }
  static U and_u(U a, U b) { return _mm256_and_si256(a, b); }
  static U or_u(U a, U b) { return _mm256_or_si256(a, b); }
  static U add_u(U a, U b) { return _mm256_add_epi64(a, b); }
  static U sub_u(U a, U b) { return _mm256_sub_epi64(a, b); }
  static D gather(const double* base, U index) { return _mm256_i64gather_pd(base, index, 8); }

  static M lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static M gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static M ge(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  static M eq(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static M gt_i(U a, U b) { return _mm256_castsi256_pd(_mm256_cmpgt_epi64(a, b)); }
  static M both(M a, M b) { return _mm256_and_pd(a, b); }
  static M either(M a, M b) { return _mm256_or_pd(a, b); }
  static M flip(M a) { return _mm256_xor_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))); }
  static D select(M m, D a, D b) { return _mm256_blendv_pd(b, a, m); }
  static M select_mask(M m, M a, M b) { return _mm256_blendv_pd(b, a, m); }
  static unsigned lanes(M m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
};

}  // namespace

namespace uplimit::lib {

std::size_t compute_range_avx2(std::size_t begin, std::size_t end, const float* cl, const float* x0,
                               const float* sigma, uplimit_result* results, int* status) noexcept {
  return compute_range_lanes<Avx2Lanes>(begin, end, cl, x0, sigma, results, status);
}

}  // namespace uplimit::lib

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // __x86_64__
