// The Poisson distribution in double precision: what the count methods are built on.
//
// Pure functions of valid arguments (n >= 0, mu >= 0 and finite); refusing others is the
// caller's. Each is computed without summing term by term where the number of terms would grow
// with n or mu; the error bounds are derived in poisson.cpp.
#pragma once

#include <cstdint>

namespace uplimit {

// P(N = n) for N ~ Poisson(mu).
[[nodiscard]] double poisson_pmf(std::int64_t n, double mu);

// ln P(N = n): finite where the probability underflows; -inf at mu = 0 < n.
[[nodiscard]] double poisson_log_pmf(std::int64_t n, double mu);

// P(N <= n): the regularized upper incomplete gamma function Q(n + 1, mu).
[[nodiscard]] double poisson_cdf(std::int64_t n, double mu);

// P(N > n) = 1 - P(N <= n), computed without the cancellation of that difference: the
// regularized lower incomplete gamma function P(n + 1, mu).
[[nodiscard]] double poisson_sf(std::int64_t n, double mu);

namespace detail {

// Both ratios at once, with the logarithms the root finders of the limits work in: ln Q stays
// finite where Q underflows (far above the mode), ln P where P does (far below it), and
// ln pmf(n, x) gives the slope d/dx P(a, x) = pmf(n, x).
struct GammaTails {
  double p;        // P(n + 1, x) = P(N > n)
  double q;        // Q(n + 1, x) = P(N <= n)
  double log_q;    // ln Q
  double log_p;    // ln P (-inf at x = 0)
  double log_pmf;  // ln P(N = n)
};

[[nodiscard]] GammaTails gamma_tails(std::int64_t n, double x);

}  // namespace detail

}  // namespace uplimit
