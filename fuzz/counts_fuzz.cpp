// The limits from a count over a known background, through the library's C interface, on
// arguments decoded from the bytes: a confidence level drawn mostly from the levels people
// quote, a count anywhere in the int64 range and a background anywhere in the double range,
// NaN, infinities, subnormals and negatives included. One function is called per input and
// must:
// - return within a generous time (a watchdog thread ends the run if a call never returns);
// - return the status the header gives those arguments: UPLIMIT_NOT_FINITE for a NaN or an
//   infinity, UPLIMIT_INVALID_ARGUMENT for cl outside (0, 1), n < 0, b < 0, an unknown method
//   or ordering or a null output, the method's rule where it does not take the arguments, and
//   otherwise an answer (UPLIMIT_OK, at the quoted levels always); and leave the outputs
//   untouched whenever it does not return UPLIMIT_OK;
// - on UPLIMIT_OK give finite limits where they can lie: s + b > 0 for the classical limit,
//   nothing below zero for the others, lower <= upper, an expected band in increasing order;
// - agree with what holds exactly: the flat-prior limit at n = 0 is -ln(1 - cl) whatever b, is
//   never below the classical limit and equals it at b = 0; s + b of the classical limit does
//   not depend on b; limits do not fall as the count grows; the tables' unified upper end is
//   never below the raw one and never rises with b;
// - at small arguments, agree with a second construction written here from the definitions
//   in long double (direct sums of Poisson terms), independent of the library's own code: the
//   classical and flat-prior limits solve their equations, the raw unified interval's ends are
//   where the count stops being accepted, and the expected band holds the limits at its
//   quantile counts and its mean their average.
//
// Set UPLIMIT_FUZZ_VERBOSE=1 to print every call's arguments and result (for reproducing a
// finding).
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "uplimit/uplimit.h"

namespace {

using Wide = long double;
using Clock = std::chrono::steady_clock;

// ---- what is being called, for the messages ----------------------------------------------

enum class Function { classical, bayes, unified, expected };

struct Call {
  Function function = Function::classical;
  int selector = 0;  // the ordering or the method
  bool null_output = false;
  bool unknown_selector = false;  // a method or ordering the function does not know
  double cl = 0.0;
  std::int64_t n = 0;
  double b = 0.0;
};

Call call;     // the input's call
Call running;  // the call under way, which may be one of the checks' own
bool verbose = false;

const char* function_name(Function f) {
  switch (f) {
    case Function::classical: return "uplimit_poisson_classical";
    case Function::bayes: return "uplimit_poisson_bayes";
    case Function::unified: return "uplimit_poisson_unified";
    case Function::expected: return "uplimit_poisson_expected";
  }
  return "?";
}

void describe(const Call& c) {
  std::fprintf(stderr, "  %s(cl = %.17g, n = %" PRId64 ", b = %.17g, method/ordering = %d%s)\n",
               function_name(c.function), c.cl, c.n, c.b, c.selector,
               c.null_output ? ", null output" : "");
}

void describe_call(const char* what) {
  std::fprintf(stderr, "counts_fuzz: %s\n", what);
  describe(call);
}

void check(bool ok, const char* what) {
  if (ok) return;
  describe_call(what);
  __builtin_trap();
}

// ---- the time bound ----------------------------------------------------------------------

// A call's deadline in nanoseconds of the steady clock, 0 while no call runs. A call that never
// returns cannot be timed after it returns, so a thread watches the deadline too; it traps in
// the middle of the call, and libFuzzer keeps the input as a crash.
std::atomic<std::int64_t> deadline{0};

constexpr std::chrono::seconds kLimitBound{10};     // one limit or one interval
constexpr std::chrono::seconds kExpectedBound{30};  // a mean over many counts

std::int64_t ticks(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void watch() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const std::int64_t d = deadline.load(std::memory_order_acquire);
    if (d != 0 && ticks(Clock::now()) > d) {
      describe_call("a call has not returned within its time bound");
      std::fprintf(stderr, "the call:\n");
      describe(running);
      __builtin_trap();
    }
  }
}

