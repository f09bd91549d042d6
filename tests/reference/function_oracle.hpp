// An independent evaluation of the gamma and error functions the double-precision limits are
// built on, for the tests alone: the incomplete gamma ratios, erfc and their inverses, in long
// double, from a separately maintained numerical library. Where that library is not installed
// (UPLIMIT_HAVE_FUNCTION_ORACLE undefined) the tests that need it skip.
#pragma once

#ifdef UPLIMIT_HAVE_FUNCTION_ORACLE
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <cmath>

namespace uplimit::oracle {

using Long = long double;

// Overflow inside an intermediate (the inverses' first guesses at large orders) is no answer:
// it continues with infinity instead of throwing, and the final results are compared.
using Policy = boost::math::policies::policy<
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>>;

// Q(a, x), P(a, x) and the x with Q(a, x) = q.
inline Long gamma_q(Long a, Long x) { return boost::math::gamma_q(a, x, Policy()); }
inline Long gamma_p(Long a, Long x) { return boost::math::gamma_p(a, x, Policy()); }
// x^(a-1) e^-x / Gamma(a): pmf(n, x) for a = n + 1.
inline Long gamma_p_derivative(Long a, Long x) {
  return boost::math::gamma_p_derivative(a, x, Policy());
}
inline Long gamma_q_inv(Long a, Long q) { return boost::math::gamma_q_inv(a, q, Policy()); }
inline Long gamma_p_inv(Long a, Long p) { return boost::math::gamma_p_inv(a, p, Policy()); }

// The standard normal upper tail and its inverse.
inline Long upper_tail(Long t) { return 0.5L * boost::math::erfc(t / std::sqrt(2.0L), Policy()); }
inline Long upper_tail_inverse(Long p) {
  return std::sqrt(2.0L) * boost::math::erfc_inv(2.0L * p, Policy());
}

}  // namespace uplimit::oracle
#endif
