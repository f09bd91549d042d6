// The Poisson distribution through the regularized incomplete gamma ratios of integer order
// a = n + 1: P(N <= n) = Q(a, mu), P(N > n) = P(a, mu).
//
// Method. The smaller of the two ratios is computed directly and the other as its complement,
// except near the transition for large a, where the uniform expansion gives both directly:
//   a < 20, mu < a:           P = pmf(n + 1) T, T = 1 + mu/(n+2) + mu^2/((n+2)(n+3)) + ...
//                             (the sum over the counts above n, all terms positive; P <= 0.64);
//   a < 20, mu >= a:          Q = pmf(n) S, S = 1 + n/mu + n(n-1)/mu^2 + ... (the finite sum
//                             over the counts up to n, all terms positive; Q <= 1/2);
//   a >= 20, |eta| <= 1:      the uniform expansion (gamma_coefficients.hpp):
//                             Q = erfc(z)/2 + e^-E/(sqrt(2 pi a) G*(a)) H, P = erfc(-z)/2 - (same),
//                             E = a phi(mu/a), z = sign(mu - a) sqrt(E), H = sum_k h_k(eta) a^-k;
//   a >= 20, |eta| > 1:       T or S again: there mu/a <= 0.31 or >= 2.35, so the ratio of
//                             consecutive terms is below 0.43 from the first term on.
// Here phi(l) = l - 1 - ln l = eta^2 / 2 and G*(a) = Gamma(a) / (sqrt(2 pi / a) (a/e)^a).
// Every sum therefore stops within a bounded number of terms: T within 85 (its ratio
// mu/(n+2+k) falls below 1/2 by k = 2 mu < 40, then 56 more), S within a <= 20, and the
// expansion's 13 polynomials hold 244 coefficients. Nothing grows with n or mu.
//
// The probability of one count (pmf(k, mu) = mu^k e^-mu / k!) is e^-mu for k = 0 and otherwise
// e^(-k phi(mu/k)) / (sqrt(2 pi k) G*(k)): no power or factorial is formed, so nothing overflows,
// and the deviation mu - k is formed exactly before the division (k beyond 2^53 included), so
// that phi(mu/k), near 0 at the mode, keeps its relative accuracy: phi = -log1pmx(t) with
// t = (mu - k)/k, log1pmx(t) = log1p(t) - t summed as -t u + 2 u^3 (1/3 + u^2/5 + ...) with
// u = t / (2 + t) for -1/2 <= t <= 1 (|u| <= 1/3, both parts of one sign or the second below
// 0.08 of the first), as log1p(t) - t above (no cancellation worth a unit), and below t = -1/2
// (where 1 + t would lose the deviation's accuracy again) as (mu/k - 1) - ln(mu/k) from mu/k
// itself (the logarithm outweighs the rest: a factor 5 of cancellation at most).
// G*(k) is tabulated for k < 20 and otherwise its Stirling series to the a^-11 term (the next
// is below 1e-19 at k = 20). phi and G* are stirling.hpp's, shared with the incomplete beta
// function.
//
// Error bound, u = 2^-53, in relative terms for each result r of size e^-E' (E' = -ln r):
//   1. phi to within 8u relative (t: 3 roundings, log1pmx 4u, the sign 1u; below mu/k = 1/2 the
//      factor 5 on two roundings, 10u), so the exponent k phi to within 9u relative (11u below
//      1/2), i.e. 9u E absolute; the exponential adds 1u.
//      G*: table within 1u, Stirling sum within 2u, its exp 1u; sqrt(2 pi k): 3u.
//      So pmf is within (9 E + 8) u relative, E = k phi(mu/k) <= E' + ln(sqrt(2 pi k)) + 1.
//   2. T and S: every term positive and formed by at most 2 roundings per step from the last
//      one; at most 85 steps, but the terms decay geometrically once the ratio is below 1/2,
//      so the accumulated relative error of the sum is below (2 x 40 + 4) u in the worst case
//      (a < 20) and 10 u where the ratio is below 0.43 from the start. The tail left out is
//      below 2^-56 of the sum (ratio <= 1/2 and a term below 2^-56 of the sum).
//   3. The complement 1 - P where P <= 0.64 (Q >= 0.36) is within (0.64/0.36 x err(P) + 1) u;
//      1 - Q where Q <= 1/2 is within err(Q) + 1 u.
//   4. The expansion: E is within 9u E absolute, so z = sqrt(E) within 4.5u z + u, and erfc(z),
//   whose logarithmic slope is about 2z, within
//      (9 E + 2 z + 3) u relative (3 for the library's erfc): the factor that makes the far tail
//      lose accuracy, as it must (a half-unit change in mu moves the true value as much). The
//      correction term: its prefactor as pmf, H within 8u (Horner sums with coefficients
//      rounded once, |eta| <= 1, terms decreasing by at least 3.5 per degree), and truncation:
//      each h_k cut below 2^-60 at a = 20 and the orders beyond k = 12 (below 2^-60 at a = 20,
//      decreasing with a); the asymptotic remainder is taken as the size of the first omitted
//      order, which the tests check against an independent evaluation rather than prove. Where
//      the correction and the erfc term are of opposite sign the correction is at most 0.36 of
//      the leading term (its ratio is (lambda - 1 - eta)/(lambda - 1) for |eta| <= 1), so the
//      sum loses at most a factor 1.6.
// Together each result r = e^-E' is within (18 E' + 50) u relative: 5.5e-15 near the
// transition, 3e-14 down to 1e-5, 1.4e-13 down to 1e-30 (the seeded sweep against the oracle
// sees 6e-15, 6e-15 and 1.2e-13), and beyond that the conditioning of the function itself to the
// last bit of mu. Results below the smallest double are 0, never a NaN; mu = 0 gives Q = 1,
// P = 0 exactly. Those figures hold for every n and mu whose exponent E' stays in the double
// range; the tests sweep n to 2e6 and mu to 20 a.
#include "core/methods/poisson.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/methods/gamma_coefficients.hpp"
#include "core/methods/normal.hpp"
#include "core/methods/stirling.hpp"

