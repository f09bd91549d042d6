// Time per Poisson limit for counts and backgrounds up to 100 (the interactive range), and per
// Gaussian limit, at the usual levels.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "core/methods/limits.hpp"
#include "core/methods/poisson.hpp"

namespace {

constexpr double levels[] = {0.6827, 0.90, 0.95, 0.99};

template <double (*limit)(double, std::int64_t, double)>
void BM_PoissonLimit(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    std::int64_t n = static_cast<std::int64_t>((i * 37) % 101);
    double b = static_cast<double>((i * 53) % 1001) * 0.1;
    double cl = levels[i & 3];
    ++i;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(limit(cl, n, b));
  }
}
BENCHMARK(BM_PoissonLimit<uplimit::poisson_classical>)->Name("BM_PoissonClassical");
BENCHMARK(BM_PoissonLimit<uplimit::poisson_bayes>)->Name("BM_PoissonBayes");

// One evaluation of the distribution the limits invert, around the mode.
void BM_PoissonCdf(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    std::int64_t n = static_cast<std::int64_t>((i * 37) % 101);
    double mu = static_cast<double>((i * 53) % 1301) * 0.1;
    ++i;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(mu);
    benchmark::DoNotOptimize(uplimit::poisson_cdf(n, mu));
  }
}
BENCHMARK(BM_PoissonCdf);

void BM_GaussBayes(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    double x0 = static_cast<double>(i % 64) * 0.25 - 10.0;
    double cl = levels[i & 3];
    ++i;
    benchmark::DoNotOptimize(x0);
    benchmark::DoNotOptimize(uplimit::gauss_bayes(cl, x0, 1.0));
  }
}
BENCHMARK(BM_GaussBayes);

}  // namespace
