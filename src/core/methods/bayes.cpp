// The Bayesian upper limit on s for n counts of mean e s + beta, a flat prior on s >= 0, the
// background beta and the efficiency e integrated over their priors (counts.hpp; J. Heinrich et
// al., arXiv:physics/0409129 (2004) for the priors and why a truncated Gaussian efficiency fails).
//
// Derivation. With Q(a, y) the regularized upper incomplete gamma function (poisson.hpp),
//   int_u^inf Pois(n | e s + beta) ds = Q(n + 1, e u + beta) / e,
// so P(s > u | n) = T(u) / T(0), T(u) = E[Q(n + 1, e u + beta) / e] over the priors, and the
// limit solves T(u) = (1 - cl) T(0). Constant factors of T cancel and are dropped throughout.
//  - The background as a count. Q(n + 1, x + beta) = P(N_s + N_b <= n) for N_s ~ Poisson(x),
//    N_b ~ Poisson(beta), so E_beta Q(n + 1, x + beta) = H(x) = sum_{i<=n} pmf(i, x) C[n - i],
//    with C[k] = P(N_b <= k) and c[k] = P(N_b = k) for N_b's prior predictive law: Poisson(b)
//    for a known b; negative binomial (r = off + 1, p = tau / (1 + tau), mode floor(off / tau))
//    for a sideband, whose flat prior makes beta ~ Gamma(off + 1, rate tau); for a Gaussian
//    b +- s truncated to beta >= 0, c[j] proportional to v_j = s^j I_j(z) / j!, where
//    I_j(z) = int_0^inf y^j e^-((y - z)^2 / 2) dy, mu = b - s^2, z = mu / s (completing the
//    square in e^-beta e^-((beta - b)^2 / (2 s^2))). Parts give I_(j+1) = z I_j + j I_(j-1),
//    I_1 = z I_0 + e^(-z^2/2), so v_(j+1) = (mu v_j + s^2 v_(j-1)) / (j + 1) with
//    v_1 / v_0 = mu + s phi(z) / Phi(z). Every term is positive for mu >= 0. For mu < 0 v is
//    the recurrence's minimal solution: the frozen recurrence's two solutions grow by
//    (D_j -+ mu) / 2, D_j = sqrt(mu^2 + 4 s^2 j), their ratio by at most 1 + 2|z| / sqrt(j)
//    per step, so forward an error made at step j grows by at most e^(2|z| (sqrt(n) -
//    sqrt(j))) relative to v by n. Forward is therefore used for z >= -min(1, 2 / sqrt(n + 1))
//    (growth at most e^4, some 6 n rounding errors in all), and otherwise the recurrence runs
//    backward, v_(j-1) = ((j + 1) v_(j+1) + |mu| v_j) / s^2 (every term positive), from
//    v_(N+1) = 0, v_N = 1: the start's error relative to v_j falls by the same ratios,
//    prod_{i>j} (D_i - |mu|) / (D_i + |mu|) <= exp(-(|mu| / s^2) (D_(N+1) - D_(n+1))), and N
//    makes that e^-45 at j = n (N is about 150 n at the switch, n + 23 for |z| large).
//  - The efficiency. Its 1 / e weight turns a Gamma(a, rate a / eff) prior (mean eff,
//    standard deviation eff_sd: a = (eff / eff_sd)^2) into Gamma(a - 1, rate a / eff), proper
//    iff eff > eff_sd, and Beta(k + 1, m - k + 1) into Beta(k, m - k + 1), proper iff k >= 1
//    (the rule improper_posterior refuses the others).
//    Known: T(u) = H(eff u) / eff; the root is found in x = eff u.
//    Gamma: the Poisson count of mean e u mixed over Gamma(a', rate rho) is negative binomial
//    NB(a', p = rho / (rho + u)), so T(u) = sum_{i<=n} NB(i; a', p) C[n - i]: a finite sum,
//    exact where the weighted density is unbounded at e = 0 (a' < 1) and no quadrature could
//    follow it. In x = eff u (rho = a, t = x / a): dT/dx = -(p / a) sum (a' + i) NB(i) c[n - i]
//    (e NB(i; a', .) = (a' / rho) NB(i; a' + 1, .) under the mixture).
//    Binomial: T(u) = int_0^1 e^(k-1) (1 - e)^(m-k) H(e u) de by adaptive Gauss-Kronrod
//    (quadrature.hpp), with dT/du from the same nodes. H is log-concave (Prekopa: the marginal
//    of Q(n + 1, x + beta) pi(beta), jointly log-concave as ln Q(n + 1, y) is concave in y and
//    each prior of beta log-concave), so the integrand l(e) = ln e^(k-1) (1 - e)^(m-k) H(e u)
//    is concave. Its range is taken from l itself, never from the prior: with u large the
//    mass sits where e^(k-1) (1 - e)^(m-k) is far below its peak. The mode is the root of l'
//    by Newton's method in [0, 1] (an end where l' keeps its sign), the width w = 1 / sqrt(-l'')
//    there (1 / |l'| at an end), each end of the range where l has dropped by D >= 40 from the
//    mode (9 w, doubled until it has, or 0 or 1), the first panels 3 w wide from the mode.
//  - Sums. The weights (pmf(i, x), NB(i)) are built from one anchor by their ratios
//    x / (i + 1) and (a' + i) q / (i + 1), q = 1 - p: from i = 0 (pmf e^-x) for x <= 500,
//    else from the mode (its ln pmf from poisson.hpp); for the negative binomial from its mode
//    with ln NB = lambda_i + a' ln p + i ln q, lambda_i = ln Gamma(a' + i) / (Gamma(a') i!) a
//    compensated sum of ln(1 + (a' - 1) / (j + 1)). Each sweep away from the anchor stops
//    where the further ratios are at most r < 1 and w r / (1 - r) <= 2^-60 of the sum (C <= 1).
//    The background's c and C are formed likewise from the mode (Poisson, negative binomial:
//    log-concave, so at most 1) or from v with its scale kept apart, and divided by C[n].
//  - The root. F(v) = ln T(0) + ln(1 - cl) - ln T(v) increases from ln(1 - cl) at v = 0; the
//    bracket starts at the known-nuisance limit at the nuisances' central values and grows by
//    doubling; Newton's method in it (root.hpp) with F' = -T'/T.
//
// Error budget (u = 2^-53). A ratio recurrence of positive terms adds at most 3u relative a
// step, a running sum of positive terms u a term, so c and C are within (4n + 10) u relative
// for the known and sideband backgrounds and about (10 n + 10) u for the Gaussian one (forward,
// an error made at step j grows by at most e^(2|z| (sqrt(n) - sqrt(j))), 6.2 n u over all j at
// the switch; backward, positive terms and e^-45 from the start). The sums
// over the signal's counts add 2u a step from their anchor and the anchor's logarithm (9 E + 8)
// u absolutely (poisson.cpp), or for the negative binomial 2u times the sum of |ln| of its
// ratios, some 1e-11 at n = 1e4 with a' = 1e20; the tails left out 2^-59. The quadrature's
// estimate of its relative error is held to 1e-10 and overestimates K15's error by orders
// (its tests: below 1e-15 where it says 1e-8), and the tails beyond the range are below
// e^-40 / (1 - e^-40) relative: for a concave l the integral over [mode, end] is at least
// f(mode) (end - mode) (1 - e^-D) / D and the tail beyond at most f(mode) e^-D (end - mode) / D.
// So ln T is within eps = (20 n + 100) u + 1e-15 or so, and the root within 2 eps / F'(v), F'
// at the root of the order of |ln(1 - cl)| / v (at least that where ln T is concave, as for a
// known efficiency): relative 3 eps for cl >= 1/2, 1e-11 at n = 1e4. Newton's method stops at
// 2^-50 of v. The tests compare an independent 20-digit construction (nested quadrature over
// the priors' densities) on random cases of every form, the known-nuisance limit, n = 0 in
// closed form, and n to 1e4 and b to 1e4.
#include "core/methods/bayes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/methods/limits.hpp"
#include "core/methods/normal.hpp"
#include "core/methods/poisson.hpp"
#include "core/methods/quadrature.hpp"
#include "core/methods/root.hpp"

