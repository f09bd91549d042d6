// gauss_cdf and gauss_quantile bit for bit against a second evaluation written apart from them.
//
// The oracle below goes through the same steps with roundings of its own (a double operation
// on doubles, a Real store as a cast from double, a product of a wide value and a Real formed
// in quad precision and rounded once to double) and calls none of the helpers of the numeric
// code. Its exp and ln are quad-precision series, accurate to about 2^-100. The wide values of
// the calculation are not: their last bits come from the x87 and are known only to within a few
// units of the 64th bit. So the oracle does not make up one wide value. It carries the whole
// range that the wide value can take through every later rounding (each one is monotone) to
// the range of Reals that the result can be. Where that range is a single Real, the case is
// decided and the function must give exactly that Real. Where a rounding boundary falls inside
// it, the case is undecided: it is counted, must stay a tiny fraction, and the function's
// result must still lie in the range.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include "core/exact/fault.hpp"
#include "core/exact/gauss.hpp"
#include "support/sweep.hpp"

namespace uplimit {
namespace {

// Quad precision: long double where it already is (aarch64), else the compiler's __float128.
#if LDBL_MANT_DIG == 113
using Quad = long double;
#else
__extension__ using Quad = __float128;
#endif

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

Quad quad_abs(Quad v) { return v < 0 ? -v : v; }

// ln 2 = 2 atanh(1/3), the series summed far beyond the 113 bits.
Quad quad_ln2() {
  static const Quad value = [] {
    const Quad u = Quad(1) / 3;
    Quad power = u;
    Quad sum = 0;
    for (int k = 0; k < 40; ++k) {
      sum += power / (2 * k + 1);
      power *= u * u;
    }
    return 2 * sum;
  }();
  return value;
}

// e^x for -800 <= x <= 0, relative error below 2^-98: x = k ln 2 + r with |r| <= 0.35,
// e^(r / 256) by its Taylor series, squared eight times, then scaled by 2^k in two exact steps
// (2^k alone is below the double range for the lowest k).
Quad quad_exp(double x) {
  const int k = static_cast<int>(std::nearbyint(x / 0.69314718055994531));
  const Quad r = (Quad(x) - k * quad_ln2()) / 256;
  Quad e = 1;
  for (int j = 14; j >= 1; --j) e = 1 + r * e / j;
  for (int i = 0; i < 8; ++i) e *= e;
  return e * Quad(std::ldexp(1.0, k / 2)) * Quad(std::ldexp(1.0, k - k / 2));
}

// ln m for a normal positive double m, relative error below 2^-105: m = 2^k f with f within
// sqrt(1/2) and sqrt(2), ln f = 2 atanh((f - 1) / (f + 1)) by its series.
Quad quad_ln(double m) {
  int k = 0;
  double f = std::frexp(m, &k);
  if (f < 0.70710678118654752) {
    f *= 2;
    --k;
  }
  const Quad u = (Quad(f) - 1) / (Quad(f) + 1);
  Quad power = u;
  Quad sum = 0;
  for (int j = 0; j < 30; ++j) {
    sum += power / (2 * j + 1);
    power *= u * u;
  }
  return k * quad_ln2() + 2 * sum;
}

// How far a wide value of the calculation may lie from the exact one, relative. exp and the
// real power are 2^y with y rounded to 64 bits from a product with a 64-bit constant or
// logarithm: an error of about |y| 2^-63 in y, which is |ln v| 2^-63 relative in v = 2^y,
// then a few 64-bit roundings in forming 2^y. ln is one 64-bit product with a 64-bit ln 2.
// Both bounds are taken four times over, and 2^-90 more covers the oracle's own series.
Quad wide_error(double ln_magnitude) { return Quad(0x1p-61 * (ln_magnitude + 8)) + Quad(0x1p-90); }
const Quad wide_ln_error = Quad(0x1p-58) + Quad(0x1p-90);

// The doubles that D(v) can be for v from lo to hi. The bounds are quad values, within a few
// quad roundings of the exact ones: moving each out by a relative 2^-100 covers those, and
// rounding to nearest is monotone, so D(lo) and D(hi) bound every D(v).
struct Span {
  double lo;
  double hi;
};
Span round_to_double(Quad lo, Quad hi) {
  const Quad margin = Quad(0x1p-100);
  return {static_cast<double>(lo - quad_abs(lo) * margin),
          static_cast<double>(hi + quad_abs(hi) * margin)};
}

// D(w r) for every wide value w within a relative err of the exact v, a Real r: the exact
// products at the two ends, rounded once.
Span wide_times_real(Quad v, Quad err, float r) {
  const Quad a = (v - v * err) * r;
  const Quad b = (v + v * err) * r;
  return a <= b ? round_to_double(a, b) : round_to_double(b, a);
}

// R(v): the Real nearest to v, ties to even, subnormals kept. It passes through a volatile so
// that the compiler keeps every such rounding: GCC 12 at -O2 drops a double -> float -> double
// round trip when it packs two of them into one vector operation, as it does with the two ends
// of a range here.
float real(double v) {
  volatile float r = static_cast<float>(v);
  return r;
}

// R(v), or nothing where the store overflows: beyond the largest Real once rounded.
std::optional<float> store(double v) {
  if (std::fabs(v) >= 0x1p128 - 0x1p103) return std::nullopt;
  return real(v);
}

// What the function may return: the overflow fault, Reals within lo and hi, or both.
struct Expected {
  bool overflow = false;
  bool value = false;
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();

