// Time per unified interval over observations that meet every branch of the construction
// (below zero, the two-sided region near it, far above it) at the four usual levels: one call
// at a time through the core, and over arrays through the C interface, one call an element
// beside the array call.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "core/methods/unified.hpp"
#include "uplimit/uplimit.h"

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

// --- arrays through the C interface -----------------------------------------------------------
// The four levels in random order, X0/sigma uniform in (-5, 10) and sigma over two decades:
// what a caller with a column of measurements hands over. Reported per element (CPU time).
// Instructions an element, steadier than times on a shared machine: under valgrind
// --tool=callgrind --toggle-collect=uplimit_unified_interval_n, the filter 'Array/100000$' and
// --benchmark_min_time=0.001 the program runs one iteration, whose count is the array call's
// for the 10^5 elements (--toggle-collect=uplimit_unified_interval and the filter ScalarCalls
// for one call each).
struct Arrays {
  std::vector<double> cl, x0, sigma, lower, upper;
  std::vector<int> status;
  explicit Arrays(std::size_t n) : cl(n), x0(n), sigma(n), lower(n), upper(n), status(n) {
    std::mt19937_64 rng(20260501);
    std::uniform_int_distribution<std::size_t> level(0, levels.size() - 1);
    std::uniform_real_distribution<double> x(-5.0, 10.0), log_sigma(-2.3, 2.3);
    for (std::size_t i = 0; i < n; ++i) {
      cl[i] = levels[level(rng)];
      sigma[i] = std::exp(log_sigma(rng));
      x0[i] = x(rng) * sigma[i];
    }
  }
};

void per_element(benchmark::State& state, std::size_t n) {
  state.counters["per_element"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// One call of uplimit_unified_interval per element.
void BM_UnifiedIntervalScalarCalls(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Arrays a(n);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i)
      a.status[i] =
          uplimit_unified_interval(a.cl[i], a.x0[i], a.sigma[i], &a.lower[i], &a.upper[i]);
    benchmark::DoNotOptimize(a.upper.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}
BENCHMARK(BM_UnifiedIntervalScalarCalls)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same elements in one call of uplimit_unified_interval_n.
void BM_UnifiedIntervalArray(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Arrays a(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(uplimit_unified_interval_n(n, a.cl.data(), a.x0.data(), a.sigma.data(),
                                                        a.lower.data(), a.upper.data(),
                                                        a.status.data()));
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}
BENCHMARK(BM_UnifiedIntervalArray)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