namespace uplimit {
namespace {

// The part of a sum of positive terms left out: its bound relative to the sum.
constexpr double kNegligible = 0x1p-60;
// The drop of a log-integrand from its mode beyond which its tails are left out (e^-40 relative).
constexpr double kTailDrop = 40.0;
// The quadrature's tolerance on its own (conservative) error estimate, relative.
constexpr double kQuadratureTolerance = 1e-10;
// An efficiency's spread below this of it is none; a background's beyond the other is that.
constexpr double kNegligibleSpread = 0x1p-30;
constexpr double kWidestBackground = 1e150;
// The Poisson weights of a mean up to this are summed from i = 0 (below e^500 each).
constexpr double kSmallMean = 500.0;
// The recurrence of the Gaussian background keeps its values within 2^+-600, its scale apart.
constexpr double kRescale = 0x1p600;
constexpr int kRescaleExponent = 600;

double as_double(std::size_t k) { return static_cast<double>(k); }

// ---- The background's counts ---------------------------------------------------------------

// c[k] = P(N_b = k) and C[k] = P(N_b <= k) for k = 0..n, N_b the count the background alone
// gives (the Poisson count of mean bkg, bkg drawn from its prior), both divided by C[n].
struct BackgroundCounts {
  std::vector<double> c;
  std::vector<double> cumulative;
};

// The counts from positive multiples of c[k] of at most a few units (no sum overflows).
BackgroundCounts normalized(std::vector<double> c) {
  BackgroundCounts out;
  out.cumulative.resize(c.size());
  double sum = 0.0;
  for (std::size_t k = 0; k < c.size(); ++k) {
    sum += c[k];
    out.cumulative[k] = sum;
  }
  for (double& v : c) v /= sum;
  for (double& v : out.cumulative) v /= sum;
  out.c = std::move(c);
  return out;
}

// A log-concave sequence on 0..size-1 divided by its term at `mode`, its largest, from the
// ratios ratio(k) = t[k + 1] / t[k]: every term at most 1, the far ones underflowing to 0.
template <class Ratio>
std::vector<double> from_mode(std::size_t size, std::size_t mode, Ratio ratio) {
  std::vector<double> t(size, 0.0);
  t[mode] = 1.0;
  for (std::size_t k = mode; k + 1 < size; ++k) t[k + 1] = t[k] * ratio(k);
  for (std::size_t k = mode; k > 0; --k) t[k - 1] = t[k] / ratio(k - 1);
  return t;
}

std::size_t mode_index(double mode, std::size_t n) {
  if (!(mode > 0.0)) return 0;
  return mode >= as_double(n) ? n : static_cast<std::size_t>(mode);
}

// A known background: Poisson(b).
BackgroundCounts known_counts(std::size_t n, double b) {
  return normalized(from_mode(n + 1, mode_index(std::floor(b), n),
                              [b](std::size_t k) { return b / as_double(k + 1); }));
}

// A sideband: bkg ~ Gamma(off + 1, rate tau), N_b negative binomial with r = off + 1 and
// success probability tau / (1 + tau); its mode is floor(off / tau).
BackgroundCounts sideband_counts(std::size_t n, double off, double tau) {
  const double q = 1.0 / (1.0 + tau);
  return normalized(from_mode(n + 1, mode_index(std::floor(off / tau), n), [=](std::size_t k) {
    return (off + 1.0 + as_double(k)) / as_double(k + 1) * q;
  }));
}

// A Gaussian background truncated to bkg >= 0: c[j] is proportional to v_j = s^j I_j(z) / j!,
// I_j(z) = int_0^inf y^j e^(-(y - z)^2 / 2) dy, mu = b - s^2, z = mu / s; the recurrence
// v_(j+1) = (mu v_j + s^2 v_(j-1)) / (j + 1) (see the top of this file for both directions).
BackgroundCounts gauss_counts(std::size_t n, double b, double s) {
  const double s2 = s * s;
  const double mu = b - s2;
  const double z = mu / s;
  std::vector<double> v(n + 1, 0.0);
  std::vector<int> scale(n + 1, 0);
  int exponent = 0;
  // Keeps the pair (older, newer) of the recurrence within 2^+-600, noting the scale.
  auto rescale = [&](double& older, double& newer) {
    if (newer > kRescale) {
      older = std::ldexp(older, -kRescaleExponent);
      newer = std::ldexp(newer, -kRescaleExponent);
      exponent += kRescaleExponent;
    } else if (newer > 0.0 && newer < 1.0 / kRescale && older < 1.0 / kRescale) {
      older = std::ldexp(older, kRescaleExponent);
      newer = std::ldexp(newer, kRescaleExponent);
      exponent -= kRescaleExponent;
    }
  };
  const double threshold = -std::min(1.0, 2.0 / std::sqrt(as_double(n) + 1.0));
  if (z >= threshold) {
    // Forward, from v_0 = 1 and v_1 = mu + s phi(z) / Phi(z) (z >= -1: no cancellation worth
    // a bit).
    v[0] = 1.0;
    if (n >= 1) {
      double older = 1.0;
      double newer = mu + s * (normal_density(z) / upper_tail(-z));
      v[1] = newer;
      for (std::size_t j = 1; j < n; ++j) {
        const double next = (mu * newer + s2 * older) / as_double(j + 1);
        older = newer;
        newer = next;
        rescale(older, newer);
        v[j + 1] = newer;
        scale[j + 1] = exponent;
      }
    }
  } else {
    // Backward from v_(N+1) = 0, v_N = 1, N far enough above n that the start's error has
    // died out by n: v_(j-1) = ((j + 1) v_(j+1) + |mu| v_j) / s^2, every term positive.
    const double amu = -mu;
    const double nd = as_double(n) + 1.0;
    const double d1 = std::sqrt(mu * mu + 4.0 * s2 * nd);
    const double gap = 4.0 * s2 * nd / (d1 + amu) + 45.0 * s2 / amu;  // D_N - |mu|
    const double top = std::ceil(gap * (gap + 2.0 * amu) / (4.0 * s2)) + 1.0;
    const auto start = static_cast<std::size_t>(std::max(top, nd + 1.0));
    const double inv_s2 = 1.0 / s2;
    double above = 0.0;  // v_(j+1)
    double at = 1.0;     // v_j
    for (std::size_t j = start; j >= 1; --j) {
      const double below = (as_double(j + 1) * above + amu * at) * inv_s2;
      above = at;
      at = below;
      rescale(above, at);
      if (j - 1 <= n) {
        v[j - 1] = at;
        scale[j - 1] = exponent;
      }
    }
  }
  // Back to one scale, the largest term near 1.
  int top_exponent = std::numeric_limits<int>::min();
  for (std::size_t j = 0; j <= n; ++j)
    if (v[j] > 0.0) top_exponent = std::max(top_exponent, scale[j] + std::ilogb(v[j]));
  for (std::size_t j = 0; j <= n; ++j) v[j] = std::ldexp(v[j], scale[j] - top_exponent);
  return normalized(std::move(v));
}

// ---- Sums over the signal's counts ------------------------------------------------------------

// Over the signal's counts i = 0..n with weights w_i (a Poisson or negative binomial pmf), each
// divided by its weight at i0:  zero = sum w_i C[n - i],  one = sum w_i g(i) c[n - i],
// two = sum w_i (c[n - i] - c[n - i - 1]). up(i) = w_(i+1) / w_i, down(i) = w_(i-1) / w_i, and
// up_bound(i) bounds up(j) for every j >= i (down(i) falls as i falls, so bounds the rest).
// The terms left out on either side add at most kNegligible of `zero` each: beyond a term w
// whose further ratios are at most r < 1 the weights sum to at most w r / (1 - r), and C <= 1.
struct Sums {
  double zero = 0.0;
  double one = 0.0;
  double two = 0.0;
};

template <class Up, class UpBound, class Down, class Factor>
Sums weighted_sums(const BackgroundCounts& bg, std::size_t i0, Up up, UpBound up_bound, Down down,
                   Factor g) {
  const std::size_t n = bg.c.size() - 1;
  Sums s;
  auto add = [&](std::size_t i, double w) {
    const std::size_t k = n - i;
    s.zero += w * bg.cumulative[k];
    s.one += w * g(i) * bg.c[k];
    s.two += w * (bg.c[k] - (k > 0 ? bg.c[k - 1] : 0.0));
  };
  add(i0, 1.0);
  double w = 1.0;
  for (std::size_t i = i0; i < n; ++i) {
    w *= up(i);
    if (w == 0.0) break;
    add(i + 1, w);
    const double r = up_bound(i + 1);
    if (r < 1.0 && w * r <= kNegligible * (1.0 - r) * s.zero) break;
  }
  w = 1.0;
  for (std::size_t i = i0; i > 0; --i) {
    w *= down(i);
    if (w == 0.0) break;
    add(i - 1, w);
    if (i - 1 == 0) break;
    const double r = down(i - 1);
    if (r < 1.0 && w * r <= kNegligible * (1.0 - r) * s.zero) break;
  }
  return s;
}

// ln H(x) and the ratios H'/H, H''/H, with H(x) = P(N_s + N_b <= n) / P(N_b <= n) for
// N_s ~ Poisson(x): the posterior's tail at a signal mean x, for one efficiency.
struct Tail {
  double log_value;
  double slope;      // H'/H
  double curvature;  // H''/H
};

Tail poisson_tail(const BackgroundCounts& bg, double x) {
  const std::size_t n = bg.c.size() - 1;
  // From i = 0 (pmf e^-x) while the weights stay far inside the double range (x^i / i! below
  // e^x); beyond, from the mode, its pmf from its logarithm.
  const std::size_t i0 = x <= kSmallMean ? 0 : mode_index(std::floor(x), n);
  const auto up = [x](std::size_t i) { return x / as_double(i + 1); };
  const auto down = [x](std::size_t i) { return as_double(i) / x; };
  const Sums s = weighted_sums(bg, i0, up, up, down, [](std::size_t) { return 1.0; });
  const double anchor = i0 == 0 ? -x : poisson_log_pmf(static_cast<std::int64_t>(i0), x);
  return {anchor + std::log(s.zero), -s.one / s.zero, s.two / s.zero};
}

// ---- The model ------------------------------------------------------------------------------

class Model {
 public:
  explicit Model(const Counts& c) : n_(static_cast<std::size_t>(c.n)), b_(c.b) {
    // The forms as bayes_upper has settled them: a spread given is above 0.
    background_ = c.background;
    efficiency_ = c.efficiency;
    if (background_ == BackgroundForm::known) b_ = effective_background(c.b);
    if (background_ == BackgroundForm::known) {
      counts_ = known_counts(n_, b_);
    } else if (background_ == BackgroundForm::sideband) {
      counts_ = sideband_counts(n_, static_cast<double>(c.off), c.tau);
    } else {
      counts_ = gauss_counts(n_, c.b, c.b_sd);
    }
    switch (efficiency_) {
      case EfficiencyForm::known: scale_ = c.eff; break;
      case EfficiencyForm::gauss: {
        // e / eff ~ Gamma(a, rate a), a = (eff / eff_sd)^2; weighted by 1 / e: shape a - 1.
        const double cv = c.eff_sd / c.eff;
        cv2_ = cv * cv;
        rate_ = 1.0 / cv2_;
        shape_ = rate_ - 1.0;
        scale_ = c.eff;
        // ln Gamma(shape + i) / (Gamma(shape) i!), compensated (Neumaier) sums of the logarithms
        // of the ratios (shape + j) / (j + 1) = 1 + (shape - 1) / (j + 1).
        log_coefficient_.resize(n_ + 1);
        double sum = 0.0;
        double compensation = 0.0;
        for (std::size_t i = 0; i <= n_; ++i) {
          log_coefficient_[i] = sum + compensation;
          const double term = std::log1p((shape_ - 1.0) / as_double(i + 1));
          const double t = sum + term;
          compensation += std::fabs(sum) >= std::fabs(term) ? (sum - t) + term : (term - t) + sum;
          sum = t;
        }
        break;
      }
      case EfficiencyForm::binomial:
        k_ = static_cast<double>(c.eff_k);
        m_ = static_cast<double>(c.eff_m);
        scale_ = 1.0;
        mode_ = m_ > 1.0 ? (k_ - 1.0) / (m_ - 1.0) : 1.0;
        break;
    }
  }

