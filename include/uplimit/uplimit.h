/* uplimit: limits on a quantity that cannot be negative, from a Gaussian measurement or a count.
 *
 * The C interface of the library (C99; plain types only, usable through any foreign-function
 * interface). uplimit_compute and its kin compute exactly what the console program computes
 * for the same typed values, bit for bit, in single-precision Reals; the methods below them
 * compute in double precision. Every call is thread-safe and reentrant: none ends the process,
 * writes to a descriptor, or touches global mutable state.
 */
#ifndef UPLIMIT_UPLIMIT_H
#define UPLIMIT_UPLIMIT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(UPLIMIT_SHARED_BUILD)
#define UPLIMIT_API __declspec(dllexport)
#elif defined(__GNUC__)
#define UPLIMIT_API __attribute__((visibility("default")))
#else
#define UPLIMIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses. 0 is success; a positive status is the number of the report with which the console
 * program would end (the M numbers of a fault of the arithmetic, the F numbers of a number
 * that cannot be read); a negative one is an argument the console can never be given. */
#define UPLIMIT_OK 0
/* uplimit_compute: the faulting operation of the pass (the console's M reports). */
#define UPLIMIT_INVALID_OPERATION 6101 /* 0/0: sigma = 0 with X0 = 0 */
#define UPLIMIT_DIVISION_BY_ZERO 6103  /* x/0: sigma = 0 with X0 != 0 */
#define UPLIMIT_OVERFLOW 6104          /* a result beyond the largest Real */
/* uplimit_read_real: the text is not a readable number (the console's F reports). */
#define UPLIMIT_TOO_LARGE_FOR_DOUBLE 6102 /* its value is too large for double precision */
#define UPLIMIT_NOT_A_NUMBER 6103         /* the text is not, as a whole, a number */
#define UPLIMIT_BEYOND_REAL_RANGE 6104    /* its value is beyond the single-precision range */
/* Arguments that typed input can never give. */
#define UPLIMIT_NOT_FINITE (-1)      /* a NaN or infinite argument */
#define UPLIMIT_INVALID_ARGUMENT (-2) /* a null pointer, or a value outside the allowed range */
/* Values inside the allowed range that a count method does not take (its rule's words from
 * uplimit_message): */
#define UPLIMIT_UNIFIED_LEVEL (-3)    /* the Poisson unified interval below cl = 0.5 */
#define UPLIMIT_BACKGROUND_RANGE (-4) /* the classical and Bayesian limits: b beyond 1e6, n > 0 */
#define UPLIMIT_UNIFIED_RANGE (-5)    /* the Poisson unified interval: n from 2^53, b beyond 1e5 */
/* An element an array call did not compute: its stop flag was set first. */
#define UPLIMIT_STOPPED (-6)

/* The kinds of status for uplimit_message: a number alone does not name one (6103 is both the
 * fault "division by zero" and the text that is not a number). The letters are those that
 * the console and uplimit-table write before the number. */
#define UPLIMIT_KIND_FAULT 'M'    /* a fault of the arithmetic: uplimit_compute's statuses */
#define UPLIMIT_KIND_READ 'F'     /* the console's F reports: uplimit_read_real's statuses */
#define UPLIMIT_KIND_TABLE 'T'    /* uplimit-table's statuses of a row: 6001 to 6009 */
#define UPLIMIT_KIND_ARGUMENT 'A' /* the negative statuses, and UPLIMIT_OVERFLOW of
                                     uplimit_unified_interval */
#define UPLIMIT_KIND_RULE 'R'     /* the numbers of the rules the methods refuse by (the
                                     array calls' `rule`) */
#define UPLIMIT_KIND_COUNT 'C'    /* why a number is not a count (uplimit_read_count's
                                     reasons): "not a whole number" for ('C', 2) */

struct uplimit_result {
  float simple;      /* X(CL) of the simple procedure */
  float recommended; /* X(CL) of the recommendation; a quiet NaN where the console prints its notice */
  float p_neg;       /* probability of the Gaussian below zero */
};

/* One pass from CL, X0 and sigma, exactly as the console computes it. Returns UPLIMIT_OK, a
 * fault's number (6101, 6103, 6104; the computation stopped at the faulting operation and
 * *result is left unchanged), UPLIMIT_NOT_FINITE for a NaN or infinite argument, or
 * UPLIMIT_INVALID_ARGUMENT for a null result. */
