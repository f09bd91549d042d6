// The vector paths of uplimit_compute_n against the pass on one element, element by element:
// the bits of the three results and the status, on seeded sweeps of every kind of input, on
// inputs chosen where the estimates come near a rounding boundary of the Real, and on every Real
// CL and X0 (sampled by default). Then the choice of the path: the processor's widest, or the one
// UPLIMIT_PASS names.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/exact/gauss.hpp"
#include "core/exact/real.hpp"
#include "core/exact/rounded_elementary.hpp"
#include "lib/pass_paths.hpp"
#include "support/sweep.hpp"
#include "uplimit/uplimit.h"

namespace {

using uplimit::lib::compute_range_scalar;
using Range = std::size_t (*)(std::size_t, std::size_t, const float*, const float*, const float*,
                              uplimit_result*, int*) noexcept;

struct VectorPath {
  const char* name;
  Range range;
};

// The vector paths this build has and this processor runs.
std::vector<VectorPath> vector_paths_here() {
  std::vector<VectorPath> paths;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) paths.push_back({"avx2", uplimit::lib::compute_range_avx2});
  if (__builtin_cpu_supports("avx512f"))
    paths.push_back({"avx512", uplimit::lib::compute_range_avx512});
#endif
#if defined(__aarch64__)
  paths.push_back({"neon", uplimit::lib::compute_range_neon});
#endif
  return paths;
}

struct Inputs {
  std::vector<float> cl, x0, sigma;
  void add(float c, float x, float s) {
    cl.push_back(c);
    x0.push_back(x);
    sigma.push_back(s);
  }
  [[nodiscard]] std::size_t size() const { return cl.size(); }
};

struct Outcome {
  std::vector<uplimit_result> results;
  std::vector<int> status;
  std::size_t faults;
};

// The results start as a NaN pattern that no pass produces, so that a result written where the
// status says it must not be is seen.
constexpr std::uint32_t untouched = 0x7FA5A5A5U;

Outcome run(Range range, const Inputs& in, std::size_t begin = 0) {
  const float mark = std::bit_cast<float>(untouched);
  Outcome o{std::vector<uplimit_result>(in.size(), uplimit_result{mark, mark, mark}),
            std::vector<int>(in.size(), -1), 0};
  o.faults = range(begin, in.size(), in.cl.data(), in.x0.data(), in.sigma.data(), o.results.data(),
                   o.status.data());
  return o;
}

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Every element of a path's outcome against the scalar one; the first few differences named.
void expect_same(const Inputs& in, const Outcome& scalar, const Outcome& path, const char* name,
                 std::size_t begin = 0) {
  std::size_t differing = 0;
  for (std::size_t i = begin; i < in.size(); ++i) {
    const uplimit_result& a = scalar.results[i];
    const uplimit_result& b = path.results[i];
    if (scalar.status[i] == path.status[i] && bits(a.simple) == bits(b.simple) &&
        bits(a.recommended) == bits(b.recommended) && bits(a.p_neg) == bits(b.p_neg))
      continue;
    if (++differing <= 5)
      ADD_FAILURE() << name << " element " << i << ": CL " << std::hexfloat << in.cl[i] << " X0 "
                    << in.x0[i] << " sigma " << in.sigma[i] << ": status " << std::dec
                    << scalar.status[i] << " / " << path.status[i] << ", simple " << std::hexfloat
                    << a.simple << " / " << b.simple << ", recommended " << a.recommended << " / "
                    << b.recommended << ", p_neg " << a.p_neg << " / " << b.p_neg;
  }
  EXPECT_EQ(differing, 0U) << name << ": elements that differ from the pass on one element";
  EXPECT_EQ(path.faults, scalar.faults) << name;
}

void expect_every_path_same(const Inputs& in, std::size_t begin = 0) {
  const Outcome scalar = run(compute_range_scalar, in, begin);
  for (const VectorPath& p : vector_paths_here())
    expect_same(in, scalar, run(p.range, in, begin), p.name, begin);
}

float uniform(std::mt19937_64& g, double lo, double hi) {
  return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(g));
}
float any_bits(std::mt19937_64& g) { return std::bit_cast<float>(static_cast<std::uint32_t>(g())); }

