// The binomial on/off significance Z_Bi against the published table (Cousins, Linnemann and
// Tucker, Table 1, to its two decimals) and a construction independent of this code: p by
// quadrature of the beta density in 90 digits (mpmath, after t = x e^-v on the smaller tail's
// side), Z the root of ln(erfc(z / sqrt 2) / 2) = ln p (on_off_oracle.py, which also sweeps
// seeded random counts); and its conventions.
#include "core/methods/z_bi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/methods/beta.hpp"

namespace uplimit {
namespace {

struct Case {
  double n_on;
  double n_off;
  double tau;
  double z;      // the construction's Z
  double log_p;  // ln p, p = I_x(n_on, n_off + 1)
  double log_q;  // ln(1 - p)
};

// The table's six rows; counts that need not be whole, down to 1e-8; the expansion's region at
// the centre of large counts and the continued fraction's beside it.
const Case kCases[] = {
    {4, 5, 5.0, 1.6643476037266853177, -3.0361066138260832225, -0.049212820300750296692},
    {6, 18.78, 14.44, 2.6300471175805669997, -5.4564572538391436722, -0.0042777884419852163712},
    {50, 55, 2.0, 2.9332364401753662275, -6.3906047234914678816, -0.0016786497717296075931},
    {200, 10, 0.1, 2.2008845446704402894, -4.2778757102269363883, -0.013969215923200770127},
    {498426, 493434, 1.0, 5.0114483838225602308, -15.12443887486422573, -2.7010940945887407768e-7},
    {2119449, 23650096, 11.21, 6.4044925386918059171, -23.307747559236374854,
     -7.5435165839341747065e-11},
    {1e-3, 2, 0.5, -4.1503805846919323841, -0.000016596282946987353767, -11.006340104661527142},
    {0.5, 3.5, 1e3, 1.4501958176851137521, -2.610443199447737634, -0.076343349303045397356},
    {1e-8, 4, 1e10, -5.0601848084078877577, -2.0942517604225179457e-7, -15.378899421021402752},
    {30, 0, 0.25, 3.0262737828822774475, -6.694306539426292673, -0.0012387069200227276246},
    {100020000, 99999999, 1.0, 1.4141428611218884662, -2.5426207618156007373,
     -0.081926125568846820427},
    {1000003000000, 1e12, 1.0, 2.1213180454652332658, -4.0776335683190764262,
     -0.017092776122853441776},
    {100100000, 1e8, 1.0, 7.0692301587234379446, -27.880793816588601604, -7.789778240955419952e-13},
    {3e10, 2.99e11, 10.0, 551.06681189472717362, -151844.54638379299624, -0.0},
};

TEST(ZBi, AgainstThePublishedTableAndArbitraryPrecision) {
  for (const Case& c : kCases) {
    const double z = z_bi(c.n_on, c.n_off, c.tau);
    EXPECT_NEAR(z, c.z, std::max(1e-10 * std::fabs(c.z), 1e-12))
        << c.n_on << " " << c.n_off << " " << c.tau;
    // The smaller tail's logarithm, its relative error: within 1e-10 besides 10 units of E.
    const detail::BetaTails t = detail::beta_tails(c.n_on, c.n_off + 1.0, c.tau);
    const bool p_smaller = c.log_p < c.log_q;
    const double log_small = p_smaller ? t.log_p : t.log_q;
    const double want = p_smaller ? c.log_p : c.log_q;
    EXPECT_NEAR(log_small, want, 1e-10 + 2e-15 * std::fabs(want))
        << c.n_on << " " << c.n_off << " " << c.tau;
  }
  // The table's Z_Bi column, as printed.
  const double printed[][4] = {{4, 5, 5.0, 1.66},           {6, 18.78, 14.44, 2.63},
                               {50, 55, 2.0, 2.93},         {200, 10, 0.1, 2.20},
                               {498426, 493434, 1.0, 5.01}, {2119449, 23650096, 11.21, 6.40}};
  for (const auto& p : printed)
    EXPECT_NEAR(z_bi(p[0], p[1], p[2]), p[3], 0.005) << p[0] << " " << p[1];
}

// No count is the least significant outcome: p = 1 and Z = -inf, an answer. Counts and tau at
// the ends of the double range give finite Z of the right sign, increasing with n_on.
TEST(ZBi, NoCountGivesMinusInfinityAndEveryOtherCaseANumber) {
  EXPECT_EQ(z_bi(0, 7, 2.0), -HUGE_VAL);
  EXPECT_EQ(z_bi(0, 0, 1e-300), -HUGE_VAL);
  const double values[] = {5e-324, 1e-300, 1e-3, 1, 7, 1e10, 1e300, 1.7e308};
  for (const double n_on : values) {
    for (const double n_off : {0.0, 1e-3, 7.0, 1e10, 1.7e308}) {
      for (const double tau : values) {
        const double z = z_bi(n_on, n_off, tau);
        EXPECT_TRUE(std::isfinite(z)) << n_on << " " << n_off << " " << tau << ": " << z;
        // The sign of the excess over n_off / tau (the binomial's mean is (n_off + 1) / tau
        // for the total: a clear excess or deficit by that measure decides it).
        if (n_on > 10 * (n_off + 1) / tau + 10) {
          EXPECT_GT(z, 0) << n_on << " " << n_off << " " << tau;
        }
        if (10 * n_on + 10 < (n_off + 1) / tau) {
          EXPECT_LT(z, 0) << n_on << " " << n_off << " " << tau;
        }
      }
    }
  }
  double last = -HUGE_VAL;
  for (double n_on = 1; n_on < 3e8; n_on *= 1.7) {
    const double z = z_bi(n_on, 1e8, 1.0);
    EXPECT_GT(z, last) << n_on;
    last = z;
  }
}

// The expansion at the centre of large counts and the continued fraction beside it meet without
// a step: across their boundaries in the deviate (|z| = max(1, 1e-8 min(a, b))) and in the
// counts (min(a, b) = 1e8), Z moves smoothly.
TEST(ZBi, TheMethodsMeetWithoutAStep) {
  for (const double n_off : {99999999.0, 1e8, 4e9}) {
    const double sd = std::sqrt(2 * (n_off + 1));
    for (const double d : {-1.5, -1.0, -0.5, 0.5, 1.0, 1.5}) {
      const double n_on = n_off + 1 + d * sd / 2;
      const double h = 1e-3 * sd;
      const double left = z_bi(n_on - h, n_off, 1.0);
      const double mid = z_bi(n_on, n_off, 1.0);
      const double right = z_bi(n_on + h, n_off, 1.0);
      // Second differences of a smooth function at this step: far below 1e-9.
      EXPECT_NEAR(left + right, 2 * mid, 1e-9) << n_on << " " << n_off;
    }
  }
}

TEST(ZBi, TheRulesAreTheOnOffProblems) {
  EXPECT_EQ(on_off_rule(4, 5, 5), Rule::none);
  EXPECT_EQ(on_off_rule(-1, 5, 5), Rule::on_count);
  EXPECT_EQ(on_off_rule(4, 5, 0), Rule::tau);
  EXPECT_EQ(on_off_rule(4, std::numeric_limits<double>::infinity(), 5), Rule::finite);
}

}  // namespace
}  // namespace uplimit
