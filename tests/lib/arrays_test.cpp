// The methods' array calls: each element as the one-element function gives it, bit for bit and
// status for status, whatever the threads; the rule of each refusal and its words; the stop
// flag; and the calls refused whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "uplimit/uplimit.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Fills every output slot before a call. A slot that neither call writes still matches bit for
// bit, and a refused one-element call must leave it as it is.
constexpr double kUntouched = -12345.0;

// One element's arguments (the ones a method does not take are ignored) and the rule it breaks.
struct Element {
  // The confidence level for most methods; the z_bi and z_lima entries put n_on here and asimov_z
  // puts s here.
  double cl;
  double x;  // x0 for a Gaussian, unused by the expected limits
  // Sigma for the Gaussian methods, the background for the Poisson ones, and tau or the
  // background's sd for the on/off and Asimov methods.
  double sigma_or_b;
  // The observed count, read only by the Poisson methods that take one.
  std::int64_t n;
  int rule;
};

// A method seen through both of its C calls: one element, and the array call over a column.
// Outputs are up to six doubles an element (the expected limits' record).
struct Method {
  // Chooses the element column in column() by exact name or by the "gauss" prefix.
  std::string name;
  // 1 or 2 for the limits and intervals; 6 where the buffer is read as an uplimit_expected record
  // per element.
  int outputs;
  // Writes the element's outputs into the given doubles and returns its status.
  std::function<int(const Element&, double*)> one;
  // Takes the count, three double columns, a count column, the outputs, statuses, rules, the
  // thread count and an optional stop flag. Returns how many elements were refused.
  std::function<size_t(size_t, const double*, const double*, const double*, const std::int64_t*,
                       double*, int*, int*, unsigned, const int*)>
      array;
};

