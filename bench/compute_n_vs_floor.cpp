// uplimit_compute_n per element, path by path, beside a memory-bound floor: a loop that only
// reads the three inputs and writes the three results and the status, as a call must at least.
// Every contender runs over the same arrays of 10^6 elements (README's range: CL in (0.5, 0.999),
// X0 in (-3, 3) sigma, sigma in (0.5, 2); --range tails: every CL in (0, 1), X0/sigma in (-40,
// 40); --range faults: one element in eight with sigma = 0 or a NaN), in turn, the order rotated
// each round; the report gives ns per element (median and best) and the ratio to the floor.
//
//   taskset -c 0 build-release/bench/compute_n_vs_floor [--n N] [--rounds R] [--range NAME]
//
// Pinned to one core, uplimit_compute_n starts no thread, so every contender uses one core.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lib/pass_paths.hpp"
#include "uplimit/uplimit.h"

namespace {

using Range = std::size_t (*)(std::size_t, std::size_t, const float*, const float*, const float*,
                              uplimit_result*, int*) noexcept;

// The floor: the same reads and writes, no arithmetic. Out of line, so that it is timed as a
// call like the others.
[[gnu::noinline]] std::size_t floor_loop(std::size_t begin, std::size_t end, const float* cl,
                                         const float* x0, const float* sigma,
                                         uplimit_result* results, int* status) noexcept {
  for (std::size_t i = begin; i < end; ++i) {
    results[i] = uplimit_result{cl[i], x0[i], sigma[i]};
    status[i] = UPLIMIT_OK;
  }
  return 0;
}

std::size_t public_call(std::size_t begin, std::size_t end, const float* cl, const float* x0,
                        const float* sigma, uplimit_result* results, int* status) noexcept {
  return uplimit_compute_n(end - begin, cl + begin, x0 + begin, sigma + begin, results + begin,
                           status + begin);
}

struct Contender {
  std::string name;
  Range range;
  std::vector<double> ns;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = 1000000;
  int rounds = 15;
  std::string range = "readme";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view opt(argv[i]);
    if (opt == "--n")
      n = std::strtoul(argv[i + 1], nullptr, 10);
    else if (opt == "--rounds")
      rounds = std::atoi(argv[i + 1]);
    else if (opt == "--range")
      range = argv[i + 1];
  }
  std::mt19937_64 g(13);
  auto uniform = [&](double lo, double hi) {
    return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(g));
  };
  std::vector<float> cl(n), x0(n), sigma(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (range == "tails") {
      sigma[i] = uniform(0.5, 2);
      cl[i] = uniform(0, 1);
      x0[i] = uniform(-40, 40) * sigma[i];
    } else {
      sigma[i] = uniform(0.5, 2);
      cl[i] = uniform(0.5, 0.999);
      x0[i] = uniform(-3, 3) * sigma[i];
      if (range == "faults" && g() % 8 == 0) sigma[i] = (g() % 2 != 0) ? 0.0F : NAN;
    }
  }
  std::vector<uplimit_result> results(n);
  std::vector<int> status(n);

  std::vector<Contender> all = {{"floor (reads and writes only)", floor_loop, {}},
                                {"scalar path", uplimit::lib::compute_range_scalar, {}}};
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    all.push_back({"avx2 path", uplimit::lib::compute_range_avx2, {}});
  if (__builtin_cpu_supports("avx512f"))
    all.push_back({"avx512 path", uplimit::lib::compute_range_avx512, {}});
#endif
  all.push_back({std::string("uplimit_compute_n (") + uplimit_pass_path() + ")", public_call, {}});

  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < all.size(); ++k) {
      Contender& c = all[(k + static_cast<std::size_t>(r)) % all.size()];
      const auto t0 = std::chrono::steady_clock::now();
      c.range(0, n, cl.data(), x0.data(), sigma.data(), results.data(), status.data());
      const auto t1 = std::chrono::steady_clock::now();
      c.ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() /
                     static_cast<double>(n));
    }
  }
  const double floor_ns = median(all[0].ns);
  std::printf("%zu float32 elements (%s range), %d rounds\n", n, range.c_str(), rounds);
  std::printf("%-32s %14s %12s %9s\n", "", "median ns/elem", "best ns/elem", "/ floor");
  for (const Contender& c : all)
    std::printf("%-32s %14.2f %12.2f %9.2f\n", c.name.c_str(), median(c.ns),
                *std::min_element(c.ns.begin(), c.ns.end()), median(c.ns) / floor_ns);
  return 0;
}
