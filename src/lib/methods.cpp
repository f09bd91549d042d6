// The C interface of the double-precision limits: arguments refused here, before the pure core
// (which takes valid arguments only) computes; a result beyond the double range is refused too,
// so that a caller never receives an infinity or a NaN as a limit.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "core/methods/count_domain.hpp"
#include "core/methods/limits.hpp"
#include "uplimit/uplimit.h"

namespace {

// The status of the arguments: not finite before out of range, so that a NaN is named as such.
struct Check {
  int status = UPLIMIT_OK;

  Check& finite(double v) {
    if (status == UPLIMIT_OK && !std::isfinite(v)) status = UPLIMIT_NOT_FINITE;
    return *this;
  }
  Check& require(bool condition) {
    if (status == UPLIMIT_OK && !condition) status = UPLIMIT_INVALID_ARGUMENT;
    return *this;
  }
};

// A probability strictly between 0 and 1.
bool open_unit(double cl) { return cl > 0.0 && cl < 1.0; }

// The unified construction needs cl >= 1/2 for a Gaussian (below it the ordering ties every
// x <= 0 at mu = 0).
bool gauss_cl(int method, double cl) {
  if (method == UPLIMIT_UNIFIED || method == UPLIMIT_UNIFIED_RAW) return cl >= 0.5 && cl < 1.0;
  return open_unit(cl);
}

bool known_method(int method) {
  return method >= UPLIMIT_CLASSICAL && method <= UPLIMIT_UNIFIED_RAW;
}

uplimit::Method core_method(int method) {
  switch (method) {
    case UPLIMIT_CLASSICAL: return uplimit::Method::classical;
    case UPLIMIT_BAYES: return uplimit::Method::bayes;
    case UPLIMIT_UNIFIED: return uplimit::Method::unified;
    default: break;
  }
  return uplimit::Method::unified_raw;
}

int deliver(double value, double* out) {
  if (!std::isfinite(value)) return UPLIMIT_OVERFLOW;
  *out = value;
  return UPLIMIT_OK;
}

int deliver(const uplimit::Expected& e, uplimit_expected* out) {
  for (const double v : {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2})
    if (!std::isfinite(v)) return UPLIMIT_OVERFLOW;
  *out = {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2};
  return UPLIMIT_OK;
}

int check_gauss(double cl, double x0, double sigma, const void* out) {
  return Check{}
      .finite(cl)
      .finite(x0)
      .finite(sigma)
      .require(out != nullptr && open_unit(cl) && sigma > 0.0)
      .status;
}

// The count methods' rules (core/count_domain.hpp) as statuses; a null output first.
int check_counts(bool unified, bool expected, double cl, std::int64_t n, double b,
                 const void* out) {
  switch (uplimit::count_rule(unified, expected, cl, n, b)) {
    case uplimit::CountRule::not_finite: return UPLIMIT_NOT_FINITE;
    case uplimit::CountRule::outside: return UPLIMIT_INVALID_ARGUMENT;
    case uplimit::CountRule::unified_cl: return UPLIMIT_UNIFIED_LEVEL;
    case uplimit::CountRule::background_range: return UPLIMIT_BACKGROUND_RANGE;
    case uplimit::CountRule::unified_range: return UPLIMIT_UNIFIED_RANGE;
    case uplimit::CountRule::accepted: break;
  }
  return out == nullptr ? UPLIMIT_INVALID_ARGUMENT : UPLIMIT_OK;
}

}  // namespace

extern "C" {

int uplimit_gauss_classical(double cl, double x0, double sigma, double* upper) {
  if (const int s = check_gauss(cl, x0, sigma, upper)) return s;
  return deliver(uplimit::gauss_classical(cl, x0, sigma), upper);
}

int uplimit_gauss_bayes(double cl, double x0, double sigma, double* upper) {
  if (const int s = check_gauss(cl, x0, sigma, upper)) return s;
  return deliver(uplimit::gauss_bayes(cl, x0, sigma), upper);
}

int uplimit_gauss_expected(int method, double cl, double sigma, uplimit_expected* out) {
  const int s =
      Check{}
          .finite(cl)
          .finite(sigma)
          .require(out != nullptr && known_method(method) && gauss_cl(method, cl) && sigma > 0.0)
          .status;
  if (s != UPLIMIT_OK) return s;
  return deliver(uplimit::gauss_expected(core_method(method), cl, sigma), out);
}

int uplimit_poisson_classical(double cl, int64_t n, double b, double* upper) {
  if (const int s = check_counts(false, false, cl, n, b, upper)) return s;
  return deliver(uplimit::poisson_classical(cl, n, b), upper);
}

int uplimit_poisson_bayes(double cl, int64_t n, double b, double* upper) {
  if (const int s = check_counts(false, false, cl, n, b, upper)) return s;
  return deliver(uplimit::poisson_bayes(cl, n, b), upper);
}

int uplimit_poisson_unified(double cl, int64_t n, double b, int ordering, double* lower,
                            double* upper) {
  if (const int s = check_counts(true, false, cl, n, b, lower)) return s;
  if (upper == nullptr || (ordering != UPLIMIT_FC_TABLES && ordering != UPLIMIT_FC_RAW))
    return UPLIMIT_INVALID_ARGUMENT;
  const uplimit::Interval i = uplimit::poisson_unified(cl, n, b, ordering == UPLIMIT_FC_RAW);
  if (!std::isfinite(i.lower) || !std::isfinite(i.upper)) return UPLIMIT_OVERFLOW;
  *lower = i.lower;
  *upper = i.upper;
  return UPLIMIT_OK;
}

int uplimit_poisson_expected(int method, double cl, double b, uplimit_expected* out) {
  const bool unified = method == UPLIMIT_UNIFIED || method == UPLIMIT_UNIFIED_RAW;
  if (const int s = check_counts(unified, true, cl, 0, b, out)) return s;
  if (!known_method(method)) return UPLIMIT_INVALID_ARGUMENT;
  return deliver(uplimit::poisson_expected(core_method(method), cl, b), out);
}

}  // extern "C"
