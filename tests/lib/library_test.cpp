// The library through its C and C++ interfaces: the same Reals as the console program, faults
// as statuses, no state shared between calls or threads.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/exact/fault.hpp"
#include "core/exact/pass.hpp"
#include "lib/cpus.hpp"
#include "support/harness.hpp"
#include "uplimit/uplimit.h"
#include "uplimit/uplimit.hpp"

namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// What the console printed for one pass: the two value fields (the second empty for the
// notice), or the number of the report that ended the run in that pass.
struct ConsolePass {
  std::string simple;
  std::string recommended;
  int report = 0;
};

std::vector<ConsolePass> console_passes(const std::string& input) {
  const uplimit::test::RunResult run = uplimit::test::run_program(input);
  std::vector<ConsolePass> passes;
  const std::string label = "X(CL)=";
  for (std::size_t at = run.out.find("simple  procedure  "); at != std::string::npos;
       at = run.out.find("simple  procedure  ", at + 1)) {
    ConsolePass p;
    const std::size_t simple = run.out.find(label, at) + label.size();
    p.simple = run.out.substr(simple, 15);
    const std::size_t next = run.out.find("PDG recommendation ", simple);
    if (run.out.compare(next, 25, "PDG recommendation X(CL)=") == 0)
      p.recommended = run.out.substr(next + 25, 15);
    passes.push_back(p);
  }
  // The report that ended the run: "run-time error M6103: ..." or F6501 at the end of input.
  const std::size_t report = run.err.find("run-time error ");
  if (report != std::string::npos) {
    const int number = std::stoi(run.err.substr(report + 16, 4));
    if (number != 6501) passes.push_back({"", "", number});
  }
  return passes;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
    const std::size_t end = line.find(' ', at);
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

std::string field(float x) {
  char f[16];
  uplimit_format_field(x, f);
  EXPECT_EQ(f[15], '\0');
  return {f, 15};
}

// Typed lines, each read by the library as the console reads it. The last ones fault.
const char* const kTypedPasses[] = {
    "0.9 0 1",
    "0.95 0 1",
    "0.9 1 1",
    "0.9 -1 1",
    "0.9 -3 1",
    "0.9 -6 1",
    "0.9 20 1",
    "0.95 1.5 0.5",
    "0.5 0 1",
    "1 0 1",
    "0 0 1",
    "-0.1 0 1",
    "0.9 1 -1",
    "0.9 -5.4203958 1",
    "0.5 0.0012345675 0.5",
    "0.6827 3.1E-3 2.5D1",
    "0.99 -1.0E-30 7.0E-38",
    "0.9 1.0E30 1.0E10",
    "0.9999999 -37 1",
};
const char* const kFaultingPasses[] = {"0.9 0 0", "0.9 1 0", "1 0 1.0E29", "0.9 3.0E38 1.0E38",
                                       "0.9 1.0E30 1.0E-30"};

TEST(LibraryTest, TypedPassesGiveTheConsolesFieldsAndReports) {
  std::string transcript;
  for (const char* line : kTypedPasses) transcript += std::string(line) + "\n";
  const std::vector<ConsolePass> expected = console_passes(transcript);
  ASSERT_EQ(expected.size(), std::size(kTypedPasses));
  for (std::size_t i = 0; i < std::size(kTypedPasses); ++i) {
    SCOPED_TRACE(kTypedPasses[i]);
    const std::vector<std::string> w = words(kTypedPasses[i]);
    float v[3];
    for (int k = 0; k < 3; ++k) ASSERT_EQ(uplimit_read_real(w[k].data(), w[k].size(), &v[k]), 0);
    uplimit_result r{};
    ASSERT_EQ(uplimit_compute(v[0], v[1], v[2], &r), UPLIMIT_OK);
    EXPECT_EQ(field(r.simple), expected[i].simple);
    EXPECT_EQ(std::isnan(r.recommended) ? "" : field(r.recommended), expected[i].recommended);
    const auto cxx = uplimit::compute(v[0], v[1], v[2]);
    ASSERT_TRUE(cxx.has_value());
    EXPECT_EQ(uplimit::format_field(cxx->simple), expected[i].simple);
    EXPECT_EQ(cxx->recommended.has_value(), !expected[i].recommended.empty());
  }
  for (const char* line : kFaultingPasses) {
    SCOPED_TRACE(line);
    const std::vector<ConsolePass> run = console_passes(std::string(line) + "\n");
    ASSERT_EQ(run.size(), 1U);
    const std::vector<std::string> w = words(line);
    float v[3];
    for (int k = 0; k < 3; ++k) ASSERT_EQ(uplimit_read_real(w[k].data(), w[k].size(), &v[k]), 0);
    uplimit_result r{1.0F, 2.0F, 3.0F};
    EXPECT_EQ(uplimit_compute(v[0], v[1], v[2], &r), run[0].report);
    EXPECT_EQ(r.simple, 1.0F);  // a faulting pass delivers nothing
    EXPECT_EQ(r.recommended, 2.0F);
    EXPECT_EQ(r.p_neg, 3.0F);
    const auto cxx = uplimit::compute(v[0], v[1], v[2]);
    ASSERT_FALSE(cxx.has_value());
    EXPECT_EQ(cxx.error().code(), run[0].report);
    EXPECT_EQ(cxx.error().kind(), uplimit::Error::Kind::fault);
    EXPECT_THROW((void)cxx.value(), uplimit::BadExpectedAccess);
  }
}

// A triple drawn so that every path is met: usual measurements, wide magnitudes, sigma = 0 and
// arbitrary finite bit patterns (which often overflow).
struct Triples {
  std::vector<float> cl, x0, sigma;
};
Triples random_triples(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto any_finite = [&] {
    float f;
    do f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    while (!std::isfinite(f));
    return f;
  };
  auto uniform = [&](double lo, double hi) {
    return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng));
  };
  Triples t;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned kind = rng() % 8;
    float cl = uniform(0.0, 1.0), x0 = uniform(-8.0, 8.0), sigma = uniform(0.01, 4.0);
    if (kind == 1) x0 = std::ldexp(uniform(-1.0, 1.0), static_cast<int>(rng() % 200) - 100);
    if (kind == 2) sigma = 0.0F;
    if (kind == 3) cl = uniform(-0.5, 1.5);
    if (kind == 4) cl = any_finite(), x0 = any_finite(), sigma = any_finite();
    t.cl.push_back(cl);
    t.x0.push_back(x0);
    t.sigma.push_back(sigma);
  }
  return t;
}

