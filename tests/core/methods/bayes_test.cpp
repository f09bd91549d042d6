// The Bayesian upper limit with uncertain nuisances against an independent 20-digit
// construction (profile_oracle.py: nested quadrature over the priors' densities; its table
// bayes_cases.tsv is read here), against the known-nuisance limit it must reduce to, against
// closed forms at n = 0, at the extremes of its range, and its rules.
#include "core/methods/bayes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/methods/limits.hpp"
#include "support/counts_cases.hpp"

namespace uplimit {
namespace {

Counts known(std::int64_t n, double b, double eff = 1.0) {
  Counts c;
  c.n = n;
  c.b = b;
  c.eff = eff;
  return c;
}

Counts gauss_background(Counts c, double b, double b_sd) {
  c.background = BackgroundForm::gauss;
  c.b = b;
  c.b_sd = b_sd;
  return c;
}

Counts sideband(Counts c, std::int64_t off, double tau) {
  c.background = BackgroundForm::sideband;
  c.b = 0.0;
  c.off = off;
  c.tau = tau;
  return c;
}

Counts gauss_efficiency(Counts c, double eff, double eff_sd) {
  c.efficiency = EfficiencyForm::gauss;
  c.eff = eff;
  c.eff_sd = eff_sd;
  return c;
}

Counts binomial(Counts c, std::int64_t k, std::int64_t m) {
  c.efficiency = EfficiencyForm::binomial;
  c.eff = 1.0;
  c.eff_k = k;
  c.eff_m = m;
  return c;
}

bool within_bound(double got, double want) {
  return std::fabs(got - want) <= std::max(1e-9, 1e-10 * std::fabs(want));
}

// Rows where the table departs from the direct construction of bayes_direct.py by more than
// the bound, with its value (20 digits): a Gamma efficiency of eff / eff_sd below 1.3, whose
// weighted prior e^(a - 2) is unbounded at e = 0 and falls off as slowly as e^0.6 toward it,
// where the table's rule in ln e stops short; and n = 738 over a Gaussian background with a
// binomial efficiency, where the table is 1.8e-10 off (the direct T(u) there by 48-node
// Gauss-Legendre over e, each H(e u) by bayes_direct.py's quadrature, the root from T at the
// library's value and the table's). The library is held to the direct value there; a row
// missing here that departs fails.
struct Direct {
  const char* inputs;  // the row's cells before `upper`, as the table has them
  double upper;
};
constexpr Direct kDirect[] = {
    {"gauss\t7.32\t2.8\t-\t-\tgauss\t1.13\t0.9\t-\t-\t0.786\t15", 198.08457506951307},
    {"known\t15.0\t-\t-\t-\tgauss\t0.553\t0.42\t-\t-\t0.978\t26", 7514.1573403124655157},
    {"gauss\t491.0\t140.0\t-\t-\tbinomial\t-\t-\t3\t3\t0.578\t738", 379.1127454948597},
};

// Every row of the independent construction's table, to the library's bound.
TEST(BayesUpper, AgainstTheIndependentConstruction) {
  const std::vector<testing::CountsCase> rows = testing::read_counts_cases(UPLIMIT_BAYES_CASES);
  for (const testing::CountsCase& row : rows) {
    const std::string& line = row.line;
    ASSERT_EQ(bayes_rule(row.cl, row.counts), Rule::none) << line;
    const double u = bayes_upper(row.cl, row.counts);
    const double want = std::stod(row.cell("upper"));
    if (!within_bound(u, want)) {
      const std::string inputs = line.substr(0, line.rfind('\t'));
      const Direct* direct = std::find_if(std::begin(kDirect), std::end(kDirect),
                                          [&](const Direct& d) { return inputs == d.inputs; });
      ASSERT_NE(direct, std::end(kDirect)) << line << "\n  got " << u;
      EXPECT_TRUE(within_bound(u, direct->upper)) << line << "\n  got " << u;
    }
  }
  EXPECT_GT(rows.size(), 50U);
}

// Both known: the known-background limit itself, divided by eff; a nuisance whose spread is
// negligible (1e-9 of its value) moves it by far less than the bound, whatever its form.
TEST(BayesUpper, KnownNuisancesGiveTheKnownBackgroundLimit) {
  struct Case {
    double cl;
    std::int64_t n;
    double b;
    double eff;
  };
  const Case cases[] = {{0.9, 0, 3.0, 1.0},     {0.95, 5, 2.5, 0.4}, {0.68, 12, 0.0, 2.0},
                        {0.9, 100, 80.0, 1.0},  {0.3, 3, 1.0, 0.9},  {0.999, 40, 60.0, 1e-3},
                        {0.9, 10000, 1e4, 1.0}, {0.9, 2, 1e4, 1.0}};
  for (const Case& c : cases) {
    const double want = poisson_bayes(c.cl, c.n, c.b) / c.eff;
    EXPECT_NEAR(bayes_upper(c.cl, known(c.n, c.b, c.eff)), want, 1e-12 * std::max(1.0, want));
    const double tight = 1e-9;
    const Counts narrow[] = {
        gauss_background(known(c.n, c.b, c.eff), c.b, tight * std::max(c.b, 1.0)),
        gauss_efficiency(known(c.n, c.b), c.eff, tight * c.eff),
    };
    for (const Counts& k : narrow)
      EXPECT_NEAR(bayes_upper(c.cl, k), want, 1e-10 * std::max(1.0, want))
          << c.n << " " << c.b << " " << static_cast<int>(k.background);
  }
}

// At n = 0 the background drops out (T(u) is e^(-e u) times a constant of the background),
// so a known efficiency gives -ln(1 - cl) / eff for every background, a Gamma one
// (a / eff) expm1(-ln(1 - cl) / (a - 1)), a = (eff / eff_sd)^2 (its Laplace transform).
TEST(BayesUpper, NoCountHasClosedForms) {
  const double cl = 0.9;
  const double log_alpha = std::log1p(-cl);
  const Counts backgrounds[] = {known(0, 3.0), gauss_background(known(0, 0.0), 100.0, 10.0),
                                gauss_background(known(0, 0.0), 1e4, 100.0),
                                gauss_background(known(0, 0.0), 0.5, 3.0),
                                sideband(known(0, 0.0), 40, 0.5)};
  for (const Counts& c : backgrounds) {
    EXPECT_NEAR(bayes_upper(cl, c), -log_alpha, 1e-13) << c.b;
    Counts scaled = c;
    scaled.eff = 0.25;
    EXPECT_NEAR(bayes_upper(cl, scaled), -log_alpha / 0.25, 1e-12) << c.b;
    for (const double cv : {0.1, 0.5, 0.9}) {
      const double a = 1.0 / (cv * cv);
      const double want = (a / 0.8) * std::expm1(-log_alpha / (a - 1.0));
      EXPECT_NEAR(bayes_upper(cl, gauss_efficiency(c, 0.8, 0.8 * cv)), want, 1e-12 * want) << cv;
    }
  }
}

// The extremes: n to 1e4, b to 1e4, and a background whose prior lies far above the count (the
// integrand's mass where the prior is e^-5000 of its peak). The values are bayes_direct.py's
// (20 digits: quadrature over the priors' densities, split where the integrand's own logarithm
// falls).
TEST(BayesUpper, ExtremeCountsAndBackgrounds) {
  struct Case {
    Counts counts;
    double upper;
  };
  const Case cases[] = {
      {gauss_background(known(5, 0.0), 1e4, 100.0), 2.3577201856898635225},
      {gauss_background(known(10000, 0.0), 1e4, 100.0), 233.58395084153858842},
      {sideband(known(10000, 0.0), 10000, 1.0), 232.62820546509382379},
      {sideband(known(10000, 0.0), 0, 1.0), 10128.380144983796013},
      {gauss_background(known(10000, 0.0), 0.0, 100.0), 10068.782844569279024},
      {gauss_background(known(100, 0.0), 1.0, 3.0), 111.51383927806555198},
      {gauss_efficiency(known(10000, 1e4), 1.0, 0.1), 169.78230809164207583},
      {binomial(known(10000, 1e4), 90, 100), 186.36955365429421327},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(within_bound(bayes_upper(0.9, c.counts), c.upper)) << c.counts.n;
  // The efficiency scales s: a Gamma efficiency of the same relative spread at 4 times the
  // mean gives a quarter of the limit, to rounding (the sums see only eff u).
  const Counts big = gauss_efficiency(known(10000, 1e4), 1.0, 0.1);
  Counts scaled = big;
  scaled.eff = 4.0;
  scaled.eff_sd = 0.4;
  EXPECT_NEAR(bayes_upper(0.9, scaled), bayes_upper(0.9, big) / 4.0, 1e-12 * bayes_upper(0.9, big));
}

TEST(BayesUpper, RulesInTheirOrder) {
  Counts mixed = sideband(known(3, 0.0), 2, 1.0);
  mixed.b = 1.0;
  struct Case {
    double cl;
    Counts counts;
    Rule rule;
  };
  const Case cases[] = {
      {NAN, known(3, 1.0), Rule::finite},
      {1.0, known(3, 1.0), Rule::level},
      {0.9, known(-1, 1.0), Rule::count},
      {0.9, mixed, Rule::background_form},
      {0.9, known(3, -1.0), Rule::background},
      {0.9, known(3, 1.0, 0.0), Rule::efficiency},
      {0.9, binomial(known(3, 1.0), 5, 4), Rule::trials},
      // An improper posterior: the weighted efficiency prior does not integrate.
      {0.9, gauss_efficiency(known(3, 1.0), 0.5, 0.5), Rule::improper_posterior},
      {0.9, gauss_efficiency(known(3, 1.0), 0.5, 0.7), Rule::improper_posterior},
      {0.9, binomial(known(3, 1.0), 0, 10), Rule::improper_posterior},
      // The ranges: b as for the known-background limit, n with an uncertain nuisance.
      {0.9, known(3, 2e6), Rule::background_range},
      {0.9, gauss_background(known(3, 0.0), 2e6, 1.0), Rule::background_range},
      {0.9, sideband(known(100001, 0.0), 3, 1.0), Rule::bayes_count_range},
      {0.9, gauss_efficiency(known(100001, 1.0), 1.0, 0.1), Rule::bayes_count_range},
      // Accepted: n = 0 at any b, a large n with both known, a spread just below eff.
      {0.9, known(0, 2e6), Rule::none},
      {0.9, known(std::int64_t{1} << 40, 1.0), Rule::none},
      {0.9, gauss_efficiency(known(3, 1.0), 0.5, 0.49), Rule::none},
      {0.9, binomial(known(3, 1.0), 1, 10), Rule::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bayes_rule(c.cl, c.counts), c.rule) << c.counts.n << " " << c.counts.b;
}

}  // namespace
}  // namespace uplimit
