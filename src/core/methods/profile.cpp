// The profile-likelihood interval on s for n counts of mean mu = eps s + beta, the background
// beta and the efficiency eps each known, Gaussian or counted (counts.hpp; W. A. Rolke,
// A. M. Lopez, J. Conrad, Nucl. Instrum. Methods A 551 (2005) 493 for the construction).
//
// Derivation. Every likelihood here is a product of Poisson, Gaussian and binomial factors, so
// -ln L less its saturated value is a sum of non-negative deviances (stirling.hpp):
//   D(s, beta, eps) = d(n, mu) + D_b(beta) + D_e(eps),      d(j, x) = x - j - j ln(x / j),
//   D_b = (beta - b)^2 / (2 b_sd^2)  or  d(off, tau beta)   (0 for a known b),
//   D_e = (eps - e0)^2 / (2 eff_sd^2)  or  d(k, m eps) + d(m - k, m (1 - eps))   (0 if known),
// with beta >= 0, eps >= 0 (eps <= 1 for the binomial form). lambda(s) = 2 [D(s) - D_best],
// D(s) the minimum over the nuisances at s. Summing deviances rather than subtracting two
// log-likelihoods keeps lambda's digits wherever the counts are large.
//  - The nuisances at s. For fixed s, D is convex in (beta, eps) (the mean is linear in them).
//    Given the signal mean c = eps s, beta has a closed form: a Gaussian beta = b + d solves
//    d^2 + (b + c + b_sd^2) d + b_sd^2 (b + c - n) = 0, clipped at beta = 0; a sideband's beta
//    solves (1 + tau) beta^2 + ((1 + tau) c - n - off) beta - off c = 0, whose roots have
//    opposite signs. Each root is taken in the form free of cancellation, the Gaussian one in
//    units of b_sd so that neither a tiny nor a huge b_sd overflows. An
//    uncertain eps is then the root of g(eps) = s (1 - n / mu) - dln L_e / deps, which
//    increases (the minimum over beta of a convex function is convex in eps; g is its
//    derivative by the envelope theorem), bracketed in [0, (e0 + sqrt(e0^2 + 4 n sd^2)) / 2]
//    for a Gaussian (beyond it g > s) and [0, 1] for a binomial, an end where g keeps its sign
//    being the answer, found by Newton's method in the bracket (root.hpp) from the measured
//    eps. The slope comes with it: dD/ds = eps (1 - n / mu).
//  - The best fit. Over every s, s = (n - beta0) / eps0 puts mu at n and each nuisance at its
//    own measurement (beta0 = b or off / tau, eps0 = eff or k / m): D = 0, the saturated value,
//    so D_best = 0 for bounded = false (a limit where eps0 = 0: s without end). With s >= 0 that
//    s is the best fit if it is not negative; otherwise D decreases on s < s_best and increases
//    beyond it, and the best fit is s = 0, D_best = D(0).
//  - The upper end. As s grows eps s can stay finite only as eps -> 0, so lambda tends to
//    lambda_inf = 2 [D_e(0) + (n >= beta0 ? 0 : D(0)) - D_best]: infinite for a known eff and a
//    binomial one with k >= 1, (e0 / eff_sd)^2 - 2 D_best for a Gaussian one, and -2 D_best for
//    k = 0 (whose eps = 0 makes s free). Where lambda_inf <= q the upper end is +inf, decided
//    before any search; otherwise it is the root of lambda - q above the best fit, bracketed by
//    doubling from a first width of about the Gaussian interval's.
//  - The lower end is 0 where lambda(0) <= q, else the root of q - lambda below the best fit;
//    with bounded = false and the best fit below 0, lambda(0) > q leaves the set empty.
// The quantile is q = z^2, z = Q^-1((1 - cl) / 2) (normal.hpp), 1 - cl exact for cl >= 1/2.
//
// Error budget (u = 2^-53). Each deviance is within 10 u relative of itself (stirling.hpp) for
// its computed arguments; the closed forms for beta are within a few u relative (no
// cancellation: the root of each quadratic is formed from the side where its two terms add),
// which moves d(n, mu) by about |mu - n| u and D_b by its own slope times beta u. The efficiency
// is a root to 2^-50 of itself, and D at the profiled nuisances is stationary in them, so that
// error enters D only quadratically. So D(s) is within about 20 u (D + n + mu) absolutely, and
// lambda - q within twice that plus D_best's error. An end s moves by that divided by
// |dlambda/ds| = 2 eps |1 - n / mu|, at the ends at least of order sqrt(q) / (s + n + b): so an
// end is within about 1e-13 (1 + s + n + b) of the exact construction for the computed inputs,
// with n, off and eff_m to 1e4, well inside the library's 1e-9 absolute or 1e-10 relative. The
// tests compare an independent 40-digit construction (nested one-dimensional maximisations, no
// closed form) on seeded random cases and the published values.
#include "core/methods/profile.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/methods/normal.hpp"
#include "core/methods/root.hpp"
#include "core/methods/stirling.hpp"