template <class F>
int timed(const Call& c, std::chrono::seconds bound, F&& f) {
  running = c;
  const Clock::time_point start = Clock::now();
  deadline.store(ticks(start + bound), std::memory_order_release);
  const int status = f();
  const Clock::time_point stop = Clock::now();
  deadline.store(0, std::memory_order_release);
  check(stop - start <= bound, "a call took longer than its time bound");
  return status;
}

// ---- the calls ---------------------------------------------------------------------------

bool known_status(int s) {
  switch (s) {
    case UPLIMIT_OK:
    case UPLIMIT_NOT_FINITE:
    case UPLIMIT_INVALID_ARGUMENT:
    case UPLIMIT_UNIFIED_LEVEL:
    case UPLIMIT_BACKGROUND_RANGE:
    case UPLIMIT_UNIFIED_RANGE:
    case UPLIMIT_OVERFLOW: return true;
    default: break;
  }
  return false;
}

// Filled into the outputs before a call, to see that a refused call leaves them alone.
constexpr double kUntouched = -1234.5678;

bool untouched(double v) {
  return std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(kUntouched);
}

struct Limit {
  int status;
  double upper;
};

struct Interval {
  int status;
  double lower;
  double upper;
};

struct Expected {
  int status;
  uplimit_expected value;
};

Limit classical(double cl, std::int64_t n, double b, bool null_output = false) {
  Limit r{0, kUntouched};
  r.status = timed({Function::classical, 0, null_output, false, cl, n, b}, kLimitBound, [&] {
    return uplimit_poisson_classical(cl, n, b, null_output ? nullptr : &r.upper);
  });
  if (verbose)
    std::fprintf(stderr, "classical(%.17g, %" PRId64 ", %.17g) = %d, %.17g\n", cl, n, b, r.status,
                 r.upper);
  check(known_status(r.status), "classical: an unknown status");
  if (r.status != UPLIMIT_OK) check(untouched(r.upper), "classical: output changed on an error");
  return r;
}

Limit bayes(double cl, std::int64_t n, double b, bool null_output = false) {
  Limit r{0, kUntouched};
  r.status = timed({Function::bayes, 0, null_output, false, cl, n, b}, kLimitBound, [&] {
    return uplimit_poisson_bayes(cl, n, b, null_output ? nullptr : &r.upper);
  });
  if (verbose)
    std::fprintf(stderr, "bayes(%.17g, %" PRId64 ", %.17g) = %d, %.17g\n", cl, n, b, r.status,
                 r.upper);
  check(known_status(r.status), "bayes: an unknown status");
  if (r.status != UPLIMIT_OK) check(untouched(r.upper), "bayes: output changed on an error");
  return r;
}

Interval unified(double cl, std::int64_t n, double b, int ordering, bool null_output = false) {
  Interval r{0, kUntouched, kUntouched};
  r.status = timed({Function::unified, ordering, null_output, false, cl, n, b}, kLimitBound, [&] {
    return uplimit_poisson_unified(cl, n, b, ordering, null_output ? nullptr : &r.lower,
                                   null_output ? nullptr : &r.upper);
  });
  if (verbose)
    std::fprintf(stderr, "unified(%.17g, %" PRId64 ", %.17g, %d) = %d, [%.17g, %.17g]\n", cl, n, b,
                 ordering, r.status, r.lower, r.upper);
  check(known_status(r.status), "unified: an unknown status");
  if (r.status != UPLIMIT_OK)
    check(untouched(r.lower) && untouched(r.upper), "unified: outputs changed on an error");
  return r;
}

