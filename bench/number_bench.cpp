// Time of one typed-number conversion, for numbers as people type them, and for the slower
// general path (many digits, a tie decided by the exact comparison).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "core/exact/number.hpp"

namespace {

void convert_each(benchmark::State& state, std::initializer_list<std::string_view> texts) {
  for (auto _ : state) {
    for (std::string_view t : texts) {
      std::string_view text = t;
      benchmark::DoNotOptimize(text);
      benchmark::DoNotOptimize(uplimit::convert_number(text));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void BM_TypedNumbers(benchmark::State& state) {
  convert_each(state, {"0.9", "1.5", "0.95", "-5.4203954", "1e-3", "12345.678"});
}
BENCHMARK(BM_TypedNumbers);

void BM_One(benchmark::State& state, std::string_view text) { convert_each(state, {text}); }
BENCHMARK_CAPTURE(BM_One, short_fraction, std::string_view("0.9"));
BENCHMARK_CAPTURE(BM_One, integer, std::string_view("1"));
BENCHMARK_CAPTURE(BM_One, eight_digits, std::string_view("-5.4203954"));
BENCHMARK_CAPTURE(BM_One, exponent, std::string_view("1e-3"));
BENCHMARK_CAPTURE(BM_One, twenty_digits, std::string_view("0.12345678901234567891"));
BENCHMARK_CAPTURE(BM_One, tie_55_digits,
                  std::string_view("1.00000000000000033306690738754696212708950042724609375"));
BENCHMARK_CAPTURE(BM_One, not_a_number, std::string_view("abc"));

}  // namespace