  void add(std::optional<float> r) {
    if (!r) {
      overflow = true;
      return;
    }
    value = true;
    // -0 counts as below +0, so that a range holding both is not taken for one Real.
    if (*r < lo || (*r == lo && std::signbit(*r))) lo = *r;
    if (*r > hi || (*r == hi && !std::signbit(*r))) hi = *r;
  }
  bool decided() const { return overflow != value && (overflow || bits(lo) == bits(hi)); }
  bool admits(std::optional<float> r) const {
    if (!r) return overflow;
    if (!value) return false;
    return decided() ? bits(*r) == bits(lo) : (lo <= *r && *r <= hi);
  }
};

// ---- the distribution function -------------------------------------------------------------

constexpr float cdf_p = 0.2316419F;
constexpr float cdf_b[5] = {0.319381530F, -0.356563782F, 1.781477937F, -1.821255978F, 1.330274429F};
constexpr float sqrt_two_pi = 2.5066283F;

Expected oracle_cdf(float x0, float sigma, float x) {
  Expected out;
  const double zq = (double{x} - double{x0}) / double{sigma};
  const std::optional<float> stored_z = store(zq);
  if (!stored_z) {
    out.add(std::nullopt);
    return out;
  }
  const float z = *stored_z;
  const float t = real(1.0 / (std::fabs(zq * double{cdf_p}) + 1.0));
  // The integer powers by repeated squaring, each product of two Reals exact in double and
  // stored; t^4 squares t^2 rather than multiplying t^3 by t.
  float power[5];
  power[0] = t;
  power[1] = real(double{t} * double{t});
  power[2] = real(double{power[1]} * double{t});
  power[3] = real(double{power[1]} * double{power[1]});
  power[4] = real(double{power[3]} * double{t});
  float s = 0;
  for (int i = 0; i < 5; ++i) s = real(double{power[i]} * double{cdf_b[i]} + s);

  // e = exp(-z^2/2): z^2 is exact in double and so is the halving. Beyond 2^-1154 the exact
  // value and every wide value near it round to a double 0; below 2^-1022 exp's own result is
  // rounded to a double.
  const double w = -(double{z} * double{z} * 0.5);
  Quad e_lo = 0;
  Quad e_hi = 0;
  if (w >= -800) {
    const Quad e = quad_exp(w);
    const Quad err = wide_error(-w);
    e_lo = e - e * err;
    e_hi = e + e * err;
    if (e_lo < Quad(0x1p-1022)) e_lo = round_to_double(e_lo, e_lo).lo;
    if (e_hi < Quad(0x1p-1022)) e_hi = round_to_double(e_hi, e_hi).hi;
  }
  const Quad a = e_lo * s;
  const Quad b = e_hi * s;
  const Span es = a <= b ? round_to_double(a, b) : round_to_double(b, a);
  const float q_lo = real(es.lo / double{sqrt_two_pi});
  const float q_hi = real(es.hi / double{sqrt_two_pi});
  if (z < 0) {
    out.add(q_lo);
    out.add(q_hi);
  } else {
    out.add(real(1.0 - double{q_hi}));
    out.add(real(1.0 - double{q_lo}));
  }
  return out;
}

// ---- the quantile --------------------------------------------------------------------------

constexpr float c0 = 2.515517F;
constexpr float c1 = 0.802853F;
constexpr float c2 = 0.010328F;
constexpr float d1 = 1.432788F;
constexpr float d2 = 0.189269F;
constexpr float d3 = 0.001308F;

// The Reals t - (c0 + c1 t + c2 t^2) / (1 + d1 t + d2 t^2 + d3 t^3) can be, with t^2 and t^3
// wide real powers of t (each within wide_error of the exact power, which quad holds exactly).
// Every step is monotone in the three rounded products, so their ends bound the result.
struct RealRange {
  float lo;
  float hi;
};
RealRange tail_point_range(float t) {
  const Quad t2 = Quad(t) * t;
  const Quad t3 = t2 * t;
  const double ln_t = std::fabs(std::log(double{t}));
  const Span a = wide_times_real(t2, wide_error(2 * ln_t), d2);
  const Span b = wide_times_real(t3, wide_error(3 * ln_t), d3);
  const Span c = wide_times_real(t2, wide_error(2 * ln_t), c2);
  const double d1_t = double{d1} * double{t};
  const double c1_t = double{c1} * double{t};
  Span den{a.lo + b.lo, a.hi + b.hi};
  den = {den.lo + d1_t, den.hi + d1_t};
  den = {den.lo + 1.0, den.hi + 1.0};
  Span num{c.lo + c1_t, c.hi + c1_t};
  num = {num.lo + double{c0}, num.hi + double{c0}};
  return {real(double{t} - num.hi / den.lo), real(double{t} - num.lo / den.hi)};
}

Expected oracle_quantile(float x0, float sigma, float p) {
  float t_lo = 1.0E10F;
  float t_hi = 1.0E10F;
  if (p > 0 && p < 1) {
    const double one_minus_p = 1.0 - double{p};
    const double m = double{p} > one_minus_p ? one_minus_p : double{p};
    const Quad ln_m = quad_ln(m);  // negative
    const Span twice =
        round_to_double(2 * (ln_m + ln_m * wide_ln_error), 2 * (ln_m - ln_m * wide_ln_error));
    t_lo = real(std::sqrt(-twice.hi));
    t_hi = real(std::sqrt(-twice.lo));
  }
  // Every Real t from t_lo to t_hi (at most a few) and every tail point it can give.
  float q_lo = std::numeric_limits<float>::infinity();
  float q_hi = -q_lo;
  for (float t = t_lo;; t = std::nextafter(t, t_hi)) {
    const RealRange q = tail_point_range(t);
    q_lo = std::fmin(q_lo, q.lo);
    q_hi = std::fmax(q_hi, q.hi);
    if (t == t_hi) break;
  }
  if (!(p >= 0.5F)) {
    const float lo = q_lo;
    q_lo = -q_hi;
    q_hi = -lo;
  }
  // sigma q is exact; the result is monotone in q, so the two ends bound it.
  Expected out;
  out.add(store(double{sigma} * q_lo + double{x0}));
  out.add(store(double{sigma} * q_hi + double{x0}));
  return out;
}

// ---- the comparison ------------------------------------------------------------------------

// The function's result, or nothing for its overflow fault; another fault fails the test.
template <class F>
std::optional<float> outcome(F&& f) {
  try {
    return f();
  } catch (const FaultSignal& s) {
    if (s.kind != FaultSignal::Kind::arith || s.arith != ArithFault::overflow)
      ADD_FAILURE() << "unexpected fault";
    return std::nullopt;
  }
}

struct Tally {
  const char* name;
  long decided = 0;
  long undecided = 0;
  long wrong = 0;

