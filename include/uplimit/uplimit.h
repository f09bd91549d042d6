/* uplimit: upper limits for a Gaussian measurement of a quantity that cannot be negative.
 *
 * The C interface of the library (C99; plain types only, usable through any foreign-function
 * interface). Every call computes exactly what the console program computes for the same typed
 * values, bit for bit, in single-precision Reals. Every call is thread-safe and reentrant: none
 * ends the process, writes to a descriptor, or touches global mutable state.
 */
#ifndef UPLIMIT_UPLIMIT_H
#define UPLIMIT_UPLIMIT_H

#include <stddef.h>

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

/* The kinds of status for uplimit_message: a number alone does not name one (6103 is both the
 * fault "division by zero" and the text that is not a number). The letters are those that
 * the console and uplimit-table write before the number. */
#define UPLIMIT_KIND_FAULT 'M'    /* a fault of the arithmetic: uplimit_compute's statuses */
#define UPLIMIT_KIND_READ 'F'     /* the console's F reports: uplimit_read_real's statuses */
#define UPLIMIT_KIND_TABLE 'T'    /* uplimit-table's statuses of a row: 6001, 6002 */
#define UPLIMIT_KIND_ARGUMENT 'A' /* the negative statuses, and UPLIMIT_OVERFLOW of
                                     uplimit_unified_interval */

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
 * shared among the processor's cores. */
UPLIMIT_API size_t uplimit_compute_n(size_t n, const float *cl, const float *x0,
                                     const float *sigma, struct uplimit_result *results,
                                     int *status);

/* The console's 15-character value field of x (seven significant digits, right-aligned, fixed
 * form for 1 <= |x| < 1e7, exponent form otherwise), then a NUL. With field null it returns
 * without writing anything. */
UPLIMIT_API void uplimit_format_field(float x, char field[16]);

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

/* The unified (Feldman-Cousins) confidence interval [*lower, *upper] for the mean mu >= 0 of a
 * Gaussian of standard deviation sigma, from one observation x0, at confidence level cl: the
 * likelihood-ratio ordered construction, which goes over from an upper limit to a two-sided
 * interval as x0 grows and is never empty. Double precision throughout (not the console's
 * single-precision computation). The returned interval always holds the exact one, with
 * 0 <= *lower <= *upper: each end is rounded outward by a bound on its error. For
 * |x0/sigma| <= 50 and cl from 0.5 to 0.9999 each end is within 1e-9 sigma of the exact
 * construction (in practice within 1.5e-13 sigma); farther out the roundings of x0/sigma and
 * of the ends add a few units in the last place of the end. Returns UPLIMIT_OK, or UPLIMIT_INVALID_ARGUMENT when
 * cl is not in [0.5, 1) (below 0.5 the ordering ties every x <= 0 at mu = 0, and the
 * construction is not defined), sigma is not a positive finite number, x0 is not finite, or
 * lower or upper is null; UPLIMIT_OVERFLOW when an end, rounded outward, lies beyond the
 * double range. The outputs are left unchanged on an error. */
UPLIMIT_API int uplimit_unified_interval(double cl, double x0, double sigma, double *lower,
                                         double *upper);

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

#ifdef __cplusplus
}
#endif

#endif /* UPLIMIT_UPLIMIT_H */
