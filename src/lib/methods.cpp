// The C interface of the double-precision limits: arguments refused here, before the pure core
// (which takes valid arguments only) computes, each by the first rule it breaks; a result
// beyond the double range is refused too, so that a caller never receives an infinity or a
// NaN as a limit. The statuses are those the functions have always returned; the rules say why.
#include "lib/methods.hpp"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "core/common/rules.hpp"
#include "core/methods/count_domain.hpp"
#include "core/methods/gauss_domain.hpp"
#include "core/methods/limits.hpp"
#include "lib/unified.hpp"
#include "uplimit/uplimit.h"

namespace {

using uplimit::Rule;

// The status `status` for rule `broken`, noted in *rule.
int refuse(int status, Rule broken, int* rule) noexcept {
  // The C entry points below pass a null rule, so they get the status alone; the element
  // functions' callers that pass a pointer also learn which rule was broken.
  if (rule != nullptr) *rule = static_cast<int>(broken);
  return status;
}

// Accepts every value from UPLIMIT_CLASSICAL to UPLIMIT_UNIFIED_RAW inclusive, so core_method must
// map each value in that range.
bool known_method(int method) {
  return method >= UPLIMIT_CLASSICAL && method <= UPLIMIT_UNIFIED_RAW;
}

bool unified_method(int method) {
  return method == UPLIMIT_UNIFIED || method == UPLIMIT_UNIFIED_RAW;
}

// Called only after known_method has passed; any value not matched here, UPLIMIT_UNIFIED_RAW among
// them, maps to unified_raw.
uplimit::Method core_method(int method) {
  switch (method) {
    case UPLIMIT_CLASSICAL: return uplimit::Method::classical;
    case UPLIMIT_BAYES: return uplimit::Method::bayes;
    case UPLIMIT_UNIFIED: return uplimit::Method::unified;
    default: break;
  }
  return uplimit::Method::unified_raw;
}

// A core result of infinity or NaN is refused as an overflow, and *out is then left untouched.
int deliver(double value, double* out, int* rule) noexcept {
  if (!std::isfinite(value)) return refuse(UPLIMIT_OVERFLOW, Rule::overflow, rule);
  *out = value;
  return UPLIMIT_OK;
}

// All six values are checked before any is written, so *out receives either a whole set or
// nothing.
int deliver(const uplimit::Expected& e, uplimit_expected* out, int* rule) noexcept {
  for (const double v : {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2})
    if (!std::isfinite(v)) return refuse(UPLIMIT_OVERFLOW, Rule::overflow, rule);
  *out = {e.mean, e.median, e.minus2, e.minus1, e.plus1, e.plus2};
  return UPLIMIT_OK;
}

// A Gaussian method's arguments: not finite before out of range, so that a NaN is named as
// such; a null output after the values.
int check_gauss(double cl, double x0, double sigma, const void* out, int* rule) noexcept {
  // The false selects the non-unified rules; only Rule::finite gets its own status, and every
  // other rule is UPLIMIT_INVALID_ARGUMENT.
  const Rule broken = uplimit::gauss_rule(false, cl, x0, sigma);
  if (broken == Rule::finite) return refuse(UPLIMIT_NOT_FINITE, broken, rule);
  if (broken != Rule::none) return refuse(UPLIMIT_INVALID_ARGUMENT, broken, rule);
  // The output is tested last, so a NaN argument with a null output reports Rule::finite, not
  // Rule::output.
  if (out == nullptr) return refuse(UPLIMIT_INVALID_ARGUMENT, Rule::output, rule);
  return UPLIMIT_OK;
}

// The count methods' rules (core/methods/count_domain.hpp) as statuses; a null output after.
int check_counts(bool unified, bool expected, double cl, std::int64_t n, double b, const void* out,
                 int* rule) noexcept {
  const Rule broken = uplimit::count_rule(unified, expected, cl, n, b);
  // Four rules keep the statuses of their own; any other broken rule falls to
  // UPLIMIT_INVALID_ARGUMENT with that rule noted.
  switch (broken) {
    case Rule::none: break;
    case Rule::finite: return refuse(UPLIMIT_NOT_FINITE, broken, rule);
    case Rule::count_unified_level: return refuse(UPLIMIT_UNIFIED_LEVEL, broken, rule);
    case Rule::background_range: return refuse(UPLIMIT_BACKGROUND_RANGE, broken, rule);
    case Rule::unified_range: return refuse(UPLIMIT_UNIFIED_RANGE, broken, rule);
    default: return refuse(UPLIMIT_INVALID_ARGUMENT, broken, rule);
  }
  if (out == nullptr) return refuse(UPLIMIT_INVALID_ARGUMENT, Rule::output, rule);
  return UPLIMIT_OK;
}

}  // namespace