UPLIMIT_API int uplimit_compute(float cl, float x0, float sigma, struct uplimit_result *result);

/* n independent passes (nothing is kept from one element to the next): results[i] and, when
 * status is not null, status[i] as uplimit_compute gives them for cl[i], x0[i], sigma[i]
 * (results[i] unchanged where status[i] is not 0). Returns how many statuses are non-zero. When
 * n > 0 and an array pointer other than status is null, or the n results share a byte with
 * an input array or with the n statuses, or the statuses share a byte with an input array,
 * the call is refused: it returns (size_t)-1 and writes nothing. The input arrays may share
 * storage with each other. With n = 0 it returns 0 and reads no pointer. Large n may be
 * shared among the processor's cores. The passes run on the processor's vector unit where it
 * has one (uplimit_pass_path): every path gives the same results and statuses. */
UPLIMIT_API size_t uplimit_compute_n(size_t n, const float *cl, const float *x0,
                                     const float *sigma, struct uplimit_result *results,
                                     int *status);

/* uplimit_compute_n with the caller's say over threads and a stop flag, as the methods' array
 * calls take them (see "The methods over arrays" below): threads 0 for one per usable CPU, 1
 * for the calling thread alone; elements a stop left unstarted get status UPLIMIT_STOPPED and
 * their results unchanged. Refused whole, returning (size_t)-1 and writing nothing, where
 * uplimit_compute_n is. */
UPLIMIT_API size_t uplimit_compute_array(size_t n, const float *cl, const float *x0,
                                         const float *sigma, struct uplimit_result *results,
                                         int *status, unsigned threads, const int *stop);

/* The console's 15-character value field of x (seven significant digits, right-aligned, fixed
 * form for 1 <= |x| < 1e7, exponent form otherwise), then a NUL. With field null it returns
 * without writing anything. */
UPLIMIT_API void uplimit_format_field(float x, char field[16]);

/* A double of the double-precision methods as text, NUL-terminated in text[32]. digits = 0: the
 * shortest text that reads back as x (what uplimit-table writes). digits = 1 to 17: x rounded
 * once, from its exact binary value, to that many significant digits (ties to even), trailing
 * zeros and a bare point dropped; fixed notation where the rounded value lies in
 * 1e-4 <= |x| < 1e7, else d.ddE-12 (signed exponent of at least two digits); 0 and -0 are "0",
 * infinities "inf" and "-inf", a NaN "nan". At 7 digits 117.5447327 is "117.5447", 1e-5 "1E-05".
 * Returns UPLIMIT_OK, or UPLIMIT_INVALID_ARGUMENT (writing nothing) for other digits or a null
 * text. */
UPLIMIT_API int uplimit_format_double(double x, int digits, char text[32]);

/* One number text of `length` bytes (not NUL-terminated; blanks and tabs around it are
 * allowed) read exactly as the console reads a typed value: its exact decimal value rounded to
 * double with ties toward zero, then to single. Returns UPLIMIT_OK and sets *value, or 6102,
 * 6103 or 6104 (the console's F numbers) and leaves *value unchanged; UPLIMIT_INVALID_ARGUMENT,
 * writing nothing, when text or value is null, whatever the length (an empty text is a
 * non-null text with length 0, which gives 6103 as a blank line does). No list syntax:
 * commas, slashes and repeat counts are not numbers. As in the console, a value text of more
 * than 259 characters is refused whole (6103). */
UPLIMIT_API int uplimit_read_real(const char *text, size_t length, float *value);

/* The same text as a double: its exact decimal value rounded to double with ties toward zero,
 * the value the console forms before it rounds to a Real (0.9, not the Real 0.899999976). For
 * a program that computes in double precision from typed values, such as
 * uplimit_unified_interval. Statuses and null rules as uplimit_read_real, which refuses
 * exactly the texts this refuses: a text has a double exactly when it has a Real. */
UPLIMIT_API int uplimit_read_double(const char *text, size_t length, double *value);

/* Why a number text is not a count (uplimit_read_count's *reason). */
#define UPLIMIT_COUNT_NEGATIVE 1 /* a negative number (-0 is the count 0) */
#define UPLIMIT_COUNT_FRACTION 2 /* not a whole number, by its exact value: 3.0000000000000001 */
#define UPLIMIT_COUNT_TOO_LARGE 3 /* beyond 9223372036854775807 */