namespace uplimit {
namespace {

using detail::log_gamma_star;
using detail::phi_of;

constexpr double ln_sqrt_two_pi = 0.918938533204672741780329736405617640;
constexpr double sqrt_two_pi = 2.50662827463100050241576528481104525;

// x - k for the integer k, the subtraction rounded once: k beyond 2^53 is not exact as a
// double, so its rounding residue (an exact small integer) is taken off as well.
double deviation(double x, std::int64_t k) {
  const double kd = static_cast<double>(k);
  // kd may be 2^63, beyond int64: the residue in unsigned arithmetic, then signed (modular).
  const auto residue =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(kd));
  if (residue == 0) return x - kd;
  return (x - kd) - static_cast<double>(residue);
}

// ln pmf(k, x) for x > 0 (x = 0 gives -inf for k >= 1 through phi = inf).
double log_pmf(std::int64_t k, double x) {
  if (k == 0) return -x;
  const double kd = static_cast<double>(k);
  const double phi = phi_of(deviation(x, k), x, kd);
  return -kd * phi - (ln_sqrt_two_pi + 0.5 * std::log(kd) + log_gamma_star(kd));
}

// T = 1 + x/(n+2) + x^2/((n+2)(n+3)) + ..., P(n + 1, x) = pmf(n + 1, x) T. The ratio of
// consecutive terms falls with k; once it is at most 1/2 the rest is below the last term.
double upper_counts_sum(double nd, double x) {
  double sum = 1.0;
  double term = 1.0;
  for (double d = nd + 2.0;; d += 1.0) {
    const double ratio = x / d;
    term *= ratio;
    sum += term;
    if (ratio <= 0.5 && term <= 0x1p-56 * sum) return sum;
  }
}

// S = 1 + n/x + n(n-1)/x^2 + ... (n + 1 terms), Q(n + 1, x) = pmf(n, x) S.
double lower_counts_sum(std::int64_t n, double x) {
  const double nd = static_cast<double>(n);
  double sum = 1.0;
  double term = 1.0;
  for (std::int64_t k = 0; k < n; ++k) {
    const double ratio = (nd - static_cast<double>(k)) / x;
    term *= ratio;
    sum += term;
    if (ratio <= 0.5 && term <= 0x1p-56 * sum) break;
  }
  return sum;
}

template <int N>
double horner(const double (&c)[N], double x) {
  double s = c[N - 1];
  for (int j = N - 2; j >= 0; --j) s = s * x + c[j];
  return s;
}

template <int N>
constexpr double absolute_sum(const double (&c)[N]) {
  double s = 0.0;
  for (const double v : c) s += v < 0.0 ? -v : v;
  return s;
}

// H = sum_k h_k(eta) a^-k. |h_k| <= the sum of its coefficients' magnitudes for |eta| <= 1, and
// |H| >= 0.2 there (h_0 is near -1/3 and the rest small), so the orders whose bound times a^-k
// is below 2^-66 change H by less than 13 x 2^-66 / 0.2 < 2^-59 relative together. The bounds
// grow by at most a factor 2.1 from one order to the next, less than a >= 20, so the first order
// below 2^-66 ends the sum: a large a needs few (five at a = 1e4, all thirteen at a = 20).
double expansion_sum(double eta, double a) {
  using namespace detail;
  static_assert(gamma_expansion_orders == 13, "the sums below list every order");
  static constexpr double bound[] = {
      absolute_sum(gamma_expansion_0),  absolute_sum(gamma_expansion_1),
      absolute_sum(gamma_expansion_2),  absolute_sum(gamma_expansion_3),
      absolute_sum(gamma_expansion_4),  absolute_sum(gamma_expansion_5),
      absolute_sum(gamma_expansion_6),  absolute_sum(gamma_expansion_7),
      absolute_sum(gamma_expansion_8),  absolute_sum(gamma_expansion_9),
      absolute_sum(gamma_expansion_10), absolute_sum(gamma_expansion_11),
      absolute_sum(gamma_expansion_12)};
  const double r = 1.0 / a;
  int orders = 1;
  for (double scale = r; orders < 13 && bound[orders] * scale >= 0x1p-66; scale *= r) ++orders;
  auto order = [eta](int k) {
    switch (k) {
      case 0: return horner(gamma_expansion_0, eta);
      case 1: return horner(gamma_expansion_1, eta);
      case 2: return horner(gamma_expansion_2, eta);
      case 3: return horner(gamma_expansion_3, eta);
      case 4: return horner(gamma_expansion_4, eta);
      case 5: return horner(gamma_expansion_5, eta);
      case 6: return horner(gamma_expansion_6, eta);
      case 7: return horner(gamma_expansion_7, eta);
      case 8: return horner(gamma_expansion_8, eta);
      case 9: return horner(gamma_expansion_9, eta);
      case 10: return horner(gamma_expansion_10, eta);
      case 11: return horner(gamma_expansion_11, eta);
      default: return horner(gamma_expansion_12, eta);
    }
  };
  double s = order(orders - 1);
  for (int k = orders - 2; k >= 0; --k) s = s * r + order(k);
  return s;
}

}  // namespace