// The sweeps: what README's performance figures assume, everything a float can be, and the
// ranges where the pass leaves its common path (tails, notices, faults).
struct Sweep {
  const char* name;
  void (*element)(std::mt19937_64&, Inputs&);
};
const Sweep sweeps[] = {
    {"README's range",
     [](std::mt19937_64& g, Inputs& in) {
       const float s = uniform(g, 0.5, 2);
       in.add(uniform(g, 0.5, 0.999), uniform(g, -3, 3) * s, s);
     }},
    {"every CL, tails to |X0/sigma| = 45, sigma from e^-40 to e^40",
     [](std::mt19937_64& g, Inputs& in) {
       const float s = std::exp(uniform(g, -40, 40));
       in.add(std::bit_cast<float>(static_cast<std::uint32_t>(g() % 0x3F800001U)),
              uniform(g, -45, 45) * s, s);
     }},
    {"any bits: NaNs, infinities, subnormals, overflow",
     [](std::mt19937_64& g, Inputs& in) { in.add(any_bits(g), any_bits(g), any_bits(g)); }},
    {"faults and notices mixed into ordinary lanes",
     [](std::mt19937_64& g, Inputs& in) {
       static constexpr float odd[] = {0.0F,  -0.0F,  1.0F,   -1.0F,    2.0F, 1e30F,
                                       3e38F, -3e38F, 1e-45F, INFINITY, NAN,  0.5F};
       float c = uniform(g, 0.01, 0.99);
       float x = uniform(g, -6, 6);
       float s = uniform(g, 0.1, 3);
       switch (g() % 4) {
         case 0: c = odd[g() % std::size(odd)]; break;
         case 1: x = odd[g() % std::size(odd)]; break;
         case 2: s = odd[g() % std::size(odd)]; break;
         default: break;
       }
       in.add(c, x, s);
     }},
};

TEST(PassPaths, EveryPathGivesTheScalarPassOnSeededSweeps) {
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.name);
    std::mt19937_64 g(20261213);
    Inputs in;
    // Not a multiple of any width, and started one element in: the last elements and a first
    // element off the vector's alignment are the loop's own cases.
    for (int i = 0; i < (1 << 18) + 5; ++i) sweep.element(g, in);
    expect_every_path_same(in, 1);
  }
}

// Inputs at the edges of each step, each in every lane position among ordinary neighbours.
TEST(PassPaths, EdgeInputsGiveTheScalarPass) {
  const float tiny = 1e-45F;         // the smallest subnormal Real
  const float huge = 3.4028235e38F;  // the largest Real
  const float edges[][3] = {
      // z = -0 (X0 = +0, sigma < 0) and z = +0: which side of the tail counts.
      {0.9F, 0.0F, -1.0F},
      {0.9F, -0.0F, 1.0F},
      {0.9F, 0.0F, 1.0F},
      {0.9F, -0.0F, -1.0F},
      // CL at and beyond the ends of (0, 1), and at 1/2: the far-out tail point and the sign.
      {0.0F, 1.0F, 1.0F},
      {1.0F, 1.0F, 1.0F},
      {-0.0F, 1.0F, 1.0F},
      {0.5F, 1.0F, 1.0F},
      {-2.0F, 1.0F, 1.0F},
      {tiny, 0.0F, 1.0F},
      {1.0F - 0x1p-24F, 0.0F, 1.0F},
      // Sigma at the ends of the Reals, negative, zero.
      {0.9F, 1.0F, tiny},
      {0.9F, 0.0F, tiny},
      {0.9F, 1.0F, huge},
      {0.9F, -1.0F, -2.0F},
      {0.9F, 1.0F, 0.0F},
      {0.9F, 0.0F, 0.0F},
      {0.9F, 0.0F, -0.0F},
      // Overflow of the simple limit, of z, of the recommended limit alone.
      {0.999F, 1.0F, 3e38F},
      {0.9F, 3e38F, 1e-3F},
      {0.9F, -huge, 1.0F},
      {0.99F, -3e38F, 1e37F},
      // p_neg = 1 (the notice), the tail beyond x = -700 and at its edge, subnormal tails.
      {0.9F, -40.0F, 1.0F},
      {0.9F, 40.0F, 1.0F},
      {0.9F, -37.41657F, 1.0F},
      {0.9F, -37.4166F, 1.0F},
      {0.9F, -13.2F, 1.0F},
      {0.9F, 13.2F, 1.0F},
      {0.9F, -20.0F, 1.0F},
      // Not finite.
      {NAN, 1.0F, 1.0F},
      {0.9F, INFINITY, 1.0F},
      {0.9F, 1.0F, -INFINITY},
  };
  Inputs in;
  for (const auto& e : edges) {
    for (int pad = 0; pad < 9; ++pad) {
      for (int k = 0; k < pad; ++k) in.add(0.9F, 1.0F, 1.0F);
      in.add(e[0], e[1], e[2]);
    }
  }
  expect_every_path_same(in);
}