Expected expected(int method, double cl, double b, bool null_output = false) {
  Expected r{0, {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}};
  r.status = timed({Function::expected, method, null_output, false, cl, 0, b}, kExpectedBound, [&] {
    return uplimit_poisson_expected(method, cl, b, null_output ? nullptr : &r.value);
  });
  const uplimit_expected& e = r.value;
  if (verbose)
    std::fprintf(stderr,
                 "expected(%d, %.17g, %.17g) = %d, mean %.17g, band %.17g %.17g %.17g %.17g "
                 "%.17g\n",
                 method, cl, b, r.status, e.mean, e.minus2, e.minus1, e.median, e.plus1, e.plus2);
  check(known_status(r.status), "expected: an unknown status");
  if (r.status != UPLIMIT_OK)
    check(untouched(e.mean) && untouched(e.median) && untouched(e.minus2) && untouched(e.minus1) &&
              untouched(e.plus1) && untouched(e.plus2),
          "expected: outputs changed on an error");
  return r;
}

// ---- the second construction -------------------------------------------------------------

// ln P(k | mu) for mu > 0.
Wide log_pmf(std::int64_t k, Wide mu) {
  return static_cast<Wide>(k) * std::log(mu) - mu - std::lgamma(static_cast<Wide>(k) + 1);
}

Wide pmf(std::int64_t k, Wide mu) {
  if (mu == 0) return k == 0 ? 1 : 0;
  return std::exp(log_pmf(k, mu));
}

// P(N <= n | mu), every term from its logarithm, from the largest term outward. Small n only.
Wide poisson_cdf(std::int64_t n, Wide mu) {
  if (mu == 0) return 1;
  const std::int64_t top = std::min(n, static_cast<std::int64_t>(std::floor(mu)));
  Wide sum = 0;
  for (std::int64_t k = top; k >= 0; --k) sum += pmf(k, mu);
  for (std::int64_t k = top + 1; k <= n; ++k) sum += pmf(k, mu);
  return sum;
}

// What the library promises of a limit x: within 1e-9 absolute or 1e-12 relative, whichever
// is larger.
double accuracy(double x) { return std::max(1e-9, 1e-12 * std::abs(x)); }

// The arguments where the library's accuracy is stated and the sums here are cheap.
bool small(double cl, std::int64_t n, double b) {
  return cl >= 0.5 && cl <= 0.999 && n >= 0 && n <= 200 && b >= 0.0 && b <= 200.0;
}

// The classical limit s: P(N <= n | s + b) = 1 - cl. A limit off by d moves the probability by
// about P(n | s + b) d, so the allowance is that of the limit's own accuracy on top of 1e-9
// relative.
void check_classical_sum(double cl, std::int64_t n, double b, double s) {
  const Wide mu = static_cast<Wide>(s) + b;
  if (!(mu > 0)) return;
  const Wide alpha = 1 - static_cast<Wide>(cl);
  const Wide p = poisson_cdf(n, mu);
  const Wide allowed = 1e-9L * alpha + pmf(n, mu) * accuracy(s);
  check(std::abs(p - alpha) <= allowed, "classical: P(N <= n | s + b) is not 1 - cl");
}

// The flat-prior limit s: P(N <= n | s + b) / P(N <= n | b) = 1 - cl.
void check_bayes_sum(double cl, std::int64_t n, double b, double s) {
  const Wide mu = static_cast<Wide>(s) + b;
  const Wide alpha = 1 - static_cast<Wide>(cl);
  const Wide below = poisson_cdf(n, b);
  const Wide ratio = poisson_cdf(n, mu) / below;
  const Wide allowed = 1e-9L * alpha + pmf(n, mu) / below * accuracy(s);
  check(std::abs(ratio - alpha) <= allowed,
        "bayes: P(N <= n | s + b) / P(N <= n | b) is not 1 - cl");
}

enum class Verdict { accepted, refused, too_close };

