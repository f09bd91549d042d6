// Time per Bayesian upper limit for counts up to 100 (the interactive range), one benchmark for
// each pair of the background's and the efficiency's forms: sums over the counts for a known or
// Gamma efficiency, a quadrature over the efficiency for a binomial one.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "core/methods/bayes.hpp"

namespace {

constexpr double levels[] = {0.6827, 0.90, 0.95, 0.99};

uplimit::Counts counts_for(std::size_t i, int background, int efficiency) {
  uplimit::Counts c;
  c.n = static_cast<std::int64_t>((i * 37) % 101);
  const double b = static_cast<double>((i * 53) % 401) * 0.1;
  switch (background) {
    case 0: c.b = b; break;
    case 1:
      c.background = uplimit::BackgroundForm::gauss;
      c.b = b;
      c.b_sd = 0.1 * b + 0.5;
      break;
    default:
      c.background = uplimit::BackgroundForm::sideband;
      c.tau = 2.5;
      c.off = static_cast<std::int64_t>(2.5 * b);
      break;
  }
  if (efficiency == 1) {
    c.efficiency = uplimit::EfficiencyForm::gauss;
    c.eff = 0.8;
    c.eff_sd = 0.08;
  } else if (efficiency == 2) {
    c.efficiency = uplimit::EfficiencyForm::binomial;
    c.eff_k = 40 + static_cast<std::int64_t>(i % 20);
    c.eff_m = 80;
  }
  return c;
}

void BM_BayesUpper(benchmark::State& state) {
  const auto background = static_cast<int>(state.range(0));
  const auto efficiency = static_cast<int>(state.range(1));
  std::size_t i = 0;
  for (auto _ : state) {
    const uplimit::Counts c = counts_for(i, background, efficiency);
    const double cl = levels[i & 3];
    ++i;
    benchmark::DoNotOptimize(uplimit::bayes_upper(cl, c));
  }
}
// (background, efficiency): 0 known, 1 Gaussian, 2 sideband or binomial.
BENCHMARK(BM_BayesUpper)->ArgNames({"bkg", "eff"})->ArgsProduct({{0, 1, 2}, {0, 1, 2}});

}  // namespace
