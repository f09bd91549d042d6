// Time per Poisson unified interval, raw and with the tables' convention, and per set of
// expected limits, over counts and backgrounds in the ranges the speed goals name.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/methods/limits.hpp"

namespace {

// Raw interval at cl = 0.9 over n, b <= 100 (a 7 x 7 grid of cases).
void BM_PoissonUnifiedRaw(benchmark::State& state) {
  std::int64_t i = 0;
  for (auto _ : state) {
    const std::int64_t n = (i % 7) * 16;
    const double b = static_cast<double>((i / 7) % 7) * 16.5;
    ++i;
    benchmark::DoNotOptimize(uplimit::poisson_unified(0.9, n, b, true));
  }
}
BENCHMARK(BM_PoissonUnifiedRaw);

// The tables' convention over n, b <= 20.
void BM_PoissonUnifiedTables(benchmark::State& state) {
  std::int64_t i = 0;
  for (auto _ : state) {
    const std::int64_t n = (i % 5) * 5;
    const double b = static_cast<double>((i / 5) % 5) * 5.0;
    ++i;
    benchmark::DoNotOptimize(uplimit::poisson_unified(0.9, n, b, false));
  }
}
BENCHMARK(BM_PoissonUnifiedTables);

// Expected limits of the unified methods at b = 20.
void BM_PoissonExpected(benchmark::State& state) {
  const auto method = state.range(0) == 0 ? uplimit::Method::unified : uplimit::Method::unified_raw;
  for (auto _ : state) benchmark::DoNotOptimize(uplimit::poisson_expected(method, 0.9, 20.0));
}
BENCHMARK(BM_PoissonExpected)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// At the backgrounds of the goals and of the range's edge: the tables' convention at b = 1e4
// (some 1,600 intervals, goal 100 ms) and b = 1e5 (the largest the unified methods take).
void BM_PoissonExpectedLarge(benchmark::State& state) {
  const double b = static_cast<double>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(uplimit::poisson_expected(uplimit::Method::unified, 0.9, b));
  }
}
BENCHMARK(BM_PoissonExpectedLarge)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