// Built once on first use. Each pair of lambdas adapts the C calls to one signature and drops the
// columns that method does not read.
const std::vector<Method>& methods() {
  static const std::vector<Method> m = {
      {"gauss_classical", 1,
       [](const Element& e, double* o) {
         return uplimit_gauss_classical(e.cl, e.x, e.sigma_or_b, o);
       },
       [](size_t k, const double* cl, const double* x, const double* s, const std::int64_t*,
          double* o, int* st, int* r, unsigned t, const int* stop) {
         return uplimit_gauss_classical_array(k, cl, x, s, o, st, r, t, stop);
       }},
      {"gauss_bayes", 1,
       [](const Element& e, double* o) { return uplimit_gauss_bayes(e.cl, e.x, e.sigma_or_b, o); },
       [](size_t k, const double* cl, const double* x, const double* s, const std::int64_t*,
          double* o, int* st, int* r, unsigned t,
          const int* stop) { return uplimit_gauss_bayes_array(k, cl, x, s, o, st, r, t, stop); }},
      {"unified_interval", 2,
       [](const Element& e, double* o) {
         // The one-element call writes its two ends next to each other, at o and o + 1. The array
         // call writes them k apart.
         return uplimit_unified_interval(e.cl, e.x, e.sigma_or_b, o, o + 1);
       },
       [](size_t k, const double* cl, const double* x, const double* s, const std::int64_t*,
          double* o, int* st, int* r, unsigned t, const int* stop) {
         // Two output columns side by side in one buffer: lower first, then upper.
         return uplimit_unified_interval_array(k, cl, x, s, o, o + k, st, r, t, stop);
       }},
      {"gauss_expected", 6,
       [](const Element& e, double* o) {
         // The six-double scratch buffer is passed as the record, so one record fills the whole
         // buffer.
         return uplimit_gauss_expected(UPLIMIT_UNIFIED, e.cl, e.sigma_or_b,
                                       reinterpret_cast<uplimit_expected*>(o));
       },
       [](size_t k, const double* cl, const double*, const double* s, const std::int64_t*,
          double* o, int* st, int* r, unsigned t, const int* stop) {
         return uplimit_gauss_expected_array(
             k, UPLIMIT_UNIFIED, cl, s, reinterpret_cast<uplimit_expected*>(o), st, r, t, stop);
       }},
      {"poisson_classical", 1,
       [](const Element& e, double* o) {
         return uplimit_poisson_classical(e.cl, e.n, e.sigma_or_b, o);
       },
       [](size_t k, const double* cl, const double*, const double* b, const std::int64_t* n,
          double* o, int* st, int* r, unsigned t, const int* stop) {
         return uplimit_poisson_classical_array(k, cl, n, b, o, st, r, t, stop);
       }},
      {"poisson_bayes", 1,
       [](const Element& e, double* o) {
         return uplimit_poisson_bayes(e.cl, e.n, e.sigma_or_b, o);
       },
       [](size_t k, const double* cl, const double*, const double* b, const std::int64_t* n,
          double* o, int* st, int* r, unsigned t,
          const int* stop) { return uplimit_poisson_bayes_array(k, cl, n, b, o, st, r, t, stop); }},
      {"poisson_unified", 2,
       [](const Element& e, double* o) {
         // Both calls get the same UPLIMIT_FC_RAW argument, so they are compared under the same
         // setting.
         return uplimit_poisson_unified(e.cl, e.n, e.sigma_or_b, UPLIMIT_FC_RAW, o, o + 1);
       },
       [](size_t k, const double* cl, const double*, const double* b, const std::int64_t* n,
          double* o, int* st, int* r, unsigned t, const int* stop) {
         return uplimit_poisson_unified_array(k, cl, n, b, UPLIMIT_FC_RAW, o, o + k, st, r, t,
                                              stop);
       }},
      {"poisson_expected", 6,
       [](const Element& e, double* o) {
         // The Poisson expected limits are tested with UPLIMIT_BAYES, the Gaussian ones with
         // UPLIMIT_UNIFIED.
         return uplimit_poisson_expected(UPLIMIT_BAYES, e.cl, e.sigma_or_b,
                                         reinterpret_cast<uplimit_expected*>(o));
       },
       [](size_t k, const double* cl, const double*, const double* b, const std::int64_t*,
          double* o, int* st, int* r, unsigned t, const int* stop) {
         return uplimit_poisson_expected_array(
             k, UPLIMIT_BAYES, cl, b, reinterpret_cast<uplimit_expected*>(o), st, r, t, stop);
       }},
      {"poisson_p", 1,
       [](const Element& e, double* o) { return uplimit_poisson_p(e.n, e.sigma_or_b, o); },
       [](size_t k, const double*, const double*, const double* b, const std::int64_t* n, double* o,
          int* st, int* r, unsigned t,
          const int* stop) { return uplimit_poisson_p_array(k, n, b, o, st, r, t, stop); }},
      {"poisson_z", 1,
       [](const Element& e, double* o) { return uplimit_poisson_z(e.n, e.sigma_or_b, o); },
       [](size_t k, const double*, const double*, const double* b, const std::int64_t* n, double* o,
          int* st, int* r, unsigned t,
          const int* stop) { return uplimit_poisson_z_array(k, n, b, o, st, r, t, stop); }},
      {"z_lima", 1,
       [](const Element& e, double* o) { return uplimit_z_lima(e.cl, e.x, e.sigma_or_b, o); },
       [](size_t k, const double* on, const double* off, const double* tau, const std::int64_t*,
          double* o, int* st, int* r, unsigned t,
          const int* stop) { return uplimit_z_lima_array(k, on, off, tau, o, st, r, t, stop); }},
      {"asimov_z", 1,
       [](const Element& e, double* o) { return uplimit_asimov_z(e.cl, e.x, e.sigma_or_b, o); },
       [](size_t k, const double* s, const double* b, const double* sd, const std::int64_t*,
          double* o, int* st, int* r, unsigned t,
          const int* stop) { return uplimit_asimov_z_array(k, s, b, sd, o, st, r, t, stop); }},
      {"z_bi", 1,
       [](const Element& e, double* o) { return uplimit_z_bi(e.cl, e.x, e.sigma_or_b, o); },
       [](size_t k, const double* on, const double* off, const double* tau, const std::int64_t*,
          double* o, int* st, int* r, unsigned t,
          const int* stop) { return uplimit_z_bi_array(k, on, off, tau, o, st, r, t, stop); }},
      {"asimov_limit", 1,
       [](const Element& e, double* o) { return uplimit_asimov_limit(e.cl, e.x, e.sigma_or_b, o); },
       [](size_t k, const double* cl, const double* b, const double* sd, const std::int64_t*,
          double* o, int* st, int* r, unsigned t,
          const int* stop) { return uplimit_asimov_limit_array(k, cl, b, sd, o, st, r, t, stop); }},
  };
  return m;
}

