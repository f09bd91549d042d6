// uplimit: the C++ interface.
//
// Inline over the C interface (uplimit.h), so that the shared library exports C symbols only
// and a program built with another C++ standard library still links to it. Every function is
// noexcept apart from Expected::value(), which throws BadExpectedAccess on an error.
#pragma once

// Said plainly here rather than as an error deep inside <span>: the CMake targets ask for C++20
// by themselves, pkg-config's uplimit-cxx module passes -std=c++20.
#if (defined(_MSVC_LANG) && _MSVC_LANG < 202002L) || (!defined(_MSVC_LANG) && __cplusplus < 202002L)
#error "uplimit/uplimit.hpp needs C++20: -std=c++20 (pkg-config uplimit-cxx) or uplimit::uplimit"
#endif

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "uplimit/uplimit.h"

namespace uplimit {

// Why a call gave no value: a fault of the computation (the console's M report numbers), a
// number that cannot be read (its F numbers), or an argument the console can never be given.
class Error {
 public:
  enum class Kind { fault, read, argument };
  constexpr Error(Kind kind, int code) noexcept : kind_(kind), code_(code) {}
  [[nodiscard]] constexpr Kind kind() const noexcept { return kind_; }
  // UPLIMIT_INVALID_OPERATION ... UPLIMIT_INVALID_ARGUMENT.
  [[nodiscard]] constexpr int code() const noexcept { return code_; }
  // "M6103: division by zero (sigma = 0)", "F6102: number is too large for double precision",
  // ...: the code and uplimit_message's words for it.
  [[nodiscard]] std::string message() const {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "M" + std::string.
    std::string text;
    if (code_ > 0 && kind_ != Kind::argument) {
      text += kind_ == Kind::fault ? 'M' : 'F';
      text += std::to_string(code_);
      text += ": ";
    }
    const char* words = uplimit_message(letter(), code_);
    text += words != nullptr ? words : "unknown error";
    return text;
  }
  friend constexpr bool operator==(const Error&, const Error&) = default;

 private:
  [[nodiscard]] constexpr int letter() const noexcept {
    switch (kind_) {
      case Kind::fault: return UPLIMIT_KIND_FAULT;
      case Kind::read: return UPLIMIT_KIND_READ;
      case Kind::argument: break;
    }
    return UPLIMIT_KIND_ARGUMENT;
  }
  Kind kind_;
  int code_;
};

// Thrown by Expected::value() when there is no value.
class BadExpectedAccess : public std::exception {
 public:
  explicit BadExpectedAccess(Error error) : error_(error), what_(error.message()) {}
  [[nodiscard]] const char* what() const noexcept override { return what_.c_str(); }
  [[nodiscard]] Error error() const noexcept { return error_; }

 private:
  Error error_;
  std::string what_;
};

// A value or the Error that took its place (std::expected is C++23).
template <class T>
class Expected {
 public:
  constexpr Expected(T value) noexcept : value_(value), error_(Error::Kind::fault, 0), ok_(true) {}
  constexpr Expected(Error error) noexcept : value_{}, error_(error), ok_(false) {}
  [[nodiscard]] constexpr bool has_value() const noexcept { return ok_; }
  constexpr explicit operator bool() const noexcept { return ok_; }
  [[nodiscard]] constexpr const T& value() const {
    if (!ok_) throw BadExpectedAccess(error_);
    return value_;
  }
  [[nodiscard]] constexpr const T& operator*() const noexcept { return value_; }
  [[nodiscard]] constexpr const T* operator->() const noexcept { return &value_; }
  [[nodiscard]] constexpr T value_or(T other) const noexcept { return ok_ ? value_ : other; }
  // Meaningful only without a value.
  [[nodiscard]] constexpr Error error() const noexcept { return error_; }