namespace uplimit::lib {

int gauss_classical_at(double cl, double x0, double sigma, double* upper, int* rule) noexcept {
  // UPLIMIT_OK must be zero for this test: any nonzero status returns before the core runs.
  if (const int s = check_gauss(cl, x0, sigma, upper, rule)) return s;
  return deliver(uplimit::gauss_classical(cl, x0, sigma), upper, rule);
}

int gauss_bayes_at(double cl, double x0, double sigma, double* upper, int* rule) noexcept {
  if (const int s = check_gauss(cl, x0, sigma, upper, rule)) return s;
  return deliver(uplimit::gauss_bayes(cl, x0, sigma), upper, rule);
}

// Every refusal of the unified interval is UPLIMIT_INVALID_ARGUMENT, a NaN's too, as it has
// always been; the rule tells them apart.
int unified_interval_at(double cl, double x0, double sigma, double* lower, double* upper,
                        int* rule) noexcept {
  // Unlike check_gauss, a non-finite argument is not split out here; it too becomes
  // UPLIMIT_INVALID_ARGUMENT, with Rule::finite noted.
  const Rule broken = uplimit::gauss_rule(true, cl, x0, sigma);
  if (broken != Rule::none) return refuse(UPLIMIT_INVALID_ARGUMENT, broken, rule);
  if (lower == nullptr || upper == nullptr)
    return refuse(UPLIMIT_INVALID_ARGUMENT, Rule::output, rule);
  // unified_ends writes both ends itself; any status other than UPLIMIT_OK it returns is passed on
  // with Rule::overflow noted.
  const int s = unified_ends(uplimit::unified_level(cl), x0, sigma, lower, upper);
  return s == UPLIMIT_OK ? s : refuse(s, Rule::overflow, rule);
}

int gauss_expected_at(int method, double cl, double sigma, uplimit_expected* out,
                      int* rule) noexcept {
  // Finiteness comes before the method test, so a NaN cl with an unknown method reports
  // UPLIMIT_NOT_FINITE.
  if (!std::isfinite(cl) || !std::isfinite(sigma))
    return refuse(UPLIMIT_NOT_FINITE, Rule::finite, rule);
  if (!known_method(method)) return refuse(UPLIMIT_INVALID_ARGUMENT, Rule::method, rule);
  // An expected limit has no observation, so x0 is checked as 0.0; the method chooses between the
  // unified and the other rules.
  const Rule broken = uplimit::gauss_rule(unified_method(method), cl, 0.0, sigma);
  if (broken != Rule::none) return refuse(UPLIMIT_INVALID_ARGUMENT, broken, rule);
  if (out == nullptr) return refuse(UPLIMIT_INVALID_ARGUMENT, Rule::output, rule);
  return deliver(uplimit::gauss_expected(core_method(method), cl, sigma), out, rule);
}

int poisson_classical_at(double cl, std::int64_t n, double b, double* upper, int* rule) noexcept {
  if (const int s = check_counts(false, false, cl, n, b, upper, rule)) return s;
  return deliver(uplimit::poisson_classical(cl, n, b), upper, rule);
}

int poisson_bayes_at(double cl, std::int64_t n, double b, double* upper, int* rule) noexcept {
  if (const int s = check_counts(false, false, cl, n, b, upper, rule)) return s;
  return deliver(uplimit::poisson_bayes(cl, n, b), upper, rule);
}

int poisson_unified_at(double cl, std::int64_t n, double b, int ordering, double* lower,
                       double* upper, int* rule) noexcept {
  // Only lower goes through check_counts; upper is tested next, so a null output is reported
  // before a bad ordering.
  if (const int s = check_counts(true, false, cl, n, b, lower, rule)) return s;
  if (upper == nullptr) return refuse(UPLIMIT_INVALID_ARGUMENT, Rule::output, rule);
  if (ordering != UPLIMIT_FC_TABLES && ordering != UPLIMIT_FC_RAW)
    return refuse(UPLIMIT_INVALID_ARGUMENT, Rule::ordering, rule);
  const uplimit::Interval i = uplimit::poisson_unified(cl, n, b, ordering == UPLIMIT_FC_RAW);
  // Both ends are checked before either is written, as in the interval deliver.
  if (!std::isfinite(i.lower) || !std::isfinite(i.upper))
    return refuse(UPLIMIT_OVERFLOW, Rule::overflow, rule);
  *lower = i.lower;
  *upper = i.upper;
  return UPLIMIT_OK;
}

int poisson_expected_at(int method, double cl, double b, uplimit_expected* out,
                        int* rule) noexcept {
  // The arguments are checked before the method: an unknown method counts as non-unified here, so
  // a bad cl or b outranks Rule::method. The 0 stands for n, which the expected limit does not
  // use.
  if (const int s = check_counts(unified_method(method), true, cl, 0, b, out, rule)) return s;
  if (!known_method(method)) return refuse(UPLIMIT_INVALID_ARGUMENT, Rule::method, rule);
  return deliver(uplimit::poisson_expected(core_method(method), cl, b), out, rule);
}

}  // namespace uplimit::lib

extern "C" {

// Each C function is its element function with a null rule: same arguments, same status, same
// outputs.
int uplimit_gauss_classical(double cl, double x0, double sigma, double* upper) {
  return uplimit::lib::gauss_classical_at(cl, x0, sigma, upper, nullptr);
}

int uplimit_gauss_bayes(double cl, double x0, double sigma, double* upper) {
  return uplimit::lib::gauss_bayes_at(cl, x0, sigma, upper, nullptr);
}

int uplimit_unified_interval(double cl, double x0, double sigma, double* lower, double* upper) {
  return uplimit::lib::unified_interval_at(cl, x0, sigma, lower, upper, nullptr);
}

int uplimit_gauss_expected(int method, double cl, double sigma, uplimit_expected* out) {
  return uplimit::lib::gauss_expected_at(method, cl, sigma, out, nullptr);
}

int uplimit_poisson_classical(double cl, int64_t n, double b, double* upper) {
  return uplimit::lib::poisson_classical_at(cl, n, b, upper, nullptr);
}

int uplimit_poisson_bayes(double cl, int64_t n, double b, double* upper) {
  return uplimit::lib::poisson_bayes_at(cl, n, b, upper, nullptr);
}

int uplimit_poisson_unified(double cl, int64_t n, double b, int ordering, double* lower,
                            double* upper) {
  return uplimit::lib::poisson_unified_at(cl, n, b, ordering, lower, upper, nullptr);
}

int uplimit_poisson_expected(int method, double cl, double b, uplimit_expected* out) {
  return uplimit::lib::poisson_expected_at(method, cl, b, out, nullptr);
}

}  // extern "C"
