// Where the Gaussian methods answer: the arguments each refuses, and why, in one place for
// every front end. Every method needs a level strictly between 0 and 1 and a positive sigma;
// the unified construction needs cl >= 1/2, as below it the likelihood-ratio ordering ties
// every x <= 0 at mu = 0 and the acceptance regions are not defined.
#pragma once

#include <cmath>

#include "core/common/rules.hpp"

namespace uplimit {

// The first rule that (cl, x0, sigma) breaks, in this order: finite, the unified level, the
// level, sigma (Rule::none where it breaks none). `unified` for the unified methods. The
// expected limits, which have no x0, pass 0.
[[nodiscard]] inline Rule gauss_rule(bool unified, double cl, double x0, double sigma) {
  if (!std::isfinite(cl) || !std::isfinite(x0) || !std::isfinite(sigma)) return Rule::finite;
  if (unified && cl > 0.0 && cl < 0.5) return Rule::gauss_unified_level;
  if (!(cl > 0.0 && cl < 1.0)) return Rule::level;
  if (!(sigma > 0.0)) return Rule::sigma;
  return Rule::none;
}

}  // namespace uplimit