/* A count typed as a number text: its exact decimal value a whole number from 0 to 2^63 - 1,
 * however it is written (3.0, 1e3, 2D+02 and -0 are counts). Returns UPLIMIT_OK and sets *n;
 * for a text that is not a number, the status of uplimit_read_double (6102, 6103, 6104); for a
 * number that is not a count, UPLIMIT_INVALID_ARGUMENT, and *reason (when reason is not null)
 * says why. A null text or n is UPLIMIT_INVALID_ARGUMENT with *reason 0. *n is left unchanged
 * on an error. */
UPLIMIT_API int uplimit_read_count(const char *text, size_t length, int64_t *n, int *reason);


/* n unified intervals: lower[i], upper[i] and, when status is not null, status[i] as
 * uplimit_unified_interval gives them for cl[i], x0[i], sigma[i], bit for bit (the ends
 * unchanged where status[i] is not 0). Returns how many statuses are non-zero. Each level's
 * quantiles are computed once per call rather than once per element (eight levels are kept at
 * a time), so a column at a few levels takes about half the time of one call an element
 * (0.23 us an element against 0.48 us in README.md's figures). All on the calling thread.
 * When n > 0 and an array pointer other than status is null, or an output (lower, upper,
 * status) shares a byte with an input array or with another output, the call is refused: it
 * returns (size_t)-1 and writes nothing. The input arrays may share storage with each other.
 * With n = 0 it returns 0 and reads no pointer. */
UPLIMIT_API size_t uplimit_unified_interval_n(size_t n, const double *cl, const double *x0,
                                              const double *sigma, double *lower,
                                              double *upper, int *status);

/* ---- Limits in double precision ----
 *
 * The limits physicists quote, for a Gaussian measurement x0 +- sigma of a mean mu >= 0 and for
 * a count n over a known expected background b of a signal mean s >= 0. Double precision
 * throughout, independent of the console's single-precision arithmetic (which keeps its own
 * bytes: far below zero its recommended limit is far out; uplimit_gauss_bayes is right there).
 * Each result is within 1e-9 absolute (in units of sigma, or counts) or 1e-12 relative of the
 * exact value, whichever is larger, for cl from 0.5 to 0.9999 and every count and background
 * a method takes. The count methods take n from 0 to 2^63 - 1 and b from 0 to 1e6 (any b at
 * n = 0); the unified interval n below 2^53, b to 1e5 and cl from 0.5; the expected limits the
 * same b as their method. Beyond those backgrounds double precision cannot hold a limit near
 * zero to the bound (s = (s + b) - b loses the digits of s). A background below 2^-300 is taken
 * as 0 (no limit moves by more than 1e-87). Every function returns UPLIMIT_OK,
 * UPLIMIT_NOT_FINITE for a NaN or infinite argument, UPLIMIT_INVALID_ARGUMENT for an argument
 * outside its domain (cl outside (0, 1), or [0.5, 1) for the unified methods of a Gaussian;
 * sigma <= 0; n < 0; b < 0; an unknown method or ordering; a null output),
 * UPLIMIT_UNIFIED_LEVEL, UPLIMIT_BACKGROUND_RANGE or UPLIMIT_UNIFIED_RANGE for a count method's
 * rule above (uplimit_message('A', status) has its words), or UPLIMIT_OVERFLOW for a result
 * beyond the double range; the outputs are left unchanged on an error. */

/* Methods, for the functions that take one. */
#define UPLIMIT_CLASSICAL 0   /* the Neyman upper limit */
#define UPLIMIT_BAYES 1       /* a flat prior on the mean >= 0 */
#define UPLIMIT_UNIFIED 2     /* the unified interval's upper end, the tables' convention */
#define UPLIMIT_UNIFIED_RAW 3 /* the unified interval's upper end, the construction as it is */

/* Orderings of uplimit_poisson_unified. */
#define UPLIMIT_FC_TABLES 0 /* the published tables' convention: the upper end is the supremum
                               of the raw upper end over every background b' >= b, so that it
                               never rises as b grows */
#define UPLIMIT_FC_RAW 1    /* the construction as it stands; where the accepted s have a gap,
                               the interval is their hull */