// Whether the unified construction at signal s (> 0) accepts the count n: the counts are taken
// in decreasing likelihood ratio R(m) = P(m | s + b) / P(m | max(0, m - b) + b) until their
// probability reaches cl, so n is accepted when the counts ranked above it weigh less than cl.
// Within 1e-7 of cl, or where another count's ratio ties with n's, the sums cannot tell.
Verdict unified_accepts(std::int64_t n, Wide s, Wide b, Wide cl) {
  const Wide mu = s + b;
  const auto log_ratio = [&](std::int64_t m) {
    const Wide best = std::max(b, static_cast<Wide>(m));  // max(0, m - b) + b
    Wide r = best - mu;
    if (m > 0) r += static_cast<Wide>(m) * std::log(mu / best);
    return r;
  };
  const Wide own = log_ratio(n);
  constexpr Wide kTie = 1e-12L;
  Wide surely_above = 0;  // the counts above n whatever the ties
  Wide maybe_above = 0;   // with those that tie with n
  const auto last = static_cast<std::int64_t>(mu + 40 * std::sqrt(mu) + 60);
  for (std::int64_t m = 0; m <= last; ++m) {
    if (m == n) continue;
    const Wide r = log_ratio(m);
    if (r > own - kTie) {
      const Wide p = pmf(m, mu);
      maybe_above += p;
      if (r > own + kTie) surely_above += p;
    }
  }
  constexpr Wide kMargin = 1e-7L;
  if (maybe_above < cl - kMargin) return Verdict::accepted;
  if (surely_above > cl + kMargin) return Verdict::refused;
  return Verdict::too_close;
}

void check_accepts(std::int64_t n, double s, double b, double cl, bool want, const char* what) {
  if (!(s > 0)) return;
  const Verdict v = unified_accepts(n, s, b, cl);
  if (verbose) {
    std::fprintf(stderr, "n = %" PRId64 " at s = %.17g: %s\n", n, s,
                 v == Verdict::accepted  ? "accepted"
                 : v == Verdict::refused ? "refused"
                                         : "too close to tell");
  }
  if (v == Verdict::too_close) return;
  check((v == Verdict::accepted) == want, what);
}

// The interval as the construction stands: n accepted just inside each end, not just outside.
void check_unified_sums(double cl, std::int64_t n, double b, double lower, double upper) {
  constexpr double kStep = 1e-6;
  if (lower > kStep) {
    check_accepts(n, lower - kStep, b, cl, false, "unified: n accepted just below the lower end");
  }
  if (lower > 0) {
    check_accepts(n, lower + kStep, b, cl, true, "unified: n refused just above the lower end");
  }
  check_accepts(n, upper - kStep, b, cl, true, "unified: n refused just below the upper end");
  check_accepts(n, upper + kStep, b, cl, false, "unified: n accepted just above the upper end");
}

// ---- the checks of one call --------------------------------------------------------------

// x <= y for two limits that should be in that order, give or take 1e-9 relative; near zero
// the library's 1e-9 absolute accuracy allows as much disorder.
bool le(double x, double y) { return x <= y + 1e-9 * std::max(std::abs(x), std::abs(y)) + 2e-9; }

bool near(double x, double y) {  // two limits, each within the library's accuracy
  return std::abs(x - y) <= accuracy(x) + accuracy(y);
}

// The lowest a classical limit can be: s + b > 0, give or take the rounding of s.
double classical_floor(double b) { return -b * (1 + 1e-15) - 1e-300; }

// The rule a count method applies to arguments inside every method's domain (finite, cl in
// (0, 1), n >= 0, b >= 0): the unified construction from cl = 0.5, n below 2^53 and b to 1e5;
// the classical and Bayesian limits b to 1e6 except at n = 0, where closed forms take any b;
// the expected limits the backgrounds of their method.
int count_rule(bool unified, bool expected_limits, double cl, std::int64_t n, double b) {
  if (unified && cl < 0.5) return UPLIMIT_UNIFIED_LEVEL;
  if (unified) {
    if (b > 1e5 || (!expected_limits && n >= (std::int64_t{1} << 53))) return UPLIMIT_UNIFIED_RANGE;
  } else if (b > 1e6 && (expected_limits || n != 0)) {
    return UPLIMIT_BACKGROUND_RANGE;
  }
  return UPLIMIT_OK;
}

