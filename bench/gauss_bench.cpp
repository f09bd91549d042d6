// Time per call of the two Gaussian functions over arguments that cover their branches.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "core/exact/gauss.hpp"

namespace {

// Indexed with i & 7 below, so each array must hold exactly eight entries; these span both far
// tails, zero and the centre.
constexpr std::array<float, 8> abscissas{-14.0F, -5.0F, -1.0F, -0.25F, 0.0F, 0.5F, 3.0F, 38.0F};
constexpr std::array<float, 8> probabilities{1.0E-30F, 0.001F, 0.1F,  0.5F,
                                             0.6F,     0.9F,   0.95F, 0.999F};

void BM_GaussCdf(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    // DoNotOptimize on the argument keeps the compiler from treating the looked-up value as a
    // constant and folding the call.
    float x = abscissas[i++ & 7];
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(uplimit::gauss_cdf(0.0F, 1.0F, x));
  }
}
BENCHMARK(BM_GaussCdf);

void BM_GaussQuantile(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    float p = probabilities[i++ & 7];
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(uplimit::gauss_quantile(0.0F, 1.0F, p));
  }
}
BENCHMARK(BM_GaussQuantile);

// One pass of the dialogue: the two quantiles and the distribution function.
void BM_Pass(benchmark::State& state) {
  for (auto _ : state) {
    float cl = 0.9F, x0 = 1.0F, sigma = 1.0F;
    benchmark::DoNotOptimize(cl);
    benchmark::DoNotOptimize(x0);
    const float x_simple = uplimit::gauss_quantile(x0, sigma, cl);
    const float p_neg = uplimit::gauss_cdf(x0, sigma, 0.0F);
    // Rescales cl onto the mass above zero: with x0 = 1 and sigma = 1, p_neg is about 0.1587, so
    // cl_eff = 0.8413 * 0.9 + 0.1587, about 0.916.
    const double cl_eff = (1.0 - p_neg) * cl + p_neg;
    // The second quantile is taken at the rescaled level.
    const float x_pdg = uplimit::gauss_quantile(x0, sigma, static_cast<float>(cl_eff));
    benchmark::DoNotOptimize(x_simple);
    benchmark::DoNotOptimize(x_pdg);
  }
}
BENCHMARK(BM_Pass);

}  // namespace