  // args: the arguments of the call, for the message.
  void check(const Expected& expected, std::optional<float> actual,
             std::initializer_list<float> args) {
    ++(expected.decided() ? decided : undecided);
    if (expected.admits(actual)) return;
    if (++wrong > 10) return;
    std::ostringstream call;
    call << std::hexfloat << name;
    const char* separator = "(";
    for (const float a : args) {
      call << separator << a;
      separator = ", ";
    }
    call << ") = " << (actual ? *actual : std::nanf("")) << ", expected "
         << (expected.overflow ? "overflow " : "") << expected.lo << " .. " << expected.hi;
    ADD_FAILURE() << call.str();
  }
  void report() const {
    std::printf("%s: %ld decided, %ld undecided, %ld wrong\n", name, decided, undecided, wrong);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(decided, 0);
    // A rounding boundary lies within the spread of the wide values about once in 2^28.
    EXPECT_LE(undecided * 10000, decided);
  }
};

void check_cdf(Tally& tally, float x0, float sigma, float x) {
  tally.check(oracle_cdf(x0, sigma, x), outcome([&] { return gauss_cdf(x0, sigma, x); }),
              {x0, sigma, x});
}

void check_quantile(Tally& tally, float x0, float sigma, float p) {
  tally.check(oracle_quantile(x0, sigma, p), outcome([&] { return gauss_quantile(x0, sigma, p); }),
              {x0, sigma, p});
}

// Inputs from a fixed seed, in families that between them reach every path.
class Inputs {
 public:
  explicit Inputs(std::uint64_t seed) : gen_(seed) {}

  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(gen_);
  }
  double log_uniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }
  double sign() { return below(2) == 0 ? -1.0 : 1.0; }
  // Any finite Real, every exponent equally likely.
  float any_real() {
    for (;;) {
      const auto v = std::bit_cast<float>(static_cast<std::uint32_t>(gen_()));
      if (std::isfinite(v)) return v;
    }
  }
  // A centre and a scale away from 0 and 1, so that the quotient zq and the stored z differ.
  float centre() {
    return below(8) == 0 ? 0.0F : static_cast<float>(sign() * log_uniform(1e-4, 1e4));
  }
  float scale() { return static_cast<float>(sign() * log_uniform(1e-4, 1e4)); }