// Whether the input's call may return `status`. A NaN or an infinity, and a cl, n or b outside
// every method's domain, have one status each; then the method's rule. A null output or an
// unknown method or ordering is refused, by its own status or by the rule's, before anything
// is computed (an unknown method has no rule of its own: either kind's will do). Within the
// rules, cl from 0.5 to 0.9999 is answered; below or above, a result may overflow.
bool status_allowed(int status) {
  const double cl = call.cl;
  const double b = call.b;
  const std::int64_t n = call.n;
  if (!std::isfinite(cl) || !std::isfinite(b)) return status == UPLIMIT_NOT_FINITE;
  if (!(cl > 0.0 && cl < 1.0) || n < 0 || b < 0.0) return status == UPLIMIT_INVALID_ARGUMENT;
  const bool expected_limits = call.function == Function::expected;
  if (call.unknown_selector && expected_limits) {
    return status == UPLIMIT_INVALID_ARGUMENT ||
           (status != UPLIMIT_OK && (status == count_rule(true, true, cl, n, b) ||
                                     status == count_rule(false, true, cl, n, b)));
  }
  const bool unified = call.function == Function::unified ||
                       (expected_limits &&
                        (call.selector == UPLIMIT_UNIFIED || call.selector == UPLIMIT_UNIFIED_RAW));
  const int rule = count_rule(unified, expected_limits, cl, n, b);
  if (call.null_output || call.unknown_selector)
    return status == UPLIMIT_INVALID_ARGUMENT || (rule != UPLIMIT_OK && status == rule);
  if (rule != UPLIMIT_OK) return status == rule;
  if (cl >= 0.5 && cl <= 0.9999) return status == UPLIMIT_OK;
  return status == UPLIMIT_OK || status == UPLIMIT_OVERFLOW;
}

void check_status(int status) {
  if (status_allowed(status)) return;
  std::fprintf(stderr, "counts_fuzz: status %d\n", status);
  check(false, "a status these arguments cannot have");
}

void run_classical(double cl, std::int64_t n, double b) {
  const Limit r = classical(cl, n, b, call.null_output);
  check_status(r.status);
  if (r.status != UPLIMIT_OK) return;
  const double s = r.upper;
  check(std::isfinite(s), "classical: OK with a limit that is not finite");
  check(s >= classical_floor(b), "classical: s + b below zero");
  // s + b depends on n and cl only.
  const Limit zero = classical(cl, n, 0.0);
  if (zero.status == UPLIMIT_OK) {
    const double d = std::abs((s + b) - zero.upper);
    check(d <= 2 * accuracy(zero.upper) + 2e-12 * b, "classical: s + b depends on b");
  }
  if (n < INT64_MAX) {
    const Limit next = classical(cl, n + 1, b);
    if (next.status == UPLIMIT_OK) check(le(s, next.upper), "classical: falls as n grows");
  }
  if (small(cl, n, b)) check_classical_sum(cl, n, b, s);
}

void run_bayes(double cl, std::int64_t n, double b) {
  const Limit r = bayes(cl, n, b, call.null_output);
  check_status(r.status);
  if (r.status != UPLIMIT_OK) return;
  const double s = r.upper;
  check(std::isfinite(s), "bayes: OK with a limit that is not finite");
  check(s >= 0.0, "bayes: below zero");
  if (n == 0) {
    // P(0 | s + b) / P(0 | b) = exp(-s): the background drops out, and the limit is known to
    // the last digits at the levels quoted; elsewhere to the library's accuracy.
    const double exact = -std::log1p(-cl);
    const double allowed = cl >= 0.5 && cl <= 0.9999 ? 1e-12 * exact : accuracy(exact);
    check(std::abs(s - exact) <= allowed, "bayes: at n = 0 not -ln(1 - cl)");
  }
  // The ratio is above P(N <= n | s + b), so the flat-prior limit is above the classical one,
  // and the same where b = 0.
  const Limit c = classical(cl, n, b);
  if (c.status == UPLIMIT_OK) {
    check(s >= c.upper - accuracy(s) - accuracy(c.upper), "bayes: below the classical limit");
    if (b == 0.0) check(near(s, c.upper), "bayes: at b = 0 not the classical limit");
  }
  if (n < INT64_MAX) {
    const Limit next = bayes(cl, n + 1, b);
    if (next.status == UPLIMIT_OK) check(le(s, next.upper), "bayes: falls as n grows");
  }
  if (small(cl, n, b)) check_bayes_sum(cl, n, b, s);
}

