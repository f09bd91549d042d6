/* The unified Poisson interval the way it is commonly coded: on a grid of s. Only the speed
 * comparison uses it. */
#ifndef UPLIMIT_BENCH_FC_GRID_PEER_H
#define UPLIMIT_BENCH_FC_GRID_PEER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How far the counts of each s go. */
enum fc_grid_count_range {
  /* counts 0 to n + b + 10 sqrt(n + b + 1) + 20, whatever s is */
  FC_GRID_COUNTS_FROM_N = 0,
  /* counts 0 to x + 10 sqrt(x + 1) + 20 with x = s_max + b, the largest mean on the grid */
  FC_GRID_COUNTS_FROM_TOP_MEAN = 1
};

/* The interval for n over b at level cl: s from 0 in steps of `step` up to
 * n + 10 sqrt(n + 1) + 10; at each s the counts are ranked by their likelihood ratio with qsort
 * and accepted until their probability reaches cl; [*lower, *upper] are the first and last grid
 * points whose accepted counts hold n. Returns 0, or -1 when nothing could be allocated or no
 * grid point accepts n. */
int fc_grid_interval(double cl, int64_t n, double b, double step, enum fc_grid_count_range range,
                     double *lower, double *upper);

#ifdef __cplusplus
}
#endif

#endif