namespace uplimit {
namespace {

using detail::count_deviance;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The nuisances at one s, with D there and its slope in s.
struct Point {
  double deviance;
  double slope;  // dD/ds
};

// The background at signal mean c: beta, the mean mu = c + beta, and dmu/dc.
struct BackgroundFit {
  double beta;
  double mu;
  double dmu_dc;
  double deviance;  // D_b(beta)
};

class Model {
 public:
  explicit Model(const Counts& c)
      : n_(static_cast<double>(c.n)),
        background_(c.background),
        b_(c.b),
        sd_b_(c.b_sd),
        off_(static_cast<double>(c.off)),
        tau_(c.tau),
        efficiency_(c.efficiency),
        e0_(c.eff),
        sd_e_(c.eff_sd),
        k_(static_cast<double>(c.eff_k)),
        m_(static_cast<double>(c.eff_m)) {
    // A standard deviation of 0 is the known form.
    if (background_ == BackgroundForm::gauss && sd_b_ == 0.0) background_ = BackgroundForm::known;
    if (efficiency_ == EfficiencyForm::gauss && sd_e_ == 0.0) efficiency_ = EfficiencyForm::known;
    beta0_ = background_ == BackgroundForm::sideband ? off_ / tau_ : b_;
    eps0_ = efficiency_ == EfficiencyForm::binomial ? k_ / m_ : e0_;
  }

  double n() const { return n_; }
  double beta0() const { return beta0_; }
  double eps0() const { return eps0_; }

  // D at the efficiency's best value for s: the minimum over the nuisances.
  Point at(double s) const {
    const double eps = efficiency_ == EfficiencyForm::known || s == 0.0 ? eps0_ : efficiency_at(s);
    const BackgroundFit f = background_at(eps * s);
    const double deviance = count_deviance(n_, f.mu) + f.deviance + efficiency_deviance(eps);
    return {deviance, eps * (1.0 - n_ / f.mu)};
  }

  // D_e(0): what keeping eps s finite as s grows costs.
  double efficiency_cost_at_zero() const {
    return efficiency_ == EfficiencyForm::known ? HUGE_VAL : efficiency_deviance(0.0);
  }

