// The Bayesian upper limit on s for a count over an uncertain background and efficiency
// (counts.hpp): a flat prior on s >= 0, the nuisances integrated over their priors. The
// derivation and the error budget are at the top of bayes.cpp.
#pragma once

#include <cstdint>

#include "core/methods/count_domain.hpp"
#include "core/methods/counts.hpp"

namespace uplimit {

// The largest count taken with an uncertain nuisance: the sums run over the counts 0..n.
inline constexpr std::int64_t kBayesCountMax = 100000;

// The first rule (cl, counts) breaks for the Bayesian limit: those of every record of counts,
// then an improper posterior (a Gaussian efficiency's eff_sd of eff or more, no success among a
// binomial efficiency's trials), then the ranges: a known or Gaussian b of at most 1e6 as for
// the known background's limit (any b at n = 0), n of at most 1e5 with an uncertain nuisance.
[[nodiscard]] inline Rule bayes_rule(double cl, const Counts& c) {
  if (const Rule broken = counts_rule(cl, c); broken != Rule::none) return broken;
  if ((c.efficiency == EfficiencyForm::gauss && c.eff_sd >= c.eff) ||
      (c.efficiency == EfficiencyForm::binomial && c.eff_k == 0))
    return Rule::improper_posterior;
  if (c.background != BackgroundForm::sideband && c.b > kCountBackgroundMax && c.n != 0)
    return Rule::background_range;
  const bool uncertain = c.background == BackgroundForm::sideband ||
                         (c.background == BackgroundForm::gauss && c.b_sd > 0.0) ||
                         c.efficiency == EfficiencyForm::binomial ||
                         (c.efficiency == EfficiencyForm::gauss && c.eff_sd > 0.0);
  if (uncertain && c.n > kBayesCountMax) return Rule::bayes_count_range;
  return Rule::none;
}

// The u with P(s <= u | n) = cl, for valid arguments (bayes_rule). With both nuisances known it
// is poisson_bayes(cl, n, b) / eff.
[[nodiscard]] double bayes_upper(double cl, const Counts& counts);

}  // namespace uplimit