// Each method's column: answers, then every rule it can break (the expected limits take no n
// and no x0).
std::vector<Element> column(const std::string& name) {
  // rfind(name, 0) == 0 tests the prefix. gauss_classical, gauss_bayes and gauss_expected share
  // this column with unified_interval.
  if (name.rfind("gauss", 0) == 0 || name == "unified_interval") {
    // Two answers come first, then one breach of each rule. The last entry has huge x0 and sigma
    // and is expected to be answered by every method in this group.
    std::vector<Element> c = {
        {0.9, 0.5, 1.0, 0, 0},
        {0.95, -3.0, 2.0, 0, 0},
        {kNaN, 0.0, 1.0, 0, UPLIMIT_RULE_FINITE},
        {0.9, 0.0, 0.0, 0, UPLIMIT_RULE_SIGMA},
        {1.0, 0.0, 1.0, 0, UPLIMIT_RULE_LEVEL},
        {0.9, 0.0, -1.0, 0, UPLIMIT_RULE_SIGMA},
        {0.6, 1e300, 1e300, 0, 0},
    };
    // gauss_expected takes no x0, so an infinite x0 is refused only by the others.
    if (name != "gauss_expected") c.push_back({0.9, kInf, 1.0, 0, UPLIMIT_RULE_FINITE});
    // Only gauss_classical is expected to refuse this pair of near-maximal values, with the
    // overflow rule.
    if (name == "gauss_classical") c.push_back({0.9, 1e308, 1e308, 0, UPLIMIT_RULE_OVERFLOW});
    // A level of 0.3 breaks a rule of the unified construction alone.
    if (name == "unified_interval" || name == "gauss_expected")
      c.push_back({0.3, 0.0, 1.0, 0, UPLIMIT_RULE_GAUSS_UNIFIED_LEVEL});
    return c;
  }
  // A zero signal is an answer here. A negative signal, a zero background and a negative sd each
  // break their own rule.
  if (name == "asimov_z") {  // (s, b, b_sd) in the (cl, x, sigma_or_b) slots
    return {{50, 100, 7, 0, 0},
            {0, 3, 0, 0, 0},
            {-1, 100, 7, 0, UPLIMIT_RULE_SIGNAL},
            {50, 0, 7, 0, UPLIMIT_RULE_ASIMOV_BACKGROUND},
            {50, 100, -1, 0, UPLIMIT_RULE_BACKGROUND_SD},
            {50, kInf, 7, 0, UPLIMIT_RULE_FINITE}};
  }
  // A zero sd with a large background is an answer. The rest break one rule each.
  if (name == "asimov_limit") {  // (cl, b, b_sd) in the (cl, x, sigma_or_b) slots
    return {{0.95, 50, 7, 0, 0},
            {0.95, 1e9, 0, 0, 0},
            {1.0, 50, 7, 0, UPLIMIT_RULE_LEVEL},
            {0.95, 0, 7, 0, UPLIMIT_RULE_ASIMOV_BACKGROUND},
            {0.95, 50, -1, 0, UPLIMIT_RULE_BACKGROUND_SD},
            {kNaN, 50, 7, 0, UPLIMIT_RULE_FINITE}};
  }
  if (name == "z_bi") {  // (n_on, n_off, tau) in the (cl, x, sigma_or_b) slots
    return {{4, 5, 5, 0, 0},
            {2119449, 23650096, 11.21, 0, 0},
            {0, 5, 5, 0, 0},  // -inf, an answer
            {-1, 1, 1, 0, UPLIMIT_RULE_ON_COUNT},
            {5, -1, 1, 0, UPLIMIT_RULE_OFF_COUNT},
            {5, 1, 0, 0, UPLIMIT_RULE_TAU},
            {kNaN, 1, 1, 0, UPLIMIT_RULE_FINITE}};
  }
  if (name == "z_lima") {  // (n_on, n_off, tau) in the (cl, x, sigma_or_b) slots
    return {{5, 1, 1, 0, 0},
            {10, 23, 10, 0, 0},
            {0, 0, 2, 0, 0},
            {-1, 1, 1, 0, UPLIMIT_RULE_ON_COUNT},
            {5, -1, 1, 0, UPLIMIT_RULE_OFF_COUNT},
            {5, 1, 0, 0, UPLIMIT_RULE_TAU},
            {kNaN, 1, 1, 0, UPLIMIT_RULE_FINITE}};
  }
  // Neither method takes a level. A zero count and a zero background are both answers here; only a
  // negative count or background, or a non-finite one, is refused.
  if (name == "poisson_p" || name == "poisson_z") {
    return {{0, 0, 3.0, 10, 0},
            {0, 0, 0.0, 7, 0},
            {0, 0, 2.0, 0, 0},
            {0, 0, kNaN, 3, UPLIMIT_RULE_FINITE},
            {0, 0, 1.0, -1, UPLIMIT_RULE_COUNT},
            {0, 0, -1.0, 3, UPLIMIT_RULE_BACKGROUND}};
  }
  // The base column shared by poisson_classical, poisson_bayes, poisson_unified and
  // poisson_expected: two answers and three refusals.
  std::vector<Element> c = {
      {0.9, 0, 3.0, 6, 0},
      {0.6, 0, 0.5, 0, 0},
      {0.9, 0, kInf, 2, UPLIMIT_RULE_FINITE},
      {0.0, 0, 1.0, 2, UPLIMIT_RULE_LEVEL},
      {0.9, 0, -1.0, 2, UPLIMIT_RULE_BACKGROUND},
  };
  // The expected limits take no count, so the count rule cannot be reached. Only the background
  // range is added.
  if (name == "poisson_expected") {
    c.push_back({0.9, 0, 2e6, 0, UPLIMIT_RULE_BACKGROUND_RANGE});
    return c;
  }
  // A negative count is refused by every Poisson method that reads n.
  c.push_back({0.9, 0, 1.0, -4, UPLIMIT_RULE_COUNT});
  // The unified limit has its own rules for the level and for the background's range. Its range
  // refusal is reached here at 2e5, the others' at 2e6.
  if (name == "poisson_unified") {
    c.push_back({0.3, 0, 1.0, 2, UPLIMIT_RULE_COUNT_UNIFIED_LEVEL});
    c.push_back({0.9, 0, 2e5, 2, UPLIMIT_RULE_UNIFIED_RANGE});
  } else {
    c.push_back({0.9, 0, 2e6, 2, UPLIMIT_RULE_BACKGROUND_RANGE});
  }
  return c;
}