/* What an upper limit is expected to be when there is no signal: the mean over the
 * background-only outcomes (the "average upper limit", the sensitivity), and the limits at the
 * outcomes of quantile 1/2 (median), Phi(-2), Phi(-1), Phi(1) and Phi(2). */
struct uplimit_expected {
  double mean;
  double median;
  double minus2;
  double minus1;
  double plus1;
  double plus2;
};

/* ---- the methods, generated by scripts/make_methods.py from src/lib/methods.toml ---- */

/* The rules by which the methods refuse an element (an array call's `rule`; their words
 * from uplimit_message(UPLIMIT_KIND_RULE, rule)). */
#define UPLIMIT_RULE_FINITE 1
#define UPLIMIT_RULE_LEVEL 2
#define UPLIMIT_RULE_GAUSS_UNIFIED_LEVEL 3
#define UPLIMIT_RULE_COUNT_UNIFIED_LEVEL 4
#define UPLIMIT_RULE_SIGMA 5
#define UPLIMIT_RULE_COUNT 6
#define UPLIMIT_RULE_BACKGROUND 7
#define UPLIMIT_RULE_BACKGROUND_RANGE 8
#define UPLIMIT_RULE_UNIFIED_RANGE 9
#define UPLIMIT_RULE_METHOD 10
#define UPLIMIT_RULE_ORDERING 11
#define UPLIMIT_RULE_OUTPUT 12
#define UPLIMIT_RULE_OVERFLOW 13
#define UPLIMIT_RULE_STOPPED 14
#define UPLIMIT_RULE_ON_COUNT 15
#define UPLIMIT_RULE_OFF_COUNT 16
#define UPLIMIT_RULE_TAU 17
#define UPLIMIT_RULE_SIGNAL 18
#define UPLIMIT_RULE_ASIMOV_BACKGROUND 19
#define UPLIMIT_RULE_BACKGROUND_SD 20
#define UPLIMIT_RULE_BACKGROUND_FORM 21
#define UPLIMIT_RULE_SIDEBAND_COUNT 22
#define UPLIMIT_RULE_EFFICIENCY_FORM 23
#define UPLIMIT_RULE_EFFICIENCY 24
#define UPLIMIT_RULE_EFFICIENCY_SD 25
#define UPLIMIT_RULE_TRIALS 26
#define UPLIMIT_RULE_NULL_INPUT 27
#define UPLIMIT_RULE_BOUNDED 28
#define UPLIMIT_RULE_IMPROPER_POSTERIOR 29
#define UPLIMIT_RULE_BAYES_COUNT_RANGE 30

/* The forms of a record's form fields. */
#define UPLIMIT_KNOWN 0
#define UPLIMIT_GAUSS 1
#define UPLIMIT_SIDEBAND 2
#define UPLIMIT_BINOMIAL 2

/* bounded of uplimit_profile_interval. */
#define UPLIMIT_BOUNDED 1
#define UPLIMIT_UNBOUNDED 0

/* A count with its background and efficiency, each known, Gaussian or counted. The fields of a form
 * not chosen are 0 (eff may be 0 or 1 beside eff_k of eff_m). */
struct uplimit_counts {
  /* The observed count `n`. */
  int64_t n;
  /* The background's form: UPLIMIT_KNOWN (b), UPLIMIT_GAUSS (b +- b_sd) or UPLIMIT_SIDEBAND (off,
   * tau). */
  int background;
  /* The expected background `b`, 0 or more (known, or the Gaussian measurement's value). */
  double b;
  /* The background's standard deviation `b_sd`, 0 or more (0: known). */
  double b_sd;
  /* The sideband's count `off`. */
  int64_t off;
  /* The sideband's size over the signal region's, `tau` above 0. */
  double tau;
  /* The efficiency's form: UPLIMIT_KNOWN (eff), UPLIMIT_GAUSS (eff +- eff_sd) or UPLIMIT_BINOMIAL
   * (eff_k of eff_m). */
  int efficiency;
  /* The efficiency `eff` above 0 (known, or the Gaussian measurement's value); any positive scale,
   * a luminosity too. */
  double eff;
  /* The efficiency's standard deviation `eff_sd`, 0 or more (0: known). */
  double eff_sd;
  /* The efficiency's successes `eff_k`, 0 to eff_m. */
  int64_t eff_k;
  /* The efficiency's trials `eff_m`, at least 1. */
  int64_t eff_m;
};