  // u = v / scale for the variable v the root is found in (eff u for a known or Gaussian
  // efficiency, u for a binomial one).
  double scale() const { return scale_; }

  // ln T(v) and its slope in v; T is the posterior's tail up to a constant factor.
  Evaluation log_tail(double v) {
    switch (efficiency_) {
      case EfficiencyForm::known: {
        const Tail t = poisson_tail(counts_, v);
        return {t.log_value, t.slope};
      }
      case EfficiencyForm::gauss: return gamma_tail(v);
      case EfficiencyForm::binomial: break;
    }
    return binomial_tail(v);
  }

 private:
  // The Gaussian efficiency: T(x) = sum_i NB(i; shape, p) C[n - i], p = rate / (rate + x), the
  // negative binomial being the Poisson count of mean e x over e's weighted prior.
  Evaluation gamma_tail(double x) const {
    const double t = x * cv2_;  // x / rate
    const double log_p = -std::log1p(t);
    const double log_q = std::log(t) + log_p;
    const double q = t / (1.0 + t);
    const double shape = shape_;
    const double mode = shape > 1.0 ? std::floor((shape - 1.0) * t) : 0.0;
    const std::size_t i0 = mode_index(mode, n_);
    const auto up = [=](std::size_t i) { return (shape + as_double(i)) / as_double(i + 1) * q; };
    const auto up_bound = [=](std::size_t i) {
      return shape >= 1.0 ? (shape + as_double(i)) / as_double(i + 1) * q : q;
    };
    const auto down = [=](std::size_t i) {
      return as_double(i) / ((shape + as_double(i) - 1.0) * q);
    };
    const auto factor = [=](std::size_t i) { return shape + as_double(i); };
    const Sums s = weighted_sums(counts_, i0, up, up_bound, down, factor);
    const double anchor =
        log_coefficient_[i0] + shape * log_p + (i0 == 0 ? 0.0 : as_double(i0) * log_q);
    // dT/dx = -(p / rate) sum (shape + i) NB(i; shape, p) c[n - i].
    return {anchor + std::log(s.zero), -(1.0 / (rate_ + x)) * s.one / s.zero};
  }