TEST(ArraysTest, EachElementAsTheOneElementCallGivesItWithItsRule) {
  for (const Method& m : methods()) {
    const std::vector<Element> elements = column(m.name);
    const size_t k = elements.size();
    std::vector<double> cl, x, sb;
    std::vector<std::int64_t> n;
    for (const Element& e : elements) {
      cl.push_back(e.cl);
      x.push_back(e.x);
      sb.push_back(e.sigma_or_b);
      n.push_back(e.n);
    }
    // Each thread setting, including 0, must give the same bits as the one-element call.
    for (const unsigned threads : {1U, 0U, 3U}) {
      // k * outputs doubles per call: six per element for the records, or two columns of k for the
      // intervals.
      std::vector<double> out(k * m.outputs, kUntouched);
      // 99 is neither a status nor a rule tested here, so an unwritten entry fails the checks.
      std::vector<int> status(k, 99), rule(k, 99);
      // A null stop pointer means the call runs to its end.
      const size_t refused = m.array(k, cl.data(), x.data(), sb.data(), n.data(), out.data(),
                                     status.data(), rule.data(), threads, nullptr);
      size_t expected_refused = 0;
      for (size_t i = 0; i < k; ++i) {
        const std::string what =
            m.name + " element " + std::to_string(i) + " threads " + std::to_string(threads);
        // Six slots fit the largest output. Slots a method does not write stay kUntouched, as they
        // do in the array buffer.
        double one[6] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
        const int s = m.one(elements[i], one);
        EXPECT_EQ(status[i], s) << what;
        EXPECT_EQ(rule[i], elements[i].rule) << what;
        EXPECT_EQ(s == UPLIMIT_OK, elements[i].rule == 0) << what;
        if (s != UPLIMIT_OK) ++expected_refused;
        for (int j = 0; j < m.outputs; ++j) {
          // The expected record is stored whole per element; the two ends one column each.
          const double got = m.outputs == 6 ? out[i * 6 + j] : out[j * k + i];
          // Compared by memcmp rather than ==, so a NaN or a signed zero must match bit for bit
          // too.
          EXPECT_EQ(std::memcmp(&got, &one[j], sizeof got), 0) << what << " output " << j;
        }
      }
      // The return value must equal the number of elements whose one-element call refused.
      EXPECT_EQ(refused, expected_refused) << m.name;
    }
  }
}