/* Gaussian: x0 + sigma z(cl), z the standard normal quantile. */
UPLIMIT_API int uplimit_gauss_classical(double cl, double x0, double sigma, double *upper);

/* Gaussian, a flat prior on mu >= 0: the u with P(mu <= u | x0) = cl (the recommended limit,
 * computed through the tails so that it is right for every x0: 0.412618 sigma at x0 = -5.2 sigma,
 * cl = 0.9). */
UPLIMIT_API int uplimit_gauss_bayes(double cl, double x0, double sigma, double *upper);

/* The unified (Feldman-Cousins) confidence interval [*lower, *upper] for the mean mu >= 0 of a
 * Gaussian of standard deviation sigma, from one observation x0, at confidence level cl: the
 * likelihood-ratio ordered construction, which goes over from an upper limit to a two-sided
 * interval as x0 grows and is never empty. Double precision throughout (not the console's single-
 * precision computation). The returned interval always holds the exact one, with 0 <= *lower <=
 * *upper: each end is rounded outward by a bound on its error. For |x0/sigma| <= 50 and cl from 0.5
 * to 0.9999 each end is within 1e-9 sigma of the exact construction (in practice within 1.5e-13
 * sigma); farther out the roundings of x0/sigma and of the ends add a few units in the last place
 * of the end. Returns UPLIMIT_OK, or UPLIMIT_INVALID_ARGUMENT when cl is not in [0.5, 1) (below 0.5
 * the ordering ties every x <= 0 at mu = 0, and the construction is not defined), sigma is not a
 * positive finite number, x0 is not finite, or lower or upper is null; UPLIMIT_OVERFLOW when an
 * end, rounded outward, lies beyond the double range. The outputs are left unchanged on an error. */
UPLIMIT_API int uplimit_unified_interval(double cl, double x0, double sigma, double *lower,
                                         double *upper);

/* Gaussian, mu = 0: the band of `method`'s upper limit at x0 = sigma z(q), and its mean over x0 ~
 * N(0, sigma^2). */
UPLIMIT_API int uplimit_gauss_expected(int method, double cl, double sigma,
                                       struct uplimit_expected *out);

/* Poisson: the s with P(N <= n | s + b) = 1 - cl. Negative where b is large against n: returned as
 * computed (it says the count is low for the background, not that s < 0 is possible). */
UPLIMIT_API int uplimit_poisson_classical(double cl, int64_t n, double b, double *upper);

/* Poisson, a flat prior on s >= 0: the s with P(N <= n | s + b) / P(N <= n | b) = 1 - cl (for one
 * count the same as the CLs limit). */
UPLIMIT_API int uplimit_poisson_bayes(double cl, int64_t n, double b, double *upper);

/* Poisson: the unified (Feldman-Cousins) interval [*lower, *upper], counts accepted in decreasing
 * likelihood ratio P(n | s + b) / P(n | max(0, n - b) + b) until their probability reaches cl, each
 * end a root of the construction itself. `ordering` is UPLIMIT_FC_TABLES (what every front end
 * gives) or UPLIMIT_FC_RAW. They differ where a larger background would give a larger upper end: n
 * = 0, cl = 0.9, b = 3 gives 1.08 with the tables' convention, 0.95 raw. Where a published table
 * sampled b' on a grid, the exact supremum can exceed its entry: n = 0, b = 2 gives 1.2651 (printed
 * 1.26), from a narrow piece of the accepted set that appears at b' = 2.3240. */
UPLIMIT_API int uplimit_poisson_unified(double cl, int64_t n, double b, int ordering, double *lower,
                                        double *upper);

/* Poisson, s = 0: the mean of `method`'s upper limit over n ~ Poisson(b), and its band, the limit
 * at the smallest n with P(N <= n | b) >= q. */
UPLIMIT_API int uplimit_poisson_expected(int method, double cl, double b,
                                         struct uplimit_expected *out);

/* Poisson: the p-value of n counts over a known background b, P(N >= n | b): 1 at n = 0, 0 for n >=
 * 1 at b = 0, and 0 only where it lies below the double range otherwise. Within 1.4e-13 relative
 * down to p = 1e-30 and 1.5e-12 at the smallest normal double. Takes any count and any finite b >=
 * 0. */
UPLIMIT_API int uplimit_poisson_p(int64_t n, double b, double *p);