void run_unified(double cl, std::int64_t n, double b, int ordering) {
  const Interval r = unified(cl, n, b, ordering, call.null_output);
  check_status(r.status);
  if (r.status != UPLIMIT_OK) return;
  check(std::isfinite(r.lower) && std::isfinite(r.upper),
        "unified: OK with an end that is not finite");
  check(r.lower >= 0.0 && r.upper >= 0.0, "unified: an end below zero");
  check(r.lower <= r.upper, "unified: lower above upper");
  const bool sums = cl >= 0.5 && cl <= 0.99 && n <= 30 && b <= 30.0;
  if (!sums) return;
  if (ordering == UPLIMIT_FC_RAW) {
    check_unified_sums(cl, n, b, r.lower, r.upper);
    return;
  }
  // The tables' upper end is the supremum of the raw one over b' >= b: never below it, and
  // never rising with b.
  const Interval raw = unified(cl, n, b, UPLIMIT_FC_RAW);
  if (raw.status == UPLIMIT_OK) {
    check(r.upper >= raw.upper - accuracy(r.upper) - accuracy(raw.upper),
          "unified: the tables' upper end below the raw one");
  }
  const Interval more = unified(cl, n, b + 0.5 + b / 4, UPLIMIT_FC_TABLES);
  if (more.status == UPLIMIT_OK) {
    check(more.upper <= r.upper + accuracy(r.upper) + accuracy(more.upper),
          "unified: the tables' upper end rises with b");
  }
}

// The single limit of `method` at count n, as the band's entries are defined.
Limit single(int method, double cl, std::int64_t n, double b) {
  switch (method) {
    case UPLIMIT_CLASSICAL: return classical(cl, n, b);
    case UPLIMIT_BAYES: return bayes(cl, n, b);
    default: break;
  }
  const Interval i =
      unified(cl, n, b, method == UPLIMIT_UNIFIED ? UPLIMIT_FC_TABLES : UPLIMIT_FC_RAW);
  return {i.status, i.upper};
}

// The band at small b: each entry the single limit at the smallest n with P(N <= n | b) >= q,
// and for the quick methods the mean summed over n here.
void check_expected_sums(int method, double cl, double b, const uplimit_expected& e) {
  const double q[5] = {0.022750131948179207, 0.15865525393145707, 0.5, 0.8413447460685429,
                       0.9772498680518208};
  const double band[5] = {e.minus2, e.minus1, e.median, e.plus1, e.plus2};
  Wide cdf = 0;
  std::size_t i = 0;
  for (std::int64_t n = 0; i < 5 && n < 1000; ++n) {
    const Wide before = cdf;
    cdf += pmf(n, b);
    for (; i < 5 && cdf >= q[i]; ++i) {
      // A count whose probability ties with q could be either: skip it.
      if (std::abs(cdf - q[i]) < 1e-12L || std::abs(before - q[i]) < 1e-12L) continue;
      const Limit l = single(method, cl, n, b);
      if (l.status == UPLIMIT_OK)
        check(near(band[i], l.upper), "expected: a band entry is not the limit at its count");
    }
  }
  if (method != UPLIMIT_CLASSICAL && method != UPLIMIT_BAYES) return;
  if (b > 10.0) return;
  Wide mean = 0;
  Wide weight = 0;
  for (std::int64_t n = 0; weight < 1 - 1e-18L && n < 200; ++n) {
    const Limit l = single(method, cl, n, b);
    if (l.status != UPLIMIT_OK) return;
    const Wide p = pmf(n, b);
    weight += p;
    mean += p * l.upper;
  }
  check(std::abs(mean - e.mean) <= 1e-9L * (1 + std::abs(mean)),
        "expected: the mean is not the mean of the limits");
}

