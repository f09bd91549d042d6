// Time of one value field: for results as a pass produces them (a few units, fixed form), and
// for the other regimes of the digit step (large, tiny, subnormal, zero).
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "core/exact/format_real.hpp"

namespace {

void format_each(benchmark::State& state, std::initializer_list<float> values) {
  for (auto _ : state) {
    for (float v : values) {
      float x = v;
      benchmark::DoNotOptimize(x);
      benchmark::DoNotOptimize(uplimit::format_real(x));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_TypicalResults(benchmark::State& state) {
  format_each(state, {1.2817285f, 1.6452113f, -2.5f, 11.281729f, 0.4391f, 123.4567f});
}
BENCHMARK(BM_TypicalResults);

void BM_One(benchmark::State& state, float v) { format_each(state, {v}); }
BENCHMARK_CAPTURE(BM_One, fixed_small, 1.6452113f);
BENCHMARK_CAPTURE(BM_One, fixed_large, -1234567.0f);
BENCHMARK_CAPTURE(BM_One, below_one, 0.1f);
BENCHMARK_CAPTURE(BM_One, large_exponent, 3.0e38f);
BENCHMARK_CAPTURE(BM_One, tiny_exponent, 1.0e-30f);
BENCHMARK_CAPTURE(BM_One, subnormal, 1.0e-40f);
BENCHMARK_CAPTURE(BM_One, zero, 0.0f);

}  // namespace