/* Poisson: the one-sided Gaussian significance of n counts over a known background b, the Z with
 * Q(Z) = P(N >= n | b), Q the standard normal upper tail. Computed from ln p, never from p, so that
 * it stays exact where p underflows (Z = 134.2 where ln p = -9000); negative where p > 1/2. n = 0
 * gives -HUGE_VAL and n >= 1 at b = 0 gives HUGE_VAL, with status UPLIMIT_OK: they are the answer,
 * not an overflow. Within 1e-12 absolutely or relatively, whichever is larger, for ln p >= -9000. */
UPLIMIT_API int uplimit_poisson_z(int64_t n, double b, double *z);

/* On/off: the profile-likelihood significance of n_on counts in a signal region over n_off in a
 * background region tau times larger (Li and Ma's equation 17 with alpha = 1 / tau), signed by the
 * excess n_on - n_off / tau; 0 ln 0 = 0, and neither count need be whole. z_lima(5, 1, 1) is
 * 1.7061746; z_lima(10, 23, 10) is 3.4434155. Within 1e-9 absolutely or 1e-12 relatively. */
UPLIMIT_API int uplimit_z_lima(double n_on, double n_off, double tau, double *z);

/* The median discovery significance of a signal s over a background b known to within b_sd, from
 * the Asimov data set: sqrt(2 ((s + b) ln(1 + s / b) - s)) at b_sd = 0, the profile likelihood's
 * with that uncertainty otherwise. asimov_z(50, 100, 0) is 4.65183, (50, 100, 7) 3.71953, (50, 100,
 * 10) 3.17297. Within 1e-12 relatively or some 1e-16 sqrt(b + b_sd^2) absolutely. */
UPLIMIT_API int uplimit_asimov_z(double s, double b, double b_sd, double *z);

/* On/off: the binomial ratio test's significance of n_on counts in a signal region over n_off in a
 * background region tau times larger: p = I_x(n_on, n_off + 1) at x = 1 / (1 + tau) (the
 * regularized incomplete beta function) and Z with Q(Z) = p. Computed from ln p, so that it stays
 * exact where p underflows; neither count need be whole. n_on = 0 gives p = 1 and -HUGE_VAL with
 * status UPLIMIT_OK: the answer, not an overflow. z_bi(4, 5, 5) is 1.6643476; z_bi(2119449,
 * 23650096, 11.21) is 6.4044925. Within 1e-9 absolutely or 1e-10 relatively. */
UPLIMIT_API int uplimit_z_bi(double n_on, double n_off, double tau, double *z);

/* The median expected CLs upper limit on a signal over a background b known to within b_sd, in the
 * asymptotic approximation: the s with sqrt(q_A(s)) = z((1 + cl) / 2) on the background-only Asimov
 * data set, the background profiled (a control count measures it to b_sd; b_sd = 0: known).
 * asimov_limit(0.95, 50, 7) is 19.7090, (0.95, 100, 0.1) 20.9014, (0.95, 50, 50) 52.7090. Within
 * 1e-10 relatively. */
UPLIMIT_API int uplimit_asimov_limit(double cl, double b, double b_sd, double *upper);

/* The profile-likelihood interval [*lower, *upper] on s >= 0 for counts->n counts of Poisson mean
 * eff * s + bkg, the background and the efficiency each known, Gaussian or counted (struct
 * uplimit_counts): the s where 2 [ln L(best) - ln L(s, nuisances at their best for s)] is at most
 * the chi-square quantile (1 degree) at cl, each nuisance profiled exactly within its bounds (bkg
 * >= 0, eff >= 0, a binomial eff <= 1). `bounded` is UPLIMIT_BOUNDED (the best fit over s >= 0) or
 * UPLIMIT_UNBOUNDED (over every s with eff * s + bkg >= 0); an interval that is then empty is NaN,
 * NaN with status UPLIMIT_OK. Where the statistic stays below the quantile as s grows (a Gaussian
 * efficiency with eff / eff_sd small, or eff_k = 0), *upper is HUGE_VAL with status UPLIMIT_OK. n =
 * 10, off = 3, tau = 2.5, eff = 0.9 +- 0.05, cl 0.95 gives [3.88417, 18.45826]. Within 1e-9
 * absolutely or 1e-10 relatively. */
UPLIMIT_API int uplimit_profile_interval(double cl, const struct uplimit_counts *counts,
                                         int bounded, double *lower, double *upper);