  struct Args {
    float x0, sigma, arg;
  };

  Args cdf_args() {
    const float x0 = centre();
    const float sigma = scale();
    auto at = [&](double z) { return Args{x0, sigma, static_cast<float>(x0 + z * sigma)}; };
    switch (below(7)) {
      case 0:  // the standard normal: z = x, through both underflows (14.17 and 37.64)
        return {0.0F, 1.0F, static_cast<float>(sign() * uniform(0, 40))};
      case 1: return at(sign() * uniform(0, 6));
      case 2: return at(sign() * uniform(6, 40));
      case 3: return at(sign() * log_uniform(40, 1e30));
      case 4: {  // |z| down to 1e-30 and below: x a few Reals from x0, sigma large
        float x = x0;
        for (int k = below(7) - 3; k != 0; k += k < 0 ? 1 : -1)
          x = std::nextafter(x, k < 0 ? -INFINITY : INFINITY);
        return {x0, static_cast<float>(sign() * log_uniform(1, 1e30)), x};
      }
      case 5:  // subnormal x and z
        return {0.0F, static_cast<float>(log_uniform(1e-3, 1e3)),
                static_cast<float>(sign() * log_uniform(1e-45, 1e-30))};
      default: {  // anything, the overflow of z included
        const float s = any_real();
        return {any_real(), s == 0 ? 1.0F : s, any_real()};
      }
    }
  }