  // The binomial efficiency: T(u) = int_0^1 e^(k-1) (1 - e)^(m-k) H(e u) de.
  struct LogDensity {
    double value;
    double slope;
    double curvature;
    double tail_slope;  // H'/H at e u
  };

  LogDensity log_density(double e, double u) const {
    const Tail t = poisson_tail(counts_, e * u);
    LogDensity d{t.log_value, u * t.slope, u * u * (t.curvature - t.slope * t.slope), t.slope};
    if (k_ > 1.0) {
      d.value += (k_ - 1.0) * std::log(e);
      d.slope += (k_ - 1.0) / e;
      d.curvature -= (k_ - 1.0) / (e * e);
    }
    if (m_ > k_) {
      const double miss = 1.0 - e;
      d.value += (m_ - k_) * std::log1p(-e);
      d.slope -= (m_ - k_) / miss;
      d.curvature -= (m_ - k_) / (miss * miss);
    }
    return d;
  }

  // The mode of the log-density in [0, 1] (concave: the root of its slope, or an end).
  double density_mode(double u) {
    auto minus_slope = [&](double e) {
      const LogDensity d = log_density(e, u);
      return Evaluation{-d.slope, -d.curvature};
    };
    double at_zero = -HUGE_VAL;
    if (k_ == 1.0) {
      at_zero = minus_slope(0.0).value;
      if (at_zero >= 0.0) return 0.0;
    }
    double at_one = HUGE_VAL;
    if (m_ == k_) {
      at_one = minus_slope(1.0).value;
      if (at_one <= 0.0) return 1.0;
    }
    const double start = mode_ > 0.0 && mode_ < 1.0 ? mode_ : 0.5;
    auto bisect = [](const Bracket& b, double) { return 0.5 * (b.lo + b.hi); };
    mode_ = newton_in_bracket(minus_slope, start, Bracket{0.0, at_zero, 1.0, at_one}, bisect, 100);
    return mode_;
  }