/* The Bayesian upper limit *upper on s for counts->n counts of Poisson mean eff * s + bkg: a flat
 * prior on s >= 0, the background and the efficiency integrated over their priors (struct
 * uplimit_counts): a known b, a Gaussian b +- b_sd truncated to bkg >= 0, or a sideband (a flat
 * prior on bkg, so bkg ~ Gamma(off + 1, rate tau)); a known eff, a Gamma prior of mean eff and
 * standard deviation eff_sd, or Beta(eff_k + 1, eff_m - eff_k + 1). P(s <= *upper | n) = cl. With
 * both known it is uplimit_poisson_bayes's limit divided by eff. Refused where the posterior is
 * improper (eff_sd >= eff, eff_k = 0), for b above 1e6 (n > 0), and for n above 1e5 with an
 * uncertain nuisance. n = 10, off = 3, tau = 2.5, eff = 0.9 +- 0.05, cl 0.95 gives 17.42399. Within
 * 1e-9 absolutely or 1e-10 relatively. */
UPLIMIT_API int uplimit_bayes_upper(double cl, const struct uplimit_counts *counts, double *upper);

/* ---- end of the generated methods ---- */








/* ---- The methods over arrays ----
 *
 * For each method above, uplimit_NAME_array computes `size` elements: element i as
 * uplimit_NAME gives it for the i-th element of each array argument (a method or an ordering
 * is one for the whole call), into the i-th element of each output, bit for bit. Outputs are
 * left unchanged where an element is refused. status[i] receives the element's status and
 * rule[i] the number of the rule that refused it (0 where it was computed): its words are
 * uplimit_message(UPLIMIT_KIND_RULE, rule[i]), so that a caller can say why an element was
 * refused in the library's words. A caller of the one-element function that wants the reason
 * calls the array form with size 1. Either array may be null. Returns how many elements have a
 * non-zero status.
 *
 * threads: how many threads may compute, the calling thread one of them; 0 for as many as
 * the CPUs the process may run on (its affinity mask), 1 for the calling thread alone. Threads
 * take blocks of elements in turn; no thread outlives the call.
 *
 * stop: null, or a flag the caller owns. It is read (atomically) before each block is taken;
 * once it is non-zero no further block starts, the blocks under way are finished, and the
 * elements never started get UPLIMIT_STOPPED (rule 14) with their outputs unchanged. Set it
 * from another thread, or from a signal handler through a volatile sig_atomic_t-sized int, to
 * end a long call early.
 *
 * When size > 0 and an array other than status and rule is null, or an output, status or rule
 * shares a byte with any other array of the call, the call is refused: it returns (size_t)-1
 * and writes nothing. The inputs may share storage with each other. With size 0 it returns 0
 * and reads no pointer. */

/* ---- generated by scripts/make_methods.py from src/lib/methods.toml: edit those ---- */

/* uplimit_gauss_classical over arrays. */
UPLIMIT_API size_t uplimit_gauss_classical_array(size_t size, const double *cl, const double *x0,
                                                 const double *sigma, double *upper, int *status,
                                                 int *rule, unsigned threads, const int *stop);

/* uplimit_gauss_bayes over arrays. */
UPLIMIT_API size_t uplimit_gauss_bayes_array(size_t size, const double *cl, const double *x0,
                                             const double *sigma, double *upper, int *status,
                                             int *rule, unsigned threads, const int *stop);

/* uplimit_unified_interval over arrays. */
UPLIMIT_API size_t uplimit_unified_interval_array(size_t size, const double *cl, const double *x0,
                                                  const double *sigma, double *lower, double *upper,
                                                  int *status, int *rule, unsigned threads,
                                                  const int *stop);

/* uplimit_gauss_expected over arrays. */
UPLIMIT_API size_t uplimit_gauss_expected_array(size_t size, int method, const double *cl,
                                                const double *sigma, struct uplimit_expected *out,
                                                int *status, int *rule, unsigned threads,
                                                const int *stop);

/* uplimit_poisson_classical over arrays. */
UPLIMIT_API size_t uplimit_poisson_classical_array(size_t size, const double *cl, const int64_t *n,
                                                   const double *b, double *upper, int *status,
                                                   int *rule, unsigned threads, const int *stop);