// The records of counts: every pair of the background's and the efficiency's forms, and a
// refusal of each of the Bayesian limit's own rules, as the one-element call gives them, bit
// for bit and rule for rule, whatever the threads.
TEST(ArraysTest, BayesUpperOverRecordsAsTheOneElementCall) {
  std::vector<uplimit_counts> rows;
  std::vector<double> cl;
  std::vector<int> rules;
  for (const int background : {UPLIMIT_KNOWN, UPLIMIT_GAUSS, UPLIMIT_SIDEBAND}) {
    for (const int efficiency : {UPLIMIT_KNOWN, UPLIMIT_GAUSS, UPLIMIT_BINOMIAL}) {
      uplimit_counts c{};
      // The count varies with the pair of forms, so each record differs in n as well.
      c.n = 4 + background + 3 * efficiency;
      c.background = background;
      // A sideband background is given by its off count and tau instead of b and b_sd.
      if (background == UPLIMIT_SIDEBAND) {
        c.off = 6;
        c.tau = 2.0;
      } else {
        c.b = 2.5;
        // A zero sd is the known form; 0.8 makes the Gaussian form.
        c.b_sd = background == UPLIMIT_GAUSS ? 0.8 : 0.0;
      }
      c.efficiency = efficiency;
      if (efficiency == UPLIMIT_BINOMIAL) {
        c.eff_k = 7;
        c.eff_m = 9;
      } else {
        c.eff = 0.7;
        c.eff_sd = efficiency == UPLIMIT_GAUSS ? 0.1 : 0.0;
      }
      rows.push_back(c);
      cl.push_back(0.9);
      rules.push_back(0);
    }
  }
  // The four records below are value-initialised, so every field not set stays zero.
  uplimit_counts improper{};
  improper.n = 3;
  improper.efficiency = UPLIMIT_GAUSS;
  improper.eff = 0.3;
  // An efficiency sd equal to its mean is expected to give an improper posterior.
  improper.eff_sd = 0.3;
  uplimit_counts no_success{};
  no_success.n = 3;
  no_success.efficiency = UPLIMIT_BINOMIAL;
  // Binomial efficiency with no success in five trials, since eff_k stays 0.
  no_success.eff_m = 5;
  uplimit_counts many{};
  // A count beyond the range the Bayesian limit accepts.
  many.n = 200000;
  many.background = UPLIMIT_SIDEBAND;
  many.off = 5;
  many.tau = 1.0;
  many.eff = 1.0;
  uplimit_counts far{};
  far.n = 3;
  // A background beyond the accepted range.
  far.b = 2e6;
  far.eff = 1.0;
  for (const auto& [c, rule] : {std::pair{improper, UPLIMIT_RULE_IMPROPER_POSTERIOR},
                                std::pair{no_success, UPLIMIT_RULE_IMPROPER_POSTERIOR},
                                std::pair{many, UPLIMIT_RULE_BAYES_COUNT_RANGE},
                                std::pair{far, UPLIMIT_RULE_BACKGROUND_RANGE}}) {
    rows.push_back(c);
    cl.push_back(0.9);
    rules.push_back(rule);
  }
  const size_t k = rows.size();
  for (const unsigned threads : {1U, 0U, 3U}) {
    std::vector<double> upper(k, kUntouched);
    std::vector<int> status(k, 99), rule(k, 99);
    const size_t refused = uplimit_bayes_upper_array(k, cl.data(), rows.data(), upper.data(),
                                                     status.data(), rule.data(), threads, nullptr);
    // Only the four records appended after the nine form pairs are refused.
    EXPECT_EQ(refused, 4U);
    for (size_t i = 0; i < k; ++i) {
      double one = kUntouched;
      const int s = uplimit_bayes_upper(cl[i], &rows[i], &one);
      EXPECT_EQ(status[i], s) << i;
      EXPECT_EQ(rule[i], rules[i]) << i;
      EXPECT_EQ(s == UPLIMIT_OK, rules[i] == 0) << i;
      EXPECT_EQ(std::memcmp(&upper[i], &one, sizeof one), 0) << i << " threads " << threads;
      if (s == UPLIMIT_OK) {
        EXPECT_GT(one, 0.0) << i;
      } else {
        EXPECT_EQ(one, kUntouched) << i;
      }
    }
  }
  double out = kUntouched;
  // A null record or a null output pointer is refused with an argument status, and nothing is
  // written.
  EXPECT_EQ(uplimit_bayes_upper(0.9, nullptr, &out), UPLIMIT_INVALID_ARGUMENT);
  EXPECT_EQ(uplimit_bayes_upper(0.9, &rows[0], nullptr), UPLIMIT_INVALID_ARGUMENT);
  EXPECT_EQ(out, kUntouched);
}