// The pass as the dialogue computes it, as a status and a result.
int dialogue_pass(float cl, float x0, float sigma, uplimit_result& r) {
  try {
    const uplimit::PassResult p = uplimit::compute_pass(cl, x0, sigma);
    r = {p.x_simple, p.p_neg < 1.0F ? p.x_pdg : NAN, p.p_neg};
    return 0;
  } catch (const uplimit::FaultSignal& f) {
    return uplimit::fault_report_number(f);
  }
}

void expect_same(const uplimit_result& a, const uplimit_result& b, std::size_t i) {
  ASSERT_EQ(bits(a.simple), bits(b.simple)) << i;
  ASSERT_EQ(bits(a.recommended), bits(b.recommended)) << i;
  ASSERT_EQ(bits(a.p_neg), bits(b.p_neg)) << i;
}

TEST(LibraryTest, OneCallArraysAndTheDialoguesPassAgreeOnAMillionTriples) {
  constexpr std::size_t n = 1'000'000;
  const Triples t = random_triples(n, 20261212);
  std::vector<uplimit_result> batch(n, uplimit_result{-1.0F, -1.0F, -1.0F});
  std::vector<int> status(n, -99);
  const std::size_t faults =
      uplimit_compute_n(n, t.cl.data(), t.x0.data(), t.sigma.data(), batch.data(), status.data());
  std::size_t counted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    uplimit_result one{-1.0F, -1.0F, -1.0F};
    uplimit_result own{-1.0F, -1.0F, -1.0F};
    const int s = uplimit_compute(t.cl[i], t.x0[i], t.sigma[i], &one);
    ASSERT_EQ(s, dialogue_pass(t.cl[i], t.x0[i], t.sigma[i], own)) << i;
    ASSERT_EQ(status[i], s) << i;
    counted += s != 0 ? 1 : 0;
    expect_same(one, own, i);
    expect_same(batch[i], one, i);
  }
  EXPECT_EQ(faults, counted);
  EXPECT_GT(counted, n / 10);  // the sample does reach the faults
}