void run_expected(int method, double cl, double b) {
  const Expected r = expected(method, cl, b, call.null_output);
  check_status(r.status);
  if (r.status != UPLIMIT_OK) return;
  const uplimit_expected& e = r.value;
  for (const double v : {e.mean, e.minus2, e.minus1, e.median, e.plus1, e.plus2})
    check(std::isfinite(v), "expected: OK with a value that is not finite");
  // Every method's limit rises with the count, and the band's counts rise with the quantile.
  check(le(e.minus2, e.minus1) && le(e.minus1, e.median) && le(e.median, e.plus1) &&
            le(e.plus1, e.plus2),
        "expected: the band is out of order");
  const double floor = method == UPLIMIT_CLASSICAL ? classical_floor(b) : 0.0;
  for (const double v : {e.mean, e.minus2, e.minus1, e.median, e.plus1, e.plus2})
    check(v >= floor, method == UPLIMIT_CLASSICAL ? "expected: classical s + b below zero"
                                                  : "expected: a limit below zero");
  const bool sums = cl >= 0.5 && cl <= 0.99 &&
                    b <= ((method == UPLIMIT_CLASSICAL || method == UPLIMIT_BAYES) ? 200.0 : 10.0);
  if (sums) check_expected_sums(method, cl, b, e);
}