TEST(ArraysTest, EveryRuleHasWordsAndEachRuleStatusSharesThem) {
  // The rules are numbered from 1 on without a gap: each has words, and the first number past
  // them and 0 have none.
  int last = 0;
  // The loop stops at the first number without words, so last ends as the highest rule number.
  while (const char* words = uplimit_message(UPLIMIT_KIND_RULE, last + 1)) {
    // Every rule's words must be a sentence, not an empty or token string.
    EXPECT_GT(std::strlen(words), 10U) << last + 1;
    ++last;
  }
  EXPECT_GE(last, UPLIMIT_RULE_STOPPED);
  EXPECT_EQ(uplimit_message(UPLIMIT_KIND_RULE, 0), nullptr);
  EXPECT_STREQ(uplimit_message(UPLIMIT_KIND_RULE, UPLIMIT_RULE_LEVEL),
               "cl must lie between 0 and 1 (neither 0 nor 1)");
  // Pairs of one argument status and one rule that describe the same condition. Their words must
  // be identical strings.
  const std::pair<int, int> shared[] = {{UPLIMIT_UNIFIED_LEVEL, UPLIMIT_RULE_COUNT_UNIFIED_LEVEL},
                                        {UPLIMIT_BACKGROUND_RANGE, UPLIMIT_RULE_BACKGROUND_RANGE},
                                        {UPLIMIT_UNIFIED_RANGE, UPLIMIT_RULE_UNIFIED_RANGE},
                                        {UPLIMIT_STOPPED, UPLIMIT_RULE_STOPPED},
                                        {UPLIMIT_OVERFLOW, UPLIMIT_RULE_OVERFLOW}};
  for (const auto& [status, rule] : shared)
    EXPECT_STREQ(uplimit_message(UPLIMIT_KIND_ARGUMENT, status),
                 uplimit_message(UPLIMIT_KIND_RULE, rule));
}

TEST(ArraysTest, MethodAndOrderingAreRefusedForEveryElement) {
  const double cl[2] = {0.9, 0.95};
  const double b[2] = {1.0, 2.0};
  const std::int64_t n[2] = {1, 2};
  double out[12];
  int status[2];
  int rule[2];
  // A method argument the call does not accept refuses both elements with the method rule, and the
  // return value is 2.
  EXPECT_EQ(uplimit_poisson_expected_array(2, 9, cl, b, reinterpret_cast<uplimit_expected*>(out),
                                           status, rule, 1, nullptr),
            2U);
  EXPECT_EQ(rule[0], UPLIMIT_RULE_METHOD);
  EXPECT_EQ(rule[1], UPLIMIT_RULE_METHOD);
  // A mode argument the call does not accept is refused with the ordering rule and an argument
  // status. out + 2 is the upper column for two elements.
  EXPECT_EQ(uplimit_poisson_unified_array(2, cl, n, b, 5, out, out + 2, status, rule, 0, nullptr),
            2U);
  EXPECT_EQ(status[1], UPLIMIT_INVALID_ARGUMENT);
  EXPECT_EQ(rule[1], UPLIMIT_RULE_ORDERING);
}