 private:
  T value_;
  Error error_;
  bool ok_;
};

// The two upper limits of one pass.
struct Limits {
  float simple;                      // the simple procedure
  std::optional<float> recommended;  // empty where the console prints its notice
  float p_neg;                       // the probability of the Gaussian below zero
};

namespace detail {
inline Error compute_error(int status) noexcept {
  return {status > 0 ? Error::Kind::fault : Error::Kind::argument, status};
}
}  // namespace detail

// One pass, as the console computes it.
[[nodiscard]] inline Expected<Limits> compute(float cl, float x0, float sigma) noexcept {
  uplimit_result r{};
  const int status = uplimit_compute(cl, x0, sigma, &r);
  if (status != UPLIMIT_OK) return detail::compute_error(status);
  std::optional<float> recommended;
  if (r.recommended == r.recommended) recommended = r.recommended;  // not the notice's NaN
  return Limits{r.simple, recommended, r.p_neg};
}

// Independent passes over equally long spans; status may be empty. Returns the number of
// elements that faulted (their results are left as they were), or (size_t)-1, writing
// nothing, when the spans differ in length or the results or statuses overlap another span
// (see uplimit_compute_n).
inline std::size_t compute(std::span<const float> cl, std::span<const float> x0,
                           std::span<const float> sigma, std::span<uplimit_result> results,
                           std::span<int> status = {}) noexcept {
  const std::size_t n = cl.size();
  if (x0.size() != n || sigma.size() != n || results.size() != n ||
      (!status.empty() && status.size() != n))
    return static_cast<std::size_t>(-1);
  return uplimit_compute_n(n, cl.data(), x0.data(), sigma.data(), results.data(),
                           status.empty() ? nullptr : status.data());
}

// The console's 15-character value field of x.
[[nodiscard]] inline std::string format_field(float x) {
  char field[16];
  uplimit_format_field(x, field);
  return {field, 15};
}

// A double of the methods as text: the shortest that reads back (digits = 0), or rounded to
// `digits` significant digits (1 to 17; 7 as the page and the Python module show them). Empty
// for other digits, which uplimit_format_double refuses.
[[nodiscard]] inline std::string format_double(double x, int digits = 7) {
  char text[32];
  if (uplimit_format_double(x, digits, text) != UPLIMIT_OK) return {};
  return text;
}

// A number text read as the console reads a typed value.
[[nodiscard]] inline Expected<float> read_real(std::string_view text) noexcept {
  float value = 0.0F;
  // An empty view may hold a null pointer, which the C call refuses; it is an empty text.
  const int status = uplimit_read_real(text.empty() ? "" : text.data(), text.size(), &value);
  if (status != UPLIMIT_OK)
    return Error{status > 0 ? Error::Kind::read : Error::Kind::argument, status};
  return value;
}

// The same text as a double, the value the console forms before it rounds to a Real (see
// uplimit_read_double): the input for unified_interval.
[[nodiscard]] inline Expected<double> read_double(std::string_view text) noexcept {
  double value = 0.0;
  const int status = uplimit_read_double(text.empty() ? "" : text.data(), text.size(), &value);
  if (status != UPLIMIT_OK)
    return Error{status > 0 ? Error::Kind::read : Error::Kind::argument, status};
  return value;
}

// A count typed as a number text (see uplimit_read_count): a number that is not a count is the
// argument error, its reason left to the C call.
[[nodiscard]] inline Expected<std::int64_t> read_count(std::string_view text) noexcept {
  std::int64_t n = 0;
  const int status =
      uplimit_read_count(text.empty() ? "" : text.data(), text.size(), &n, nullptr);
  if (status != UPLIMIT_OK)
    return Error{status > 0 ? Error::Kind::read : Error::Kind::argument, status};
  return n;
}

// An interval [lower, upper]: the unified intervals' (Feldman-Cousins).
struct Interval {
  double lower;
  double upper;
};

// Unified intervals over equally long spans; status may be empty. Returns the number of
// elements refused (their ends are left as they were), or (size_t)-1, writing nothing, when the
// spans differ in length or an output overlaps another span (see uplimit_unified_interval_n).
inline std::size_t unified_interval(std::span<const double> cl, std::span<const double> x0,
                                    std::span<const double> sigma, std::span<double> lower,
                                    std::span<double> upper, std::span<int> status = {}) noexcept {
  const std::size_t n = cl.size();
  if (x0.size() != n || sigma.size() != n || lower.size() != n || upper.size() != n ||
      (!status.empty() && status.size() != n))
    return static_cast<std::size_t>(-1);
  return uplimit_unified_interval_n(n, cl.data(), x0.data(), sigma.data(), lower.data(),
                                    upper.data(), status.empty() ? nullptr : status.data());
}

// ---- Limits in double precision (see uplimit.h for their definitions and accuracy) ----

enum class Method : int {
  classical = UPLIMIT_CLASSICAL,
  bayes = UPLIMIT_BAYES,
  unified = UPLIMIT_UNIFIED,  // the published tables' convention
  unified_raw = UPLIMIT_UNIFIED_RAW,
};

// The expected upper limit when there is no signal: its mean and band.
using ExpectedLimits = uplimit_expected;

namespace detail {
// A limit, or the error of its status. The status is computed first (a statement of its own
// at each call): the value is its output.
[[nodiscard]] inline Expected<double> limit(int status, double value) noexcept {
  if (status != UPLIMIT_OK) return Error{Error::Kind::argument, status};
  return value;
}
[[nodiscard]] inline Expected<Interval> interval(int status, const Interval& i) noexcept {
  if (status != UPLIMIT_OK) return Error{Error::Kind::argument, status};
  return i;
}
[[nodiscard]] inline Expected<ExpectedLimits> expected(int status,
                                                       const ExpectedLimits& e) noexcept {
  if (status != UPLIMIT_OK) return Error{Error::Kind::argument, status};
  return e;
}
}  // namespace detail

// ---- generated by scripts/make_methods.py from src/lib/methods.toml: edit those ----
// The classical upper limit x0 + sigma z(cl) of a Gaussian measurement x0 +- sigma.
[[nodiscard]] inline Expected<double> gauss_classical(double cl, double x0, double sigma) noexcept {
  double u = 0.0;
  const int status = uplimit_gauss_classical(cl, x0, sigma, &u);
  return detail::limit(status, u);
}
// The Bayesian upper limit of a Gaussian mean mu >= 0 with a flat prior, right far below zero.
[[nodiscard]] inline Expected<double> gauss_bayes(double cl, double x0, double sigma) noexcept {
  double u = 0.0;
  const int status = uplimit_gauss_bayes(cl, x0, sigma, &u);
  return detail::limit(status, u);
}
// The unified (likelihood-ratio ordered) interval for a Gaussian mean mu >= 0.
[[nodiscard]] inline Expected<Interval> unified_interval(double cl, double x0,
                                                         double sigma) noexcept {
  Interval i{};
  const int status = uplimit_unified_interval(cl, x0, sigma, &i.lower, &i.upper);
  return detail::interval(status, i);
}
// The expected upper limit with mu = 0: the mean over x0 ~ N(0, sigma^2) and the band.
[[nodiscard]] inline Expected<ExpectedLimits> gauss_expected(Method method, double cl,
                                                             double sigma) noexcept {
  ExpectedLimits e{};
  const int status = uplimit_gauss_expected(static_cast<int>(method), cl, sigma, &e);
  return detail::expected(status, e);
}
// The classical upper limit on a signal s over a known background b from n counts.
[[nodiscard]] inline Expected<double> poisson_classical(double cl, std::int64_t n,
                                                        double b) noexcept {
  double u = 0.0;
  const int status = uplimit_poisson_classical(cl, n, b, &u);
  return detail::limit(status, u);
}
// The Bayesian upper limit on s >= 0 with a flat prior over a known background (CLs for one
// count).
[[nodiscard]] inline Expected<double> poisson_bayes(double cl, std::int64_t n, double b) noexcept {
  double u = 0.0;
  const int status = uplimit_poisson_bayes(cl, n, b, &u);
  return detail::limit(status, u);
}
// The unified interval on s >= 0 over a known background, each end a root of the construction.
[[nodiscard]] inline Expected<Interval> poisson_unified(double cl, std::int64_t n, double b,
                                                        bool raw = false) noexcept {
  Interval i{};
  const int status = uplimit_poisson_unified(cl, n, b, raw ? UPLIMIT_FC_RAW : UPLIMIT_FC_TABLES,
                                             &i.lower, &i.upper);
  return detail::interval(status, i);
}
// The expected upper limit with s = 0: the mean over n ~ Poisson(b) and the band.
[[nodiscard]] inline Expected<ExpectedLimits> poisson_expected(Method method, double cl,
                                                               double b) noexcept {
  ExpectedLimits e{};
  const int status = uplimit_poisson_expected(static_cast<int>(method), cl, b, &e);
  return detail::expected(status, e);
}
// The p-value P(N >= n | b) of a count n over a known background b.
[[nodiscard]] inline Expected<double> poisson_p(std::int64_t n, double b) noexcept {
  double u = 0.0;
  const int status = uplimit_poisson_p(n, b, &u);
  return detail::limit(status, u);
}
// The one-sided Gaussian significance Z of a count n over a known background b, Q(Z) = P(N >= n
// | b).
[[nodiscard]] inline Expected<double> poisson_z(std::int64_t n, double b) noexcept {
  double u = 0.0;
  const int status = uplimit_poisson_z(n, b, &u);
  return detail::limit(status, u);
}
// The profile-likelihood significance of an on/off measurement: n_on over n_off from a region
// tau times larger.
[[nodiscard]] inline Expected<double> z_lima(double n_on, double n_off, double tau) noexcept {
  double u = 0.0;
  const int status = uplimit_z_lima(n_on, n_off, tau, &u);
  return detail::limit(status, u);
}
// The median discovery significance of a signal s over a background b known to within b_sd (the
// Asimov data set).
[[nodiscard]] inline Expected<double> asimov_z(double s, double b, double b_sd) noexcept {
  double u = 0.0;
  const int status = uplimit_asimov_z(s, b, b_sd, &u);
  return detail::limit(status, u);
}
// The binomial significance of an on/off measurement: n_on over n_off from a region tau times
// larger, by the ratio of the counts.
[[nodiscard]] inline Expected<double> z_bi(double n_on, double n_off, double tau) noexcept {
  double u = 0.0;
  const int status = uplimit_z_bi(n_on, n_off, tau, &u);
  return detail::limit(status, u);
}
// The median expected CLs upper limit on a signal over a background b known to within b_sd (the
// Asimov data set).
[[nodiscard]] inline Expected<double> asimov_limit(double cl, double b, double b_sd) noexcept {
  double u = 0.0;
  const int status = uplimit_asimov_limit(cl, b, b_sd, &u);
  return detail::limit(status, u);
}
// The profile-likelihood interval on s for a count over an uncertain background and efficiency.
[[nodiscard]] inline Expected<Interval> profile_interval(double cl, const uplimit_counts& counts,
                                                         bool bounded = true) noexcept {
  Interval i{};
  const int status = uplimit_profile_interval(cl, &counts,
                                              bounded ? UPLIMIT_BOUNDED : UPLIMIT_UNBOUNDED,
                                              &i.lower, &i.upper);
  return detail::interval(status, i);
}
// The Bayesian upper limit on s for a count over an uncertain background and efficiency.
[[nodiscard]] inline Expected<double> bayes_upper(double cl,
                                                  const uplimit_counts& counts) noexcept {
  double u = 0.0;
  const int status = uplimit_bayes_upper(cl, &counts, &u);
  return detail::limit(status, u);
}
// ---- end of the generated methods ----

[[nodiscard]] inline std::string_view version() noexcept { return uplimit_version(); }

// The path compute() over arrays takes: "avx512", "avx2", "neon" or "scalar" (uplimit_pass_path).
[[nodiscard]] inline std::string_view pass_path() noexcept { return uplimit_pass_path(); }

}  // namespace uplimit