TEST(LibraryTest, TwoThreadsGetWhatOneThreadGets) {
  constexpr std::size_t n = 200'000;
  const Triples a = random_triples(n, 1), b = random_triples(n, 2);
  auto run = [](const Triples& t, std::vector<uplimit_result>& r, std::vector<int>& s) {
    r.assign(t.cl.size(), {});
    s.assign(t.cl.size(), 0);
    for (std::size_t i = 0; i < t.cl.size(); ++i)
      s[i] = uplimit_compute(t.cl[i], t.x0[i], t.sigma[i], &r[i]);
  };
  std::vector<uplimit_result> ra1, rb1, ra2, rb2;
  std::vector<int> sa1, sb1, sa2, sb2;
  run(a, ra1, sa1);
  run(b, rb1, sb1);
  std::thread ta([&] { run(a, ra2, sa2); });
  std::thread tb([&] { run(b, rb2, sb2); });
  ta.join();
  tb.join();
  EXPECT_EQ(sa1, sa2);
  EXPECT_EQ(sb1, sb2);
  for (std::size_t i = 0; i < n; ++i) {
    expect_same(ra1[i], ra2[i], i);
    expect_same(rb1[i], rb2[i], i);
  }
}

// Large calls start one thread per CPU the process may run on: pinned to one CPU (as a
// benchmark or a batch system pins it), one, however many the machine has. The mask is that
// of the calling thread, which the threads it starts inherit.
TEST(LibraryTest, ThreadsFollowTheCpusTheProcessMayRunOn) {
  cpu_set_t own;
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  EXPECT_EQ(uplimit::lib::usable_cpus(), static_cast<unsigned>(CPU_COUNT(&own)));
  int first = 0;
  while (!CPU_ISSET(first, &own)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = uplimit::lib::usable_cpus();
  // Pinned, a large call still gives every element (on the calling thread).
  const Triples t = random_triples(70'000, 3);
  std::vector<uplimit_result> r(t.cl.size());
  const std::size_t faults =
      uplimit_compute_n(t.cl.size(), t.cl.data(), t.x0.data(), t.sigma.data(), r.data(), nullptr);
  ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
  EXPECT_EQ(pinned, 1U);
  EXPECT_NE(faults, static_cast<std::size_t>(-1));
  for (std::size_t i = 0; i < t.cl.size(); i += 997) {
    uplimit_result one_pass{};
    uplimit_compute(t.cl[i], t.x0[i], t.sigma[i], &one_pass);
    expect_same(r[i], one_pass, i);
  }
}

TEST(LibraryTest, ArgumentsTypedInputCannotGive) {
  uplimit_result r{1.0F, 2.0F, 3.0F};
  const float bad[] = {NAN, INFINITY, -INFINITY};
  for (float x : bad) {
    EXPECT_EQ(uplimit_compute(x, 0.0F, 1.0F, &r), UPLIMIT_NOT_FINITE);
    EXPECT_EQ(uplimit_compute(0.9F, x, 1.0F, &r), UPLIMIT_NOT_FINITE);
    EXPECT_EQ(uplimit_compute(0.9F, 0.0F, x, &r), UPLIMIT_NOT_FINITE);
  }
  EXPECT_EQ(r.simple, 1.0F);
  EXPECT_EQ(uplimit_compute(0.9F, 0.0F, 1.0F, nullptr), UPLIMIT_INVALID_ARGUMENT);
  const float one = 1.0F;
  int status = 7;
  EXPECT_EQ(uplimit_compute_n(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0U);
  EXPECT_EQ(uplimit_compute_n(1, &one, &one, nullptr, &r, &status), static_cast<size_t>(-1));
  EXPECT_EQ(uplimit_compute_n(1, &one, &one, &one, &r, nullptr), 0U);  // status is optional
  const auto e = uplimit::compute(NAN, 0.0F, 1.0F);
  EXPECT_EQ(e.error().kind(), uplimit::Error::Kind::argument);
  EXPECT_EQ(e.error().code(), UPLIMIT_NOT_FINITE);
}

// Arrays whose bytes overlap: results written over an input (or over the statuses) would be
// read again by a later element or by another thread, so every such call is refused whole.
// Inputs may share storage, as they are only read.
TEST(LibraryTest, OverlappingOutputArraysAreRefusedWhole) {
  constexpr std::size_t n = 70'000;  // large enough to be shared among threads
  const Triples t = random_triples(n, 7);
  // One buffer holds the three inputs, the results and the statuses, so that any of them may
  // be made to overlap any other: apart they lie at 0, in, 2I, 3I (three times in long) and 7I.
  constexpr std::size_t in = n * sizeof(float);  // one input's bytes
  struct Layout {
    const char* what;
    std::size_t cl, x0, sigma, results, status;  // byte offsets into the buffer
  };
  const Layout refused[] = {
      {"results over the inputs", 0, in, 2 * in, 0, 7 * in},
      {"results over sigma's last element", 0, in, 2 * in, 3 * in - 4, 7 * in},
      {"x0 starting in the last result", 0, 6 * in - 4, 2 * in, 3 * in, 7 * in},
      {"statuses over x0", 0, in, 2 * in, 3 * in, in},
      {"statuses over the last result", 0, in, 2 * in, 3 * in, 6 * in - 4},
  };
  std::vector<std::uint32_t> storage(8 * n + 8);
  auto* base = reinterpret_cast<unsigned char*>(storage.data());
  for (const Layout& l : refused) {
    SCOPED_TRACE(l.what);
    std::memcpy(base + l.cl, t.cl.data(), in);
    std::memcpy(base + l.x0, t.x0.data(), in);
    std::memcpy(base + l.sigma, t.sigma.data(), in);
    const std::vector<std::uint32_t> before = storage;
    EXPECT_EQ(uplimit_compute_n(n, reinterpret_cast<const float*>(base + l.cl),
                                reinterpret_cast<const float*>(base + l.x0),
                                reinterpret_cast<const float*>(base + l.sigma),
                                reinterpret_cast<uplimit_result*>(base + l.results),
                                reinterpret_cast<int*>(base + l.status)),
              static_cast<size_t>(-1));
    EXPECT_TRUE(storage == before) << "nothing is written";
  }
  // Without statuses only the results are checked against the inputs.
  std::vector<float> shared(3 * n);  // room for the results
  std::copy(t.cl.begin(), t.cl.end(), shared.begin());
  const std::vector<float> kept = shared;
  EXPECT_EQ(uplimit_compute_n(n, shared.data(), t.x0.data(), t.sigma.data(),
                              reinterpret_cast<uplimit_result*>(shared.data()), nullptr),
            static_cast<size_t>(-1));
  EXPECT_TRUE(shared == kept);
  // One array as all three inputs is allowed, and each element is its own pass.
  std::vector<uplimit_result> results(n);
  std::vector<int> status(n);
  uplimit_compute_n(n, t.x0.data(), t.x0.data(), t.x0.data(), results.data(), status.data());
  for (std::size_t i = 0; i < n; i += 97) {
    uplimit_result one{-1.0F, -1.0F, -1.0F};
    ASSERT_EQ(status[i], uplimit_compute(t.x0[i], t.x0[i], t.x0[i], &one)) << i;
    if (status[i] == 0) expect_same(results[i], one, i);
  }
}

// Every null a caller can pass, each with what its header comment promises: a status (or
// (size_t)-1 for the arrays), nothing written, and never the end of the process. An output is
// a sentinel before the call and must be one after it.
TEST(LibraryTest, EveryFunctionsNullArguments) {
  const float one = 1.0F;
  float value = -7.0F;
  double lower = -7.0, upper = -7.0;
  uplimit_result result{-7.0F, -7.0F, -7.0F};
  int status = -7;
  const auto refused = static_cast<long long>(static_cast<size_t>(-1));
  struct NullCase {
    const char* call;
    std::function<long long()> run;
    long long want;
  };
  const NullCase cases[] = {
      {"compute(result null)",
       [&]() -> long long { return uplimit_compute(0.9F, 0.0F, 1.0F, nullptr); },
       UPLIMIT_INVALID_ARGUMENT},
      {"compute_n(cl null)",
       [&]() -> long long {
         return static_cast<long long>(uplimit_compute_n(1, nullptr, &one, &one, &result, &status));
       },
       refused},
      {"compute_n(x0 null)",
       [&]() -> long long {
         return static_cast<long long>(uplimit_compute_n(1, &one, nullptr, &one, &result, &status));
       },
       refused},
      {"compute_n(sigma null)",
       [&]() -> long long {
         return static_cast<long long>(uplimit_compute_n(1, &one, &one, nullptr, &result, &status));
       },
       refused},
      {"compute_n(results null)",
       [&]() -> long long {
         return static_cast<long long>(uplimit_compute_n(1, &one, &one, &one, nullptr, &status));
       },
       refused},
      {"compute_n(n = 0, every pointer null)",
       [&]() -> long long {
         return static_cast<long long>(
             uplimit_compute_n(0, nullptr, nullptr, nullptr, nullptr, nullptr));
       },
       0},
      {"format_field(field null)",
       [&]() -> long long {
         uplimit_format_field(1.0F, nullptr);
         return 0;
       },
       0},
      {"read_real(text null, length 0)",
       [&]() -> long long { return uplimit_read_real(nullptr, 0, &value); },
       UPLIMIT_INVALID_ARGUMENT},
      {"read_real(text null, length 3)",
       [&]() -> long long { return uplimit_read_real(nullptr, 3, &value); },
       UPLIMIT_INVALID_ARGUMENT},
      {"read_real(value null)", [&]() -> long long { return uplimit_read_real("1", 1, nullptr); },
       UPLIMIT_INVALID_ARGUMENT},
      {"read_double(text null)",
       [&]() -> long long { return uplimit_read_double(nullptr, 3, &lower); },
       UPLIMIT_INVALID_ARGUMENT},
      {"read_double(value null)",
       [&]() -> long long { return uplimit_read_double("1", 1, nullptr); },
       UPLIMIT_INVALID_ARGUMENT},
      {"unified_interval(lower null)",
       [&]() -> long long { return uplimit_unified_interval(0.9, 1.0, 1.0, nullptr, &upper); },
       UPLIMIT_INVALID_ARGUMENT},
      {"unified_interval(upper null)",
       [&]() -> long long { return uplimit_unified_interval(0.9, 1.0, 1.0, &lower, nullptr); },
       UPLIMIT_INVALID_ARGUMENT},
  };
  for (const NullCase& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.run(), c.want);
    EXPECT_EQ(value, -7.0F);
    EXPECT_EQ(lower, -7.0);
    EXPECT_EQ(upper, -7.0);
    EXPECT_EQ(result.simple, -7.0F);
    EXPECT_EQ(status, -7);
  }
  EXPECT_NE(uplimit_version(), nullptr);
  // The C++ interface passes its own storage; an empty view (whose data may be null) is an
  // empty text, and empty spans are no passes.
  EXPECT_EQ(uplimit::read_real(std::string_view{}).error().code(), UPLIMIT_NOT_A_NUMBER);
  EXPECT_EQ(uplimit::compute(std::span<const float>{}, {}, {}, {}), 0U);
}

struct ReadCase {
  const char* text;
  int status;
  float value;
};
const ReadCase kReads[] = {
    {"0.9", 0, 0.9F},
    {"  -1.5E-3\t", 0, -1.5E-3F},
    {"2.5D1", 0, 25.0F},
    {"+.5", 0, 0.5F},
    {"1.5+2", 0, 150.0F},
    // 1 + 3 2^-24 - 2^-53, halfway between two doubles, ties toward zero to the double below
    // the single-precision halfway point 1 + 3 2^-24, so it rounds down to 1 + 2^-23 (ties to
    // even at the double would reach the halfway point and then 1 + 2^-22).
    {"1.00000017881393421514957253748434595763683319091796875", 0, 0x1.000002p0F},
    {"1.0E39", 6104, 0},
    {"1.0E309", 6102, 0},
    {"abc", 6103, 0},
    {"", 6103, 0},
    {"   ", 6103, 0},
    {"1,2", 6103, 0},
    {"3*1", 6103, 0},
    {"1/", 6103, 0},
    {"'1'", 6103, 0},
};

TEST(LibraryTest, ReadsANumberAsTheConsoleDoes) {
  for (const ReadCase& c : kReads) {
    SCOPED_TRACE(c.text);
    float v = -7.0F;
    EXPECT_EQ(uplimit_read_real(c.text, std::strlen(c.text), &v), c.status);
    EXPECT_EQ(bits(v), bits(c.status == 0 ? c.value : -7.0F));  // unchanged on an error
    const auto cxx = uplimit::read_real(c.text);
    EXPECT_EQ(cxx.has_value(), c.status == 0);
    if (!cxx) {
      EXPECT_EQ(cxx.error().kind(), uplimit::Error::Kind::read);
    }
    // The double refuses exactly the texts the Real refuses, and rounds to that Real.
    double d = -7.0;
    EXPECT_EQ(uplimit_read_double(c.text, std::strlen(c.text), &d), c.status);
    if (c.status == 0) {
      EXPECT_EQ(bits(static_cast<float>(d)), bits(c.value));
    } else {
      EXPECT_EQ(d, -7.0);
    }
  }
  // The double is the typed decimal's, not the Real's; a halfway text ties toward zero.
  const std::pair<const char*, double> doubles[] = {
      {"0.9", 0.9},
      {"0.90000001", 0.90000001},
      {" 2.5D-1 ", 0.25},
      {"1e-50", 1e-50},
      {"1.00000017881393421514957253748434595763683319091796875", 0x1.000002fffffffp0},
      {"-1.00000017881393421514957253748434595763683319091796875", -0x1.000002fffffffp0},
  };
  for (const auto& [text, want] : doubles) {
    double d = 0.0;
    EXPECT_EQ(uplimit_read_double(text, std::strlen(text), &d), UPLIMIT_OK) << text;
    EXPECT_EQ(d, want) << text;
    EXPECT_EQ(uplimit::read_double(text).value(), want) << text;
  }
  // The console refuses a value of more than 259 characters whole.
  const std::string long_zeros = "0." + std::string(257, '0');
  float v = 1.0F;
  EXPECT_EQ(uplimit_read_real(long_zeros.data(), long_zeros.size(), &v), 0);
  EXPECT_EQ(v, 0.0F);
  const std::string too_long = long_zeros + "1";
  EXPECT_EQ(uplimit_read_real(too_long.data(), too_long.size(), &v), UPLIMIT_NOT_A_NUMBER);
  double d = 1.0;
  EXPECT_EQ(uplimit_read_double(too_long.data(), too_long.size(), &d), UPLIMIT_NOT_A_NUMBER);
  EXPECT_EQ(uplimit::read_double("abc").error().message(), "F6103: value is not a number");
  EXPECT_EQ(uplimit_read_real(nullptr, 1, &v), UPLIMIT_INVALID_ARGUMENT);
  EXPECT_EQ(uplimit_read_real("1", 1, nullptr), UPLIMIT_INVALID_ARGUMENT);
  EXPECT_EQ(uplimit::read_real({}).error().code(), UPLIMIT_NOT_A_NUMBER);
  EXPECT_EQ(uplimit::read_real("1.0E309").error().message(),
            "F6102: number is too large for double precision");
}

// A count is decided by the text's exact value, not by the double it reads as: whole numbers
// from 0 to 2^63 - 1 however written, and each other number with its reason.
TEST(LibraryTest, ReadsACountByItsExactValue) {
  struct CountCase {
    const char* text;
    int status;
    std::int64_t n;  // the count, or the reason where status is UPLIMIT_INVALID_ARGUMENT
  } cases[] = {
      {"3", UPLIMIT_OK, 3},
      {" 3.0 ", UPLIMIT_OK, 3},
      {"1e3", UPLIMIT_OK, 1000},
      {"2D+02", UPLIMIT_OK, 200},
      {"1+3", UPLIMIT_OK, 1000},
      {"-0", UPLIMIT_OK, 0},
      {"0.000e-99999", UPLIMIT_OK, 0},
      {"+3", UPLIMIT_OK, 3},
      {"92233720368547758.07e2", UPLIMIT_OK, INT64_MAX},
      {"9223372036854775807", UPLIMIT_OK, INT64_MAX},
      {"000000000000000000000000012", UPLIMIT_OK, 12},
      {"3.5", UPLIMIT_INVALID_ARGUMENT, UPLIMIT_COUNT_FRACTION},
      {"3.0000000000000001", UPLIMIT_INVALID_ARGUMENT, UPLIMIT_COUNT_FRACTION},
      {"1e-1", UPLIMIT_INVALID_ARGUMENT, UPLIMIT_COUNT_FRACTION},
      {"-1", UPLIMIT_INVALID_ARGUMENT, UPLIMIT_COUNT_NEGATIVE},
      {"-2.5", UPLIMIT_INVALID_ARGUMENT, UPLIMIT_COUNT_NEGATIVE},
      {"9223372036854775808", UPLIMIT_INVALID_ARGUMENT, UPLIMIT_COUNT_TOO_LARGE},
      {"1e19", UPLIMIT_INVALID_ARGUMENT, UPLIMIT_COUNT_TOO_LARGE},
      {"1e30", UPLIMIT_INVALID_ARGUMENT, UPLIMIT_COUNT_TOO_LARGE},
      {"abc", 6103, 0},
      {"", 6103, 0},
      {"1e39", 6104, 0},
      {"1e400", 6102, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t n = -7;
    int reason = -7;
    EXPECT_EQ(uplimit_read_count(c.text, std::strlen(c.text), &n, &reason), c.status);
    EXPECT_EQ(n, c.status == UPLIMIT_OK ? c.n : -7);  // unchanged on an error
    EXPECT_EQ(reason, c.status == UPLIMIT_INVALID_ARGUMENT ? c.n : 0);
    EXPECT_EQ(uplimit::read_count(c.text).has_value(), c.status == UPLIMIT_OK);
  }
  std::int64_t n = 0;
  EXPECT_EQ(uplimit_read_count(nullptr, 1, &n, nullptr), UPLIMIT_INVALID_ARGUMENT);
  EXPECT_EQ(uplimit_read_count("1", 1, nullptr, nullptr), UPLIMIT_INVALID_ARGUMENT);
}

// The words are keyed by kind and number: one number names different statuses of different
// kinds, and the C++ messages are the code and these words.
TEST(LibraryTest, MessagesByKindAndNumber) {
  struct Words {
    int kind;
    int number;
    const char* text;  // null: no words for the pair
  };
  const Words cases[] = {
      {UPLIMIT_KIND_FAULT, UPLIMIT_INVALID_OPERATION, "invalid operation (sigma = 0 with X0 = 0)"},
      {UPLIMIT_KIND_FAULT, UPLIMIT_DIVISION_BY_ZERO, "division by zero (sigma = 0)"},
      {UPLIMIT_KIND_FAULT, UPLIMIT_OVERFLOW,
       "overflow: a result beyond the largest single-precision real"},
      {UPLIMIT_KIND_READ, UPLIMIT_TOO_LARGE_FOR_DOUBLE, "number is too large for double precision"},
      {UPLIMIT_KIND_READ, UPLIMIT_NOT_A_NUMBER, "value is not a number"},
      {UPLIMIT_KIND_READ, UPLIMIT_BEYOND_REAL_RANGE,
       "number is beyond the range of a single-precision real"},
      {UPLIMIT_KIND_READ, 6501, "end of input"},
      {UPLIMIT_KIND_TABLE, 6001, "expected 3 numbers (cl x0 sigma)"},
      {UPLIMIT_KIND_TABLE, 6002, "no unified interval"},
      {UPLIMIT_KIND_ARGUMENT, UPLIMIT_NOT_FINITE, "an argument is NaN or infinite"},
      {UPLIMIT_KIND_ARGUMENT, UPLIMIT_INVALID_ARGUMENT, "an argument is outside its allowed range"},
      {UPLIMIT_KIND_ARGUMENT, UPLIMIT_OVERFLOW, "the result lies beyond the double range"},
      // No words: success, a number of another kind, an unknown kind or number.
      {UPLIMIT_KIND_FAULT, UPLIMIT_OK, nullptr},
      {UPLIMIT_KIND_READ, UPLIMIT_OK, nullptr},
      {UPLIMIT_KIND_TABLE, 6103, nullptr},
      {UPLIMIT_KIND_READ, 6001, nullptr},
      {UPLIMIT_KIND_ARGUMENT, 6103, nullptr},
      {UPLIMIT_KIND_FAULT, -1, nullptr},
      {'m', 6103, nullptr},
      {0, 6103, nullptr},
      {-1, 6103, nullptr},
      {'M' + 256, 6103, nullptr},
      {'F', 9999, nullptr},
  };
  for (const Words& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.number));
    const char* got = uplimit_message(c.kind, c.number);
    if (c.text == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.text);
    }
  }
  using uplimit::Error;
  EXPECT_EQ(Error(Error::Kind::fault, 6103).message(), "M6103: division by zero (sigma = 0)");
  EXPECT_EQ(Error(Error::Kind::read, 6103).message(), "F6103: value is not a number");
  EXPECT_EQ(Error(Error::Kind::argument, UPLIMIT_OVERFLOW).message(),
            "the result lies beyond the double range");
  EXPECT_EQ(Error(Error::Kind::fault, 6999).message(), "M6999: unknown error");
}

TEST(LibraryTest, VersionAndFieldShapes) {
  EXPECT_EQ(std::string(uplimit_version()), UPLIMIT_VERSION);
  EXPECT_EQ(field(1.2817287F), "       1.281729");
  EXPECT_EQ(field(-1.0E10F), "  -1.000000E+10");
  EXPECT_EQ(field(0.0F), "   0.000000E+00");
}

}  // namespace