namespace detail {

GammaTails gamma_tails(std::int64_t n, double x) {
  if (x == 0.0) return {0.0, 1.0, 0.0, -HUGE_VAL, n == 0 ? 0.0 : -HUGE_VAL};
  const double nd = static_cast<double>(n);
  const double a = nd + 1.0;
  const double lp = log_pmf(n, x);
  if (a >= 20.0) {
    // phi(x / a) from the exact deviation; a = n + 1 may round beyond 2^53: x - n - 1 then.
    const double dev = deviation(x, n) - 1.0;
    const double phi = phi_of(dev, x, a);
    if (phi <= 0.5) {
      const double e = a * phi;
      const double z = std::copysign(std::sqrt(e), dev);
      const double eta = std::copysign(std::sqrt(2.0 * phi), dev);
      const double log_prefactor = -(std::log(sqrt_two_pi * std::sqrt(a)) + log_gamma_star(a));
      const double correction_scale = std::exp(log_prefactor) * expansion_sum(eta, a);
      const double correction = std::exp(-e) * correction_scale;
      const double q = 0.5 * std::erfc(z) + correction;
      const double p = 0.5 * std::erfc(-z) - correction;
      // Far out in either tail the smaller ratio is e^-E times a scaled remainder: its
      // logarithm stays finite where the ratio itself underflows.
      double log_q;
      double log_p;
      if (z <= 20.0) {
        log_q = q < 0.5 ? std::log(q) : std::log1p(-p);
      } else {
        log_q = -e + std::log(0.5 * erfc_scaled_far(z) + correction_scale);
      }
      if (z >= -20.0) {
        log_p = p < 0.5 ? std::log(p) : std::log1p(-q);
      } else {
        log_p = -e + std::log(0.5 * erfc_scaled_far(-z) - correction_scale);
      }
      return {p, q, log_q, log_p, lp};
    }
  }
  if (x < a) {
    // The counts above n: the smaller tail (P <= 0.64 below the mode). pmf(n + 1) = pmf(n) x / a
    // (n + 1 itself could overflow), its logarithm taken apart because x / a underflows for a
    // subnormal x.
    const double log_first = lp + (std::log(x) - std::log(a));
    const double sum = upper_counts_sum(nd, x);
    const double p = std::exp(log_first) * sum;
    return {p, 1.0 - p, std::log1p(-p), log_first + std::log(sum), lp};
  }
  const double s = lower_counts_sum(n, x);
  const double q = std::exp(lp) * s;
  return {1.0 - q, q, lp + std::log(s), std::log1p(-q), lp};
}

}  // namespace detail

double poisson_pmf(std::int64_t n, double mu) {
  if (mu == 0.0) return n == 0 ? 1.0 : 0.0;
  return std::exp(log_pmf(n, mu));
}

double poisson_log_pmf(std::int64_t n, double mu) { return log_pmf(n, mu); }

double poisson_cdf(std::int64_t n, double mu) { return detail::gamma_tails(n, mu).q; }

double poisson_sf(std::int64_t n, double mu) { return detail::gamma_tails(n, mu).p; }

}  // namespace uplimit