TEST(ArraysTest, CallsThatWouldOverwriteTheirOwnArraysAreRefusedWhole) {
  std::vector<double> a(8, 0.9), b(8, 1.0), out(16, kUntouched);
  std::vector<std::int64_t> n(8, 3);
  std::vector<int> status(8, 7), rule(8, 7);
  // SIZE_MAX is the return value for a call refused as a whole, not element by element.
  const size_t refused = static_cast<size_t>(-1);
  // Outputs over an input, over each other, statuses over the rules; a null input.
  EXPECT_EQ(uplimit_poisson_bayes_array(8, a.data(), n.data(), a.data(), a.data(), nullptr, nullptr,
                                        1, nullptr),
            refused);
  // For 8 elements the upper column, starting at out + 4, overlaps the lower column's last four
  // slots.
  EXPECT_EQ(uplimit_unified_interval_array(8, a.data(), b.data(), b.data(), out.data(),
                                           out.data() + 4, nullptr, nullptr, 1, nullptr),
            refused);
  // The same array is passed as both statuses and rules.
  EXPECT_EQ(uplimit_gauss_bayes_array(8, a.data(), b.data(), b.data(), out.data(), status.data(),
                                      status.data(), 1, nullptr),
            refused);
  EXPECT_EQ(uplimit_gauss_bayes_array(8, nullptr, b.data(), b.data(), out.data(), nullptr, nullptr,
                                      1, nullptr),
            refused);
  // A call refused whole writes no output and no status.
  for (const double v : out) EXPECT_EQ(v, kUntouched);
  for (const int s : status) EXPECT_EQ(s, 7);
  // No element: nothing is read.
  EXPECT_EQ(uplimit_gauss_bayes_array(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                      nullptr),
            0U);
}

// A stopped call: the elements computed are a prefix of blocks, each as the one-element call
// gives it, and the rest are marked stopped with their outputs unchanged.
void expect_stopped_tail(const std::vector<double>& b, const std::vector<uplimit_expected>& out,
                         const std::vector<int>& status, const std::vector<int>& rule) {
  // Walks the prefix of elements computed before the first stopped one.
  size_t i = 0;
  for (; i < b.size() && status[i] != UPLIMIT_STOPPED; ++i) {
    uplimit_expected one{};
    // ASSERT ends the helper at the first status mismatch, so the bits are never compared after
    // one.
    ASSERT_EQ(status[i], uplimit_poisson_expected(UPLIMIT_UNIFIED, 0.9, b[i], &one));
    EXPECT_EQ(std::memcmp(&one, &out[i], sizeof one), 0) << i;
  }
  // At least one element must be stopped, or the flag went unseen.
  EXPECT_LT(i, b.size()) << "the call was not stopped";
  for (; i < b.size(); ++i) {
    EXPECT_EQ(status[i], UPLIMIT_STOPPED) << i;
    EXPECT_EQ(rule[i], UPLIMIT_RULE_STOPPED) << i;
    // Only the mean is filled with kUntouched, so it is the field checked.
    EXPECT_EQ(out[i].mean, kUntouched) << i;
  }
}

TEST(ArraysTest, TheStopFlagEndsALongCallLeavingTheRestMarked) {
  // Expected unified limits at b = 1e4, some tens of milliseconds each: seconds for the column.
  const std::vector<double> b(64, 1e4);
  const std::vector<double> cl(64, 0.9);
  for (const unsigned threads : {1U, 2U}) {
    std::vector<uplimit_expected> out(b.size(), uplimit_expected{kUntouched, 0, 0, 0, 0, 0});
    std::vector<int> status(b.size(), 99), rule(b.size(), 99);
    int stop = 0;
    // Raises the flag after 100 ms, while the column is still running, with a relaxed atomic
    // store. The library reads it through the const int pointer.
    std::thread stopper([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
    });
    const size_t refused =
        uplimit_poisson_expected_array(b.size(), UPLIMIT_UNIFIED, cl.data(), b.data(), out.data(),
                                       status.data(), rule.data(), threads, &stop);
    // Joined before the checks so the stopper never outlives stop.
    stopper.join();
    // The stopped elements count among the refused.
    EXPECT_GT(refused, 0U);
    expect_stopped_tail(b, out, status, rule);
  }
  // Stopped before it began: nothing computed.
  int stop = 1;
  std::vector<uplimit_expected> out(3, uplimit_expected{kUntouched, 0, 0, 0, 0, 0});
  std::vector<int> status(3), rule(3);
  EXPECT_EQ(uplimit_poisson_expected_array(3, UPLIMIT_UNIFIED, cl.data(), b.data(), out.data(),
                                           status.data(), rule.data(), 0, &stop),
            3U);
  // The helper gets the three backgrounds of this shorter call, not the 64-element column.
  expect_stopped_tail({1e4, 1e4, 1e4}, out, status, rule);
}

}  // namespace
