// A counting experiment as physicists publish it: n counts of Poisson mean eff * s + bkg, the
// limit on s, with the background and the efficiency each in one of three forms:
//   background  known b;  a Gaussian measurement b +- b_sd;  a sideband count off in a region
//               tau times the signal region (off ~ Poisson(tau bkg));
//   efficiency  known eff;  a Gaussian measurement eff +- eff_sd;  eff_k successes of eff_m
//               trials (eff_k ~ Binomial(eff_m, eff)).
// The numbers of a form not chosen stay at 0 (eff at 0 or 1 for the binomial form: both a
// zeroed record and one left at eff's usual default are accepted), so that a record that says
// one form and carries another's numbers is refused rather than half read.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/common/rules.hpp"

namespace uplimit {

enum class BackgroundForm : int { known = 0, gauss = 1, sideband = 2 };
enum class EfficiencyForm : int { known = 0, gauss = 1, binomial = 2 };

struct Counts {
  std::int64_t n = 0;
  BackgroundForm background = BackgroundForm::known;
  double b = 0.0;
  double b_sd = 0.0;
  std::int64_t off = 0;
  double tau = 0.0;
  EfficiencyForm efficiency = EfficiencyForm::known;
  double eff = 1.0;
  double eff_sd = 0.0;
  std::int64_t eff_k = 0;
  std::int64_t eff_m = 0;
};

// The first rule (cl, counts) breaks, in the order: finite, the level, the count, the
// background's form, its numbers, the efficiency's form, its numbers.
[[nodiscard]] inline Rule counts_rule(double cl, const Counts& c) {
  if (!std::isfinite(cl) || !std::isfinite(c.b) || !std::isfinite(c.b_sd) ||
      !std::isfinite(c.tau) || !std::isfinite(c.eff) || !std::isfinite(c.eff_sd))
    return Rule::finite;
  if (!(cl > 0.0 && cl < 1.0)) return Rule::level;
  if (c.n < 0) return Rule::count;
  const bool no_sideband = c.off == 0 && c.tau == 0.0;
  switch (c.background) {
    case BackgroundForm::known:
      if (c.b_sd != 0.0 || !no_sideband) return Rule::background_form;
      break;
    case BackgroundForm::gauss:
      if (!no_sideband) return Rule::background_form;
      break;
    case BackgroundForm::sideband:
      if (c.b != 0.0 || c.b_sd != 0.0) return Rule::background_form;
      break;
    default: return Rule::background_form;
  }
  if (c.background == BackgroundForm::sideband) {
    if (c.off < 0) return Rule::sideband_count;
    if (!(c.tau > 0.0)) return Rule::tau;
  } else {
    if (!(c.b >= 0.0)) return Rule::background;
    if (!(c.b_sd >= 0.0)) return Rule::background_sd;
  }
  const bool no_trials = c.eff_k == 0 && c.eff_m == 0;
  switch (c.efficiency) {
    case EfficiencyForm::known:
      if (c.eff_sd != 0.0 || !no_trials) return Rule::efficiency_form;
      break;
    case EfficiencyForm::gauss:
      if (!no_trials) return Rule::efficiency_form;
      break;
    case EfficiencyForm::binomial:
      if ((c.eff != 0.0 && c.eff != 1.0) || c.eff_sd != 0.0) return Rule::efficiency_form;
      break;
    default: return Rule::efficiency_form;
  }
  if (c.efficiency == EfficiencyForm::binomial) {
    if (c.eff_k < 0 || c.eff_m < 1 || c.eff_k > c.eff_m) return Rule::trials;
  } else {
    if (!(c.eff > 0.0)) return Rule::efficiency;
    if (!(c.eff_sd >= 0.0)) return Rule::efficiency_sd;
  }
  return Rule::none;
}

}  // namespace uplimit
