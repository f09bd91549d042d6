// Time per unified interval over observations that meet every branch of the construction
// (below zero, the two-sided region near it, far above it) at the four usual levels.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "core/unified.hpp"

namespace {

constexpr std::array<double, 8> observations{-30.0, -3.0, -1.0, -0.2, 0.4, 1.5, 2.7, 9.0};
constexpr std::array<double, 4> levels{0.6827, 0.90, 0.95, 0.99};

void BM_UnifiedInterval(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    double x = observations[i & 7];
    double cl = levels[(i >> 3) & 3];
    ++i;
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(cl);
    benchmark::DoNotOptimize(uplimit::unified_interval_unit(cl, x));
  }
}
BENCHMARK(BM_UnifiedInterval);

// The part of the construction below zero, where both ends need a root.
void BM_UnifiedIntervalNearZero(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    double x = 0.3 * static_cast<double>(i++ & 7) - 0.9;
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(uplimit::unified_interval_unit(0.9, x));
  }
}
BENCHMARK(BM_UnifiedIntervalNearZero);

}  // namespace