  Evaluation binomial_tail(double u) {
    const double mode = density_mode(u);
    const LogDensity top = log_density(mode, u);
    // The scale of the density at its mode: 1 / sqrt(-l'') there, or 1 / |l'| at an end where
    // the slope does not vanish.
    const double width =
        1.0 / std::max(std::sqrt(std::max(-top.curvature, 0.0)), std::fabs(top.slope));
    // Each end: where the log-density has dropped by kTailDrop (doubling from 9 widths), or 0, 1.
    auto end = [&](double direction, double limit) {
      double step = 9.0 * width;
      if (!(step > 0.0 && step < 1.0)) step = 0.5;
      for (;;) {
        const double e = mode + direction * step;
        if (direction * (e - limit) >= 0.0) return limit;
        if (log_density(e, u).value <= top.value - kTailDrop) return e;
        step *= 2.0;
      }
    };
    const double lo = mode > 0.0 ? end(-1.0, 0.0) : 0.0;
    const double hi = mode < 1.0 ? end(1.0, 1.0) : 1.0;
    auto integrand = [&](double e) {
      const LogDensity d = log_density(e, u);
      const double f = std::exp(d.value - top.value);
      return std::array<double, 2>{f, f * e * d.tail_slope};
    };
    // First panels of three widths each from the mode to the ends (about 1e-16 for a Gaussian
    // of that width, so that the halving has little left to do), at most 24 of them.
    std::array<double, 26> points{};
    std::size_t count = 0;
    const double step = std::max(3.0 * width, (hi - lo) / 24.0);
    for (double e = mode; e > lo && count < 12; e -= step) points[count++] = e;
    points[count++] = lo;
    std::reverse(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count));
    for (double e = mode + step; e < hi && count < 25; e += step) points[count++] = e;
    points[count++] = hi;
    const Integral<2> r = integrate<2>(integrand, std::span<const double>(points.data(), count),
                                       kQuadratureTolerance);
    return {top.value + std::log(r.value[0]), u == 0.0 ? 0.0 : r.value[1] / r.value[0]};
  }

