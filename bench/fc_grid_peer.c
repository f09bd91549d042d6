/* The grid construction of the unified Poisson interval, written as it usually is, so that the
 * library's root finding can be timed against it on the same inputs. Nothing in the library
 * uses this file.
 *
 * For each grid value of s the counts get their probability P(m | s + b) and their likelihood
 * ratio against the best mean max(b, m), are sorted by that ratio, and are accepted in that
 * order until the accepted probability reaches cl. The ratio is kept as its logarithm,
 *   log R(m) = m log(s + b) - (s + b) - (m log max(b, m) - max(b, m)),
 * whose last term does not depend on s and is tabled once per interval, as is lgamma(m + 1):
 * the peer gets the same care with its arithmetic that a careful hand would give it, so that
 * the comparison is one of methods, not of sloppiness. */
#include "fc_grid_peer.h"

#include <math.h>
#include <stdlib.h>

struct ranked {
  double log_ratio;
  double probability;
  int64_t count;
};

/* Largest ratio first. */
static int by_ratio_descending(const void *a, const void *b) {
  const double x = ((const struct ranked *)a)->log_ratio;
  const double y = ((const struct ranked *)b)->log_ratio;
  return (x < y) - (x > y);
}

/* Whether n is among the counts accepted at mean x. */
static int accepts(double cl, int64_t n, double x, int64_t counts, const double *log_factorial,
                   const double *best_term, struct ranked *work) {
  if (x == 0.0) return n == 0; /* every probability sits at 0 */
  const double log_x = log(x);
  for (int64_t m = 0; m < counts; ++m) {
    const double mlog = (double)m * log_x;
    work[m].log_ratio = mlog - x - best_term[m];
    work[m].probability = exp(mlog - x - log_factorial[m]);
    work[m].count = m;
  }
  qsort(work, (size_t)counts, sizeof *work, by_ratio_descending);
  double sum = 0.0;
  for (int64_t i = 0; i < counts; ++i) {
    if (work[i].count == n) return 1;
    sum += work[i].probability;
    if (sum >= cl) return 0;
  }
  return 1; /* the counts ran out before cl: all of them were accepted */
}

int fc_grid_interval(double cl, int64_t n, double b, double step, enum fc_grid_count_range range,
                     double *lower, double *upper) {
  const double nd = (double)n;
  const double s_max = nd + 10.0 * sqrt(nd + 1.0) + 10.0;
  const double top = range == FC_GRID_COUNTS_FROM_N ? nd + b : s_max + b;
  const int64_t counts = (int64_t)floor(top + 10.0 * sqrt(top + 1.0) + 20.0) + 1;
  double *log_factorial = malloc((size_t)counts * sizeof *log_factorial);
  double *best_term = malloc((size_t)counts * sizeof *best_term);
  struct ranked *work = malloc((size_t)counts * sizeof *work);
  int found = 0;
  if (log_factorial != NULL && best_term != NULL && work != NULL) {
    for (int64_t m = 0; m < counts; ++m) {
      const double md = (double)m;
      const double best = md > b ? md : b;
      log_factorial[m] = lgamma(md + 1.0);
      best_term[m] = (m == 0 ? 0.0 : md * log(best)) - best;
    }
    /* The grid point i is i * step, not a running sum, so that no error accumulates. */
    const int64_t points = (int64_t)floor(s_max / step) + 1;
    for (int64_t i = 0; i < points; ++i) {
      const double s = (double)i * step;
      if (accepts(cl, n, s + b, counts, log_factorial, best_term, work)) {
        if (!found) *lower = s;
        *upper = s;
        found = 1;
      }
    }
  }
  free(log_factorial);
  free(best_term);
  free(work);
  return found ? 0 : -1;
}
