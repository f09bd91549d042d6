// The vector path for 64-bit Arm processors: two lanes of doubles with the Advanced SIMD (NEON)
// instructions, masks as all-ones 64-bit lanes.
//
// NEON is part of every arm64 processor (the architecture requires it, and every arm64 compiler
// assumes it), so unlike the x86-64 paths this file needs no target region and the library no
// run-time test before choosing it.
//
// Its Reals are the scalar pass's under the floating-point control both run with: rounding to
// nearest even and subnormals kept (FPCR.FZ clear, as Linux starts every process on arm64; the
// build never sets it, as fast-math's start-up code would). The lanes' test of a tail below the
// smallest normal Real counts on subnormal singles existing. The conversion to single below is
// FCVTN, which rounds by the control register as the scalar conversion does; its neighbour
// FCVTXN rounds to odd and must not stand in for it.
//
// The additions and products are the compiler's own operators on the vector types (arm_neon.h
// writes them so): only -ffp-contract=off, set for the whole project, keeps a product and a sum
// from being fused into one rounding.
//
// The whole file is for arm64; elsewhere it compiles to nothing.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "core/exact/estimates.hpp"
#include "core/exact/gauss.hpp"
#include "core/exact/pass_lanes.hpp"
#include "core/exact/rounding_tables.hpp"
#include "lib/lanes_range.hpp"
#include "lib/pass_paths.hpp"
#include "uplimit/uplimit.h"

namespace {

struct NeonLanes {
  using D = float64x2_t;
  using U = uint64x2_t;
  using M = uint64x2_t;  // all ones in a marked lane
  static constexpr std::size_t width = 2;

  static D splat(double v) { return vdupq_n_f64(v); }
  static U splat_u(std::uint64_t v) { return vdupq_n_u64(v); }
  static D load_reals(const float* p) { return vcvt_f64_f32(vld1_f32(p)); }
  static void store_reals(float* p, D v) { vst1_f32(p, vcvt_f32_f64(v)); }

  static D add(D a, D b) { return vaddq_f64(a, b); }
  static D sub(D a, D b) { return vsubq_f64(a, b); }
  static D mul(D a, D b) { return vmulq_f64(a, b); }
  static D div(D a, D b) { return vdivq_f64(a, b); }
  static D sqrt(D a) { return vsqrtq_f64(a); }
  static D neg(D a) { return vnegq_f64(a); }  // the sign bit flipped, NaNs included
  static D abs(D a) { return vabsq_f64(a); }
  // To single (FCVTN: the current mode, nearest even; subnormal singles kept) and back.
  static D round_to_real(D a) { return vcvt_f64_f32(vcvt_f32_f64(a)); }

  static U bits(D a) { return vreinterpretq_u64_f64(a); }
  static D from_bits(U a) { return vreinterpretq_f64_u64(a); }
  template <int n>
  static U shr(U a) {
    return vshrq_n_u64(a, n);
  }
  template <int n>
  static U shl(U a) {
    return vshlq_n_u64(a, n);
  }
  static U and_u(U a, U b) { return vandq_u64(a, b); }
  static U or_u(U a, U b) { return vorrq_u64(a, b); }
  static U add_u(U a, U b) { return vaddq_u64(a, b); }
  static U sub_u(U a, U b) { return vsubq_u64(a, b); }
  // No gather instruction: two loads, each lane's into its place.
  static D gather(const double* base, U index) {
    const D low = vld1q_dup_f64(base + vgetq_lane_u64(index, 0));
    return vld1q_lane_f64(base + vgetq_lane_u64(index, 1), low, 1);
  }

  static M lt(D a, D b) { return vcltq_f64(a, b); }
  static M le(D a, D b) { return vcleq_f64(a, b); }
  static M gt(D a, D b) { return vcgtq_f64(a, b); }
  static M ge(D a, D b) { return vcgeq_f64(a, b); }
  static M eq(D a, D b) { return vceqq_f64(a, b); }
  static M gt_i(U a, U b) { return vcgtq_s64(vreinterpretq_s64_u64(a), vreinterpretq_s64_u64(b)); }
  static M both(M a, M b) { return vandq_u64(a, b); }
  static M either(M a, M b) { return vorrq_u64(a, b); }
  static M flip(M a) { return vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(a))); }
  static D select(M m, D a, D b) { return vbslq_f64(m, a, b); }
  static M select_mask(M m, M a, M b) { return vbslq_u64(m, a, b); }
  static unsigned lanes(M m) {
    return static_cast<unsigned>((vgetq_lane_u64(m, 0) & 1U) | ((vgetq_lane_u64(m, 1) & 1U) << 1));
  }
};

}  // namespace

namespace uplimit::lib {

std::size_t compute_range_neon(std::size_t begin, std::size_t end, const float* cl, const float* x0,
                               const float* sigma, uplimit_result* results, int* status) noexcept {
  return compute_range_lanes<NeonLanes>(begin, end, cl, x0, sigma, results, status);
}

}  // namespace uplimit::lib

#endif  // __aarch64__