 private:
  BackgroundFit background_at(double c) const {
    // A signal mean beyond the doubles (an efficiency's search at its far end) leaves the
    // background nothing to add.
    if (!(c < HUGE_VAL)) return {0.0, c, 1.0, background_zero_deviance()};
    switch (background_) {
      case BackgroundForm::gauss: {
        // beta = b + d, d the root near 0 of d^2 + P d + b_sd^2 (b + c - n) = 0 (P = b + c +
        // b_sd^2), formed as 2 b_sd^2 (n - b - c) / (P + R), R^2 = P^2 - 4 b_sd^2 (b + c - n) =
        // T^2 + 4 n b_sd^2 (T = b + c - b_sd^2): d keeps its digits however small b_sd is
        // (beta - b formed by a subtraction would not), and in units of b_sd nothing
        // overflows: t = T / b_sd, root = R / b_sd, p = P / b_sd.
        const double t = (b_ + c) / sd_b_ - sd_b_;
        // A b_sd so small that (b + c) / b_sd overflows is a known b to the last bit.
        if (t == HUGE_VAL) return {b_, c + b_, 1.0, 0.0};
        const double root = std::hypot(t, 2.0 * std::sqrt(n_));
        const double p = (b_ + c) / sd_b_ + sd_b_;
        const double scaled = 2.0 * ((n_ - (b_ + c)) / (p + root));  // d / b_sd
        const double beta = b_ + sd_b_ * scaled;
        if (!(beta > 0.0)) return {0.0, c, 1.0, background_zero_deviance()};
        const double mu = c + beta;
        return {beta, mu, mu / root / sd_b_, 0.5 * scaled * scaled};
      }
      case BackgroundForm::sideband: {
        // The quadratic divided by 1 + tau, so that (1 + tau) c never overflows: beta^2 +
        // (c - (n + off) / a) beta - (off / a) c = 0, a = 1 + tau.
        const double a = 1.0 + tau_;
        const double linear = (n_ + off_) / a - c;
        const double root = std::hypot(linear, 2.0 * std::sqrt(off_ / a) * std::sqrt(c));
        double beta = 0.0;
        if (linear >= 0.0) {
          beta = 0.5 * (linear + root);
        } else if (root - linear > 0.0) {
          beta = 2.0 * (off_ / a) * (c / (root - linear));
        }
        const double mu = c + beta;
        if (beta == 0.0) return {0.0, mu, 1.0, background_zero_deviance()};
        // From n / mu + off / beta = 1 + tau: dbeta/dc = -(n/mu^2) / (n/mu^2 + off/beta^2).
        const double wn = n_ / (mu * mu);
        const double wo = off_ / (beta * beta);
        return {beta, mu, wo / (wn + wo), count_deviance(off_, tau_ * beta)};
      }
      case BackgroundForm::known: break;
    }
    return {b_, c + b_, 1.0, 0.0};
  }

  // D_b at beta = 0.
  double background_zero_deviance() const {
    if (background_ == BackgroundForm::gauss) {
      const double d = b_ / sd_b_;
      return 0.5 * d * d;
    }
    return background_ == BackgroundForm::sideband ? count_deviance(off_, 0.0) : 0.0;
  }

  double efficiency_deviance(double eps) const {
    if (efficiency_ == EfficiencyForm::gauss) {
      const double d = (eps - e0_) / sd_e_;
      return 0.5 * d * d;
    }
    if (efficiency_ == EfficiencyForm::binomial)
      return count_deviance(k_, m_ * eps) + count_deviance(m_ - k_, m_ * (1.0 - eps));
    return 0.0;
  }

  // g(eps) = dD/deps at the profiled background, and its slope: g increases.
  Evaluation efficiency_slope(double s, double eps) const {
    const BackgroundFit f = background_at(eps * s);
    const double ratio = n_ / f.mu;
    double value = s * (1.0 - ratio);
    double slope = s * s * ratio / f.mu * f.dmu_dc;
    if (efficiency_ == EfficiencyForm::gauss) {
      value += (eps - e0_) / sd_e_ / sd_e_;
      slope += 1.0 / sd_e_ / sd_e_;
    } else {
      const double rest = m_ - k_;
      const double miss = 1.0 - eps;
      value += rest / miss - k_ / eps;
      slope += k_ / (eps * eps) + rest / (miss * miss);
    }
    return {value, slope};
  }

  // The efficiency that minimises D at s > 0.
  double efficiency_at(double s) const {
    auto g = [&](double eps) { return efficiency_slope(s, eps); };
    double hi = 1.0;
    if (efficiency_ == EfficiencyForm::gauss)
      hi = std::fmin(0.5 * (e0_ + std::hypot(e0_, 2.0 * std::sqrt(n_) * sd_e_)), DBL_MAX);
    // Ends where g keeps its sign are the answer (an end where the binomial's g is infinite
    // cannot be).
    const double g_lo =
        efficiency_ == EfficiencyForm::binomial && k_ > 0.0 ? -HUGE_VAL : g(0.0).value;
    if (g_lo >= 0.0) return 0.0;
    const double g_hi = efficiency_ == EfficiencyForm::binomial && m_ > k_ ? HUGE_VAL : g(hi).value;
    if (g_hi <= 0.0) return hi;
    auto bisect = [](const Bracket& b, double) { return 0.5 * (b.lo + b.hi); };
    const double start = eps0_ > 0.0 && eps0_ < hi ? eps0_ : 0.5 * hi;
    return newton_in_bracket(g, start, Bracket{0.0, g_lo, hi, g_hi}, bisect, 200);
  }