// Inputs whose estimate lies within 2^-45 of a rounding boundary of the Real (about one in a
// million), found with the core's own estimates: there the lanes must hand over to the pass on
// one element, which settles them in pairs of doubles.
TEST(PassPaths, EstimatesNearARoundingBoundaryGiveTheScalarPass) {
  using namespace uplimit::detail;
  std::mt19937_64 g(7);
  Inputs in;
  int quantile_cases = 0;
  int tail_cases = 0;
  while (quantile_cases < 24 || tail_cases < 24) {
    // A CL whose tail t is near a boundary: the simple limit's quantile, ...
    const float c = uniform(g, 1e-6, 1 - 1e-6);
    const double m = std::min<double>(c, 1.0 - c);
    if (quantile_cases < 24 && !clear_of_real_boundary(real_sqrt(-(ln_estimate(m) * 2.0)))) {
      ++quantile_cases;
      in.add(c, uniform(g, -2, 2), uniform(g, 0.5, 2));
    }
    // ... and an X0 whose tail q is near one (sigma = 1: z = -X0).
    const float x = uniform(g, -37, 37);
    const double zq = 0.0 - x;
    const auto z = static_cast<float>(zq);
    const float s = cdf_sum(cdf_t(zq));
    const double e = -(static_cast<double>(z) * z * 0.5);
    if (tail_cases < 24 && e >= -700.0 &&
        !clear_of_real_boundary((exp_estimate(e) / static_cast<double>(coefficients::sqrt_two_pi)) *
                                s)) {
      ++tail_cases;
      in.add(uniform(g, 0.05, 0.95), x, 1.0F);
    }
  }
  // Each case in every lane position among ordinary neighbours.
  Inputs spread;
  for (std::size_t i = 0; i < in.size(); ++i) {
    for (int pad = 0; pad < 9; ++pad) {
      for (int k = 0; k < pad; ++k) spread.add(0.9F, 1.0F, 1.0F);
      spread.add(in.cl[i], in.x0[i], in.sigma[i]);
    }
  }
  expect_every_path_same(spread);
}

// Every Real CL in (0, 1) at three (X0, sigma), and every Real X0 with |X0| < 40 at sigma 1
// and CL 0.9 (the tails both of the quantile and of the distribution function, over the whole
// pass): every 4099th by default, every one with UPLIMIT_SWEEP_SAMPLE unset (about 3.2 10^9 passes
// per path).
TEST(PassPathsExhaustive, EveryRealClAndX0GiveTheScalarPass) {
  const std::uint32_t stride = uplimit::test::sweep_stride(4099);
  constexpr std::uint32_t block = 1U << 22;
  auto check = [](const Inputs& in) { expect_every_path_same(in); };
  Inputs in;
  const float settings[][2] = {{0.0F, 1.0F}, {-1.5F, 2.0F}, {3.0e-3F, 7.5e-4F}};
  for (const auto& xs : settings) {
    for (std::uint64_t b = 1; b < 0x3F800000U; b += stride) {
      in.add(std::bit_cast<float>(static_cast<std::uint32_t>(b)), xs[0], xs[1]);
      if (in.size() == block) {
        check(in);
        in = Inputs{};
      }
    }
  }
  const std::uint32_t forty = std::bit_cast<std::uint32_t>(40.0F);
  for (std::uint64_t b = 0; b < forty; b += stride) {
    const float magnitude = std::bit_cast<float>(static_cast<std::uint32_t>(b));
    for (const float x : {magnitude, -magnitude}) {
      in.add(0.9F, x, 1.0F);
      if (in.size() == block) {
        check(in);
        in = Inputs{};
      }
    }
  }
  check(in);
}

// The path uplimit_pass_path reports in a fresh process with UPLIMIT_PASS as given (nullptr:
// unset), through the public interface of the shared library.
std::string path_in_child(const char* request) {
  std::string command = request == nullptr ? "env -u UPLIMIT_PASS "
                                           : "env UPLIMIT_PASS='" + std::string(request) + "' ";
  command += std::string(UPLIMIT_EMULATOR) + " " + UPLIMIT_PASS_PATH_PROBE;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return "(popen failed)";
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, out) != nullptr;
  pclose(out);
  std::string s = read ? line : "(no output)";
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(PassChoice, WidestPathUnlessTheEnvironmentNarrowsIt) {
  // The widest path, found here independently of the library.
  std::string widest = "scalar";
  std::string avx2_request = "scalar";
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) widest = avx2_request = "avx2";
  if (__builtin_cpu_supports("avx512f")) widest = "avx512";
#elif defined(__aarch64__)
  widest = "neon";
#endif
  struct Case {
    const char* request;
    std::string expected;
  };
  const Case cases[] = {
    {nullptr, widest},
    {"scalar", "scalar"},
#if defined(__x86_64__)
    {"avx2", avx2_request},
    {"avx512", widest},
    {"neon", widest},  // another family's path: no request
#elif defined(__aarch64__)
    {"neon", "neon"},
    {"avx2", widest},
#endif
    {"", widest},
    {"fastest", widest},
    {"AVX2", widest},  // names are exact
  };
  for (const Case& c : cases)
    EXPECT_EQ(path_in_child(c.request), c.expected)
        << "UPLIMIT_PASS=" << (c.request ? c.request : "(unset)");
  // This process too, whatever CTest set for it.
  const char* own = std::getenv("UPLIMIT_PASS");
  EXPECT_STREQ(uplimit_pass_path(), path_in_child(own).c_str());
}

}  // namespace