  std::size_t n_;
  BackgroundForm background_;
  EfficiencyForm efficiency_;
  double b_;
  BackgroundCounts counts_;
  double scale_ = 1.0;
  double cv2_ = 0.0;
  double rate_ = 0.0;
  double shape_ = 0.0;
  std::vector<double> log_coefficient_;
  double k_ = 0.0;
  double m_ = 0.0;
  double mode_ = 0.5;
};

}  // namespace

double bayes_upper(double cl, const Counts& counts) {
  // The forms as computed: a spread of 0 is the known form, and so is an efficiency's below
  // 2^-30 of it (the negative binomial's variance exceeds the Poisson's by x (eff_sd / eff)^2,
  // below 1e-13 of it for n to 1e5); a background's spread beyond 1e150 is 1e150 (the prior is
  // flat to 1e150 either way, where the likelihood of n <= 1e5 counts vanishes long before).
  Counts c = counts;
  if (c.background == BackgroundForm::gauss && c.b_sd == 0.0) c.background = BackgroundForm::known;
  c.b_sd = std::min(c.b_sd, kWidestBackground);
  if (c.efficiency == EfficiencyForm::gauss && !(c.eff_sd > kNegligibleSpread * c.eff)) {
    c.efficiency = EfficiencyForm::known;
    c.eff_sd = 0.0;
  }
  if (c.background == BackgroundForm::known && c.efficiency == EfficiencyForm::known)
    return poisson_bayes(cl, c.n, c.b) / c.eff;
  Model model(c);
  const double target = std::log1p(-cl) + model.log_tail(0.0).value;
  // F(v) = ln T(0) + ln(1 - cl) - ln T(v) increases from ln(1 - cl) < 0 at v = 0.
  auto f = [&](double v) {
    const Evaluation e = model.log_tail(v);
    return Evaluation{target - e.value, -e.slope};
  };
  // The first bracket: the known-nuisance limit at the nuisances' central values, doubled.
  double b0 = counts.b;
  if (counts.background == BackgroundForm::sideband)
    b0 = static_cast<double>(counts.off) / counts.tau;
  double e0 = counts.eff;
  if (counts.efficiency == EfficiencyForm::binomial)
    e0 = static_cast<double>(counts.eff_k) / static_cast<double>(counts.eff_m);
  const double width =
      poisson_bayes(cl, counts.n, std::min(b0, kCountBackgroundMax)) * model.scale() / e0;
  return root_above(f, 0.0, std::log1p(-cl), width) / model.scale();
}

}  // namespace uplimit