  double n_;
  BackgroundForm background_;
  double b_;
  double sd_b_;
  double off_;
  double tau_;
  EfficiencyForm efficiency_;
  double e0_;
  double sd_e_;
  double k_;
  double m_;
  double beta0_ = 0.0;
  double eps0_ = 0.0;
};

}  // namespace

namespace {

Interval interval_of(double cl, const Counts& counts, bool bounded);

}  // namespace

// A NaN end other than the empty set's would be a failure of the arithmetic far out in the
// doubles' range: it is made an overflow (+inf ends), which the library refuses, and never
// passed on as the empty set.
Interval profile_interval(double cl, const Counts& counts, bool bounded) {
  const Interval i = interval_of(cl, counts, bounded);
  const bool empty = std::isnan(i.lower) && std::isnan(i.upper);
  if (empty && !bounded) return i;
  if (std::isnan(i.lower) || std::isnan(i.upper)) return {HUGE_VAL, HUGE_VAL};
  return i;
}

namespace {

Interval interval_of(double cl, const Counts& counts, bool bounded) {
  const Model model(counts);
  const double z = upper_tail_inverse(0.5 * (1.0 - cl));
  const double q = z * z;
  const double n = model.n();
  const double eps0 = model.eps0();
  const double beta0 = model.beta0();

  // The best fit over every s: D = 0 at s = (n - beta0) / eps0 (without end where eps0 = 0).
  double s_best = 0.0;
  if (eps0 > 0.0) {
    s_best = (n - beta0) / eps0;
  } else {
    s_best = n > beta0 ? HUGE_VAL : (n == beta0 ? 0.0 : -HUGE_VAL);
  }
  const Point at_zero = model.at(0.0);
  double d_best = 0.0;
  if (bounded && s_best < 0.0) {
    s_best = 0.0;
    d_best = at_zero.deviance;
  }
  auto lambda = [&](double s) {
    const Point p = model.at(s);
    return Evaluation{2.0 * (p.deviance - d_best), 2.0 * p.slope};
  };
  // The first width: about that of the Gaussian interval, sqrt(q (n + 1)) / eps0.
  const double scale = eps0 > 0.0 ? eps0 : 1.0;
  const double width = (std::sqrt(q * (n + 1.0)) + q) / scale;

  const double lambda_zero = 2.0 * (at_zero.deviance - d_best);
  double lower = 0.0;
  if (lambda_zero > q) {
    if (s_best <= 0.0) return {kNaN, kNaN};  // the best fit below 0 and s = 0 excluded
    auto rising = [&](double s) {
      const Evaluation e = lambda(s);
      return Evaluation{q - e.value, -e.slope};
    };
    if (std::isfinite(s_best)) {
      lower = increasing_root(rising, 0.0, q - lambda_zero, s_best, q);
    } else {
      lower = root_above(rising, 0.0, q - lambda_zero, width);
    }
  }

  const double cost_far = model.efficiency_cost_at_zero() + (n >= beta0 ? 0.0 : at_zero.deviance);
  const double lambda_far = 2.0 * (cost_far - d_best);
  if (!(lambda_far > q)) return {lower, HUGE_VAL};
  const double start = std::fmax(s_best, 0.0);
  auto rising = [&](double s) {
    const Evaluation e = lambda(s);
    return Evaluation{e.value - q, e.slope};
  };
  return {lower, root_above(rising, start, 2.0 * (model.at(start).deviance - d_best) - q, width)};
}

}  // namespace
}  // namespace uplimit
