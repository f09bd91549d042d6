// Digests of the Reals that the quantile and the distribution function give over their Real
// inputs, one line per block, so that builds can be compared by a plain diff: a build with a
// plain double wide type, or for another processor, must print the same lines as the x87 one
// (scripts/compare_wide_builds.sh). With no argument every 997th input of each sweep is taken,
// with --stride N every N-th, with --all every one (about 2^31 calls; both cores, minutes).
//
//   quantile: gauss_quantile(0, 1, p) for every Real p in (0, 1), and the PDG level of a pass
//             p_neg + p (1 - p_neg) with p_neg = 0.15865524 into it;
//   cdf:      gauss_cdf(0, 1, z) for every Real z in (-38, 38), and the tail q at z for each t
//             that a quotient rounding to z gives.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/exact/gauss.hpp"
#include "core/exact/real.hpp"

namespace {

using uplimit::Real;

// FNV-1a over the bytes of each Real's bits, little end first.
struct Digest {
  std::uint64_t state = 0xcbf29ce484222325U;
  std::uint64_t count = 0;
  void add(Real r) {
    auto b = std::bit_cast<std::uint32_t>(r);
    for (int i = 0; i < 4; ++i, b >>= 8) state = (state ^ (b & 0xFF)) * 0x100000001b3U;
    ++count;
  }
};

Real real_of(std::uint32_t b) { return std::bit_cast<Real>(b); }
std::uint32_t bits(Real r) { return std::bit_cast<std::uint32_t>(r); }

// Input i of the quantile sweep: the Reals from the smallest positive one to the largest below 1.
constexpr std::uint64_t quantile_inputs = 0x3F800000U - 1;
void quantile_input(std::uint64_t i, Digest& d) {
  const Real p = real_of(static_cast<std::uint32_t>(i + 1));
  d.add(uplimit::gauss_quantile(0.0F, 1.0F, p));
  const Real p_neg = 0.15865524F;
  const Real cl_eff =
      uplimit::store_real(uplimit::d_add(uplimit::d_mul(uplimit::d_sub(1.0, p_neg), p), p_neg));
  d.add(uplimit::gauss_quantile(0.0F, 1.0F, cl_eff));
}

// Input i of the cdf sweep: the Reals from -38 to 38, both excluded.
constexpr std::uint64_t cdf_half = 0x42180000U;  // the bits of 38
constexpr std::uint64_t cdf_inputs = 2 * cdf_half - 1;
void cdf_input(std::uint64_t i, Digest& d) {
  const std::uint64_t index = i + 1;
  const Real magnitude =
      real_of(static_cast<std::uint32_t>(index < cdf_half ? cdf_half - index : index - cdf_half));
  const Real z = index < cdf_half ? -magnitude : magnitude;
  d.add(uplimit::gauss_cdf(0.0F, 1.0F, z));
  const double below = (static_cast<double>(magnitude) + std::nextafter(magnitude, 0.0F)) / 2;
  const double above = (static_cast<double>(magnitude) + std::nextafter(magnitude, 40.0F)) / 2;
  const Real t_high = uplimit::detail::cdf_t(magnitude == 0.0F ? 0.0 : below);
  const Real t_low = uplimit::detail::cdf_t(above);
  for (std::uint32_t tb = bits(t_low); tb <= bits(t_high); ++tb)
    d.add(uplimit::detail::cdf_tail(z, uplimit::detail::cdf_sum(real_of(tb))));
}

// One line per block of 2^24 input indices, the blocks shared out among the threads.
template <class Input>
void run(const char* name, std::uint64_t inputs, std::uint64_t stride, Input input) {
  constexpr std::uint64_t block = std::uint64_t{1} << 24;
  const std::uint64_t blocks = (inputs + block - 1) / block;
  std::vector<Digest> digests(blocks);
  std::vector<std::thread> threads;
  const unsigned n = std::max(1U, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < n; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint64_t b = t; b < blocks; b += n) {
        const std::uint64_t end = std::min(inputs, (b + 1) * block);
        // The first index of the block on the stride.
        std::uint64_t i = (b * block + stride - 1) / stride * stride;
        for (; i < end; i += stride) input(i, digests[b]);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::uint64_t b = 0; b < blocks; ++b) {
    std::printf("%s %3llu %016llx %llu\n", name, static_cast<unsigned long long>(b),
                static_cast<unsigned long long>(digests[b].state),
                static_cast<unsigned long long>(digests[b].count));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t stride = 997;
  if (argc > 1 && std::strcmp(argv[1], "--all") == 0) stride = 1;
  if (argc > 2 && std::strcmp(argv[1], "--stride") == 0)
    stride = std::max<std::uint64_t>(1, std::strtoull(argv[2], nullptr, 10));
  run("quantile", quantile_inputs, stride, quantile_input);
  run("cdf", cdf_inputs, stride, cdf_input);
  return 0;
}
