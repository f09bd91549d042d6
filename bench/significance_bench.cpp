// Time per significance of a count (over a known background, and on/off by the likelihood ratio
// and by the binomial test), per Asimov significance and per Asimov expected limit, over counts
// and backgrounds up to 100.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "core/methods/asimov.hpp"
#include "core/methods/asimov_limit.hpp"
#include "core/methods/on_off.hpp"
#include "core/methods/poisson_z.hpp"
#include "core/methods/z_bi.hpp"

namespace {

double count(std::size_t i) { return static_cast<double>((i * 37) % 101); }
double background(std::size_t i) { return static_cast<double>((i * 53) % 1001) * 0.1 + 0.1; }

void BM_PoissonZ(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const auto n = static_cast<std::int64_t>(count(i));
    const double b = background(i++);
    benchmark::DoNotOptimize(uplimit::poisson_z(n, b));
  }
}
BENCHMARK(BM_PoissonZ);

template <double (*significance)(double, double, double)>
void BM_OnOff(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const double on = count(i);
    const double off = count(i * 7 + 3);
    ++i;
    benchmark::DoNotOptimize(significance(on, off, 2.5));
  }
}
BENCHMARK(BM_OnOff<uplimit::z_lima>)->Name("BM_ZLima");
BENCHMARK(BM_OnOff<uplimit::z_bi>)->Name("BM_ZBi");

void BM_AsimovZ(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const double s = count(i);
    const double b = background(i++);
    benchmark::DoNotOptimize(uplimit::asimov_z(s, b, 0.1 * b));
  }
}
BENCHMARK(BM_AsimovZ);

void BM_AsimovLimit(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const double b = background(i++);
    benchmark::DoNotOptimize(uplimit::asimov_limit(0.95, b, 0.1 * b));
  }
}
BENCHMARK(BM_AsimovLimit);

}  // namespace