// ---- decoding ----------------------------------------------------------------------------

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Zeros past the end, so that every input decodes.
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  std::uint64_t word() {
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= static_cast<std::uint64_t>(byte()) << (8 * i);
    return w;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A double in (0, 1) from 52 bits.
double unit(std::uint64_t bits) { return (static_cast<double>(bits >> 12) + 0.5) * 0x1p-52; }

template <std::size_t N>
double pick(const double (&values)[N], std::uint64_t bits) {
  return values[bits % N];
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kMinSub = std::numeric_limits<double>::denorm_min();

double decode_cl(std::uint8_t kind, std::uint64_t bits) {
  static constexpr double kEdges[] = {0.0,    -0.0,       1.0,  kNaN,  kInf,
                                      -kInf,  -0.5,       -1.0, 2.0,   kMinSub,
                                      1e-310, kMinNormal, kMax, -kNaN, 0x1.fffffffffffffp-1,
                                      0x1p-53};
  switch (kind % 16) {
    case 0: return 0.5;
    case 1: return 0.6827;
    case 2:
    case 3: return 0.9;
    case 4: return 0.95;
    case 5: return 0.99;
    case 6: return 0.9999;
    case 7: return 0.5 * unit(bits);  // below the levels quoted
    case 8: return unit(bits);
    case 9:
    case 10: return 0.5 + 0.499 * unit(bits);  // where the sums here check the value
    case 11: return 1.0 - std::ldexp(1.0, -static_cast<int>(1 + bits % 60));  // near 1
    case 12: return std::ldexp(1.0, -static_cast<int>(1 + bits % 1074));      // near 0
    case 13: return std::bit_cast<double>(bits);
    default: break;
  }
  return pick(kEdges, bits);
}

std::int64_t decode_n(std::uint8_t kind, std::uint64_t bits) {
  constexpr std::int64_t k53 = std::int64_t{1} << 53;
  switch (kind % 16) {
    case 0: return 0;
    case 1: return 1;
    case 2: return static_cast<std::int64_t>(bits % 5);
    case 3: return static_cast<std::int64_t>(bits % 16);
    case 4: return static_cast<std::int64_t>(bits % 31);
    case 5:
    case 6: return static_cast<std::int64_t>(bits % 201);
    case 7: return static_cast<std::int64_t>(bits % 10001);
    case 8: return static_cast<std::int64_t>(bits % 1000000000);
    case 9: return k53 - 1 + static_cast<std::int64_t>(bits % 3);  // 2^53 - 1, 2^53, 2^53 + 1
    case 10: return std::int64_t{1} << 62;
    case 11: return bits % 2 == 0 ? INT64_MAX : INT64_MAX - 1;
    case 12: return bits % 2 == 0 ? INT64_MIN : -1;
    case 13: return -1 - static_cast<std::int64_t>(bits % 100);
    case 14: {  // a power of two, or one less
      const std::int64_t p = std::int64_t{1} << (bits % 63);
      return p - static_cast<std::int64_t>((bits >> 8) % 2);
    }
    default: break;
  }
  return std::bit_cast<std::int64_t>(bits);
}

double decode_b(std::uint8_t kind, std::uint64_t bits) {
  static constexpr double kTiny[] = {kMinSub, 1e-310, kMinNormal, 1e-307, -0.0, 1e-300};
  static constexpr double kLarge[] = {9.2e18, 0x1p63, 9.223372036854775e18, 1e300, kMax, 1e100};
  static constexpr double kBad[] = {kNaN, kInf, -kInf, -1.0, -kMinSub, -kMax, -1e-300, -kNaN};
  switch (kind % 16) {
    case 0:
    case 1: return 0.0;
    case 2: return pick(kTiny, bits);
    case 3: return std::ldexp(1.0 + unit(bits), -static_cast<int>(30 + bits % 990));
    case 4:
    case 5: return 1e4 * unit(bits);
    case 6: return 30.0 * unit(bits);
    case 7: return 200.0 * unit(bits);
    case 8: return 5.0 * unit(bits);
    case 9: return static_cast<double>(bits % 31);  // whole backgrounds, where ratios tie
    case 10: return std::pow(10.0, 14.0 + 5.0 * unit(bits));
    case 11: return pick(kLarge, bits);
    case 12: return std::pow(10.0, -4.0 + 19.0 * unit(bits));
    case 13: return pick(kBad, bits);
    case 14: return -1e4 * unit(bits);
    default: break;
  }
  return std::bit_cast<double>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  verbose = std::getenv("UPLIMIT_FUZZ_VERBOSE") != nullptr;
  std::thread(watch).detach();
  return 0;
}

// The input: a selector byte (the function in its low two bits, the method or ordering above),
// then for each of cl, n and b a byte choosing the kind of value and eight bytes for it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const std::uint8_t selector = bytes.byte();
  const std::uint8_t cl_kind = bytes.byte();
  const double cl = decode_cl(cl_kind, bytes.word());
  const std::uint8_t n_kind = bytes.byte();
  const std::int64_t n = decode_n(n_kind, bytes.word());
  const std::uint8_t b_kind = bytes.byte();
  const double b = decode_b(b_kind, bytes.word());

  static constexpr Function kFunctions[] = {Function::classical, Function::bayes, Function::unified,
                                            Function::expected};
  const Function function = kFunctions[selector % 4];
  const unsigned high = selector >> 2U;  // 0 to 63
  // Now and then an unknown method or ordering, or a null output.
  static constexpr int kUnknown[] = {2, 4, -1, INT_MIN, INT_MAX, 0x100};
  const bool null_output = high == 63;
  const bool unknown = high >= 58 && high < 63;
  int chosen = 0;
  if (function == Function::unified) {
    chosen = unknown ? kUnknown[high % 6] : static_cast<int>(high % 2);
  } else if (function == Function::expected) {
    chosen = unknown ? kUnknown[1 + high % 5] : static_cast<int>(high % 4);
  }
  call = {function,
          chosen,
          null_output,
          unknown && function >= Function::unified,
          cl,
          function == Function::expected ? 0 : n,
          b};
  if (verbose) describe_call("input");
  switch (function) {
    case Function::classical: run_classical(cl, n, b); break;
    case Function::bayes: run_bayes(cl, n, b); break;
    case Function::unified: run_unified(cl, n, b, chosen); break;
    case Function::expected: run_expected(chosen, cl, b); break;
  }
  return 0;
}