/* uplimit_poisson_bayes over arrays. */
UPLIMIT_API size_t uplimit_poisson_bayes_array(size_t size, const double *cl, const int64_t *n,
                                               const double *b, double *upper, int *status,
                                               int *rule, unsigned threads, const int *stop);

/* uplimit_poisson_unified over arrays. */
UPLIMIT_API size_t uplimit_poisson_unified_array(size_t size, const double *cl, const int64_t *n,
                                                 const double *b, int ordering, double *lower,
                                                 double *upper, int *status, int *rule,
                                                 unsigned threads, const int *stop);

/* uplimit_poisson_expected over arrays. */
UPLIMIT_API size_t uplimit_poisson_expected_array(size_t size, int method, const double *cl,
                                                  const double *b, struct uplimit_expected *out,
                                                  int *status, int *rule, unsigned threads,
                                                  const int *stop);

/* uplimit_poisson_p over arrays. */
UPLIMIT_API size_t uplimit_poisson_p_array(size_t size, const int64_t *n, const double *b,
                                           double *p, int *status, int *rule, unsigned threads,
                                           const int *stop);

/* uplimit_poisson_z over arrays. */
UPLIMIT_API size_t uplimit_poisson_z_array(size_t size, const int64_t *n, const double *b,
                                           double *z, int *status, int *rule, unsigned threads,
                                           const int *stop);

/* uplimit_z_lima over arrays. */
UPLIMIT_API size_t uplimit_z_lima_array(size_t size, const double *n_on, const double *n_off,
                                        const double *tau, double *z, int *status, int *rule,
                                        unsigned threads, const int *stop);

/* uplimit_asimov_z over arrays. */
UPLIMIT_API size_t uplimit_asimov_z_array(size_t size, const double *s, const double *b,
                                          const double *b_sd, double *z, int *status, int *rule,
                                          unsigned threads, const int *stop);

/* uplimit_z_bi over arrays. */
UPLIMIT_API size_t uplimit_z_bi_array(size_t size, const double *n_on, const double *n_off,
                                      const double *tau, double *z, int *status, int *rule,
                                      unsigned threads, const int *stop);

/* uplimit_asimov_limit over arrays. */
UPLIMIT_API size_t uplimit_asimov_limit_array(size_t size, const double *cl, const double *b,
                                              const double *b_sd, double *upper, int *status,
                                              int *rule, unsigned threads, const int *stop);

/* uplimit_profile_interval over arrays. */
UPLIMIT_API size_t uplimit_profile_interval_array(size_t size, const double *cl,
                                                  const struct uplimit_counts *counts, int bounded,
                                                  double *lower, double *upper, int *status,
                                                  int *rule, unsigned threads, const int *stop);

/* uplimit_bayes_upper over arrays. */
UPLIMIT_API size_t uplimit_bayes_upper_array(size_t size, const double *cl,
                                             const struct uplimit_counts *counts, double *upper,
                                             int *status, int *rule, unsigned threads,
                                             const int *stop);

/* ---- end of the generated array calls ---- */

/* The words of a status of the given kind (UPLIMIT_KIND_FAULT, ...): "division by zero
 * (sigma = 0)" for ('M', 6103), "value is not a number" for ('F', 6103), "expected 3 numbers
 * (cl x0 sigma)" for ('T', 6001). A static NUL-terminated string, or NULL for a pair without
 * words (any status of UPLIMIT_OK among them). These are the words of the C++ Error::message(),
 * the Python module's exceptions, uplimit-table's messages and the web page; the console's
 * reports have the same words, except that for the faults uplimit_compute returns it writes
 * its own shorter ones ("floating-point error: divide by zero"). */
UPLIMIT_API const char *uplimit_message(int kind, int number);

/* The library's version, "MAJOR.MINOR.PATCH": a static string, never null. */
UPLIMIT_API const char *uplimit_version(void);

/* The path uplimit_compute_n takes through its passes, a static string: "avx512" or "avx2"
 * (x86-64 vector units), "neon" (arm64) or "scalar". Chosen once per process, at the first call
 * that needs it: the widest this processor runs, or the one the environment variable
 * UPLIMIT_PASS names if this processor runs it (a wider one than it has gives the widest it has;
 * an unknown name is ignored). Every path gives the same results and statuses. */
UPLIMIT_API const char *uplimit_pass_path(void);

#ifdef __cplusplus
}
#endif

#endif /* UPLIMIT_UPLIMIT_H */