  Args quantile_args() {
    const float x0 = centre();
    const float sigma = scale();
    switch (below(6)) {
      case 0:  // the standard normal, p uniform
        return {0.0F, 1.0F, static_cast<float>(uniform(0, 1))};
      case 1: {  // any Real of (0, 1/2], subnormals down to 2^-149 included
        const auto b = static_cast<std::uint32_t>(gen_() % bits(0.5F)) + 1;
        return {x0, sigma, std::bit_cast<float>(b)};
      }
      case 2:  // near 1, down to the largest Real below 1
        return {x0, sigma, static_cast<float>(1.0 - std::floor(log_uniform(1, 1 << 23)) * 0x1p-24)};
      case 3: {  // a few Reals either side of 1/2, and 1/2 itself
        float p = 0.5F;
        for (int k = below(9) - 4; k != 0; k += k < 0 ? 1 : -1)
          p = std::nextafter(p, k < 0 ? 0.0F : 1.0F);
        return {x0, sigma, p};
      }
      case 4: {  // outside (0, 1): the far-out value, overflowing for a large sigma
        constexpr float outside[] = {0.0F, -0.0F, 1.0F, -1.0F, 2.0F, 1.0E30F, -1.0E-30F};
        const float s =
            below(4) == 0 ? static_cast<float>(sign() * log_uniform(1e20, 1e38)) : sigma;
        return {x0, s, outside[below(7)]};
      }
      default: return {any_real(), any_real(), any_real()};  // sigma 0 gives x0
    }
  }

 private:
  std::mt19937_64 gen_;
};

void sweep(std::uint64_t seed, long cases) {
  Inputs inputs(seed);
  Tally cdf{"gauss_cdf"};
  Tally quantile{"gauss_quantile"};
  for (long i = 0; i < cases; ++i) {
    const Inputs::Args c = inputs.cdf_args();
    check_cdf(cdf, c.x0, c.sigma, c.arg);
    const Inputs::Args q = inputs.quantile_args();
    check_quantile(quantile, q.x0, q.sigma, q.arg);
  }
  cdf.report();
  quantile.report();
}

TEST(GaussOracle, AgreesBitForBitOnASeededSweep) { sweep(0x5eed2317, 100000); }

// The sample run takes the first of the same seeded cases.
TEST(GaussOracle, SlowDenseSweep) { sweep(0x9a055, 6000000 / test::sweep_stride(20)); }

// The quantile's result depends on p only through t, which lies within 1.17 and 14.4 or is
// 1e10: the tail point at every such Real t, against the oracle.
TEST(GaussOracle, ExhaustiveTailPoints) {
  Tally tally{"tail_point"};
  auto compare = [&](float t) {
    const RealRange q = tail_point_range(t);
    Expected expected;
    expected.add(q.lo);
    expected.add(q.hi);
    tally.check(expected, detail::tail_point(t), {t});
  };
  const std::uint32_t stride = test::sweep_stride(10);
  for (std::uint32_t b = bits(1.17F); b <= bits(14.4F); b += stride)
    compare(std::bit_cast<float>(b));
  compare(1.0E10F);
  tally.report();
}

// The oracle read against the worked values rather than against the code, so that a misreading
// shared by the two cannot pass unseen.
TEST(GaussOracle, OracleReproducesWorkedValues) {
  struct Case {
    float arg, result;
  };
  constexpr Case cdf_cases[] = {{-14.173225F, 0.0F},       {-14.173224F, 1.4E-45F},
                                {-1.0F, 0.15865524F},      {0.0F, 0.49999994F},
                                {5.4203954F, 0.99999994F}, {5.4203958F, 1.0F}};
  for (const auto& c : cdf_cases) {
    const Expected e = oracle_cdf(0.0F, 1.0F, c.arg);
    EXPECT_TRUE(e.decided() && e.admits(c.result)) << c.arg;
  }
  constexpr Case quantile_cases[] = {{1.4E-45F, -14.121424F},   {0.1F, -1.2817289F},
                                     {0.5F, -1.08620796E-07F},  {0.9F, 1.2817285F},
                                     {0.99999994F, 5.2944317F}, {2.0F, 1.0E10F}};
  for (const auto& c : quantile_cases) {
    const Expected e = oracle_quantile(0.0F, 1.0F, c.arg);
    EXPECT_TRUE(e.decided() && e.admits(c.result)) << c.arg;
  }
}

}  // namespace
}  // namespace uplimit
