// The raw Poisson unified interval beside the grid construction (fc_grid_peer.c) on the same
// inputs, in one run: for each (n, b) at cl = 0.9 the library's interval and the grid's, their
// differences, and the time of each, the library's as the mean of repeated calls. The times
// are only printed and compared as ratios; nothing here judges them.
//
// Usage: unified_vs_grid [--quick] [--counts-from-n]
//   --quick          n, b in {0, 16, 48} instead of the 7 x 7 grid up to 96 and 99
//   --counts-from-n  the peer's counts end at n + b + 10 sqrt(n + b + 1) + 20 instead of past
//                    the largest mean on its grid (shows what that shorter range does)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fc_grid_peer.h"
#include "uplimit/uplimit.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Interval {
  double lower = 0.0;
  double upper = 0.0;
};

// Mean time of one library call, over as many calls as fill about 50 ms.
double library_seconds(double cl, std::int64_t n, double b, Interval& out) {
  long calls = 0;
  const auto start = Clock::now();
  double elapsed = 0.0;
  do {
    if (uplimit_poisson_unified(cl, n, b, UPLIMIT_FC_RAW, &out.lower, &out.upper) != UPLIMIT_OK) {
      return -1.0;
    }
    ++calls;
    elapsed = seconds_since(start);
  } while (elapsed < 0.05 || calls < 3);
  return elapsed / static_cast<double>(calls);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  fc_grid_count_range range = FC_GRID_COUNTS_FROM_TOP_MEAN;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--counts-from-n") == 0) {
      range = FC_GRID_COUNTS_FROM_N;
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--counts-from-n]\n", argv[0]);
      return 2;
    }
  }
  const double cl = 0.9;
  const double step = 0.005;
  std::vector<std::int64_t> counts;
  std::vector<double> backgrounds;
  if (quick) {
    counts = {0, 16, 48};
    backgrounds = {0.0, 16.0, 48.0};
  } else {
    for (int i = 0; i < 7; ++i) {
      counts.push_back(16 * i);
      backgrounds.push_back(16.5 * i);
    }
  }

  std::printf("%4s %6s  %10s %10s  %10s %10s  %8s  %10s %10s %9s\n", "n", "b", "lib lower",
              "lib upper", "grid lower", "grid upper", "max diff", "lib us", "grid ms", "ratio");
  double library_total = 0.0;
  double grid_total = 0.0;
  double worst = 0.0;
  std::vector<double> ratios;
  for (const std::int64_t n : counts) {
    for (const double b : backgrounds) {
      Interval lib;
      const double lib_time = library_seconds(cl, n, b, lib);
      Interval grid;
      const auto start = Clock::now();
      const int grid_status = fc_grid_interval(cl, n, b, step, range, &grid.lower, &grid.upper);
      const double grid_time = seconds_since(start);
      if (lib_time < 0.0 || grid_status != 0) {
        std::fprintf(stderr, "n = %lld, b = %g: no interval (library %s, grid %d)\n",
                     static_cast<long long>(n), b, lib_time < 0.0 ? "failed" : "ok", grid_status);
        return 1;
      }
      const double diff =
          std::max(std::fabs(lib.lower - grid.lower), std::fabs(lib.upper - grid.upper));
      worst = std::max(worst, diff);
      library_total += lib_time;
      grid_total += grid_time;
      ratios.push_back(grid_time / lib_time);
      std::printf("%4lld %6.1f  %10.6f %10.6f  %10.3f %10.3f  %8.5f  %10.2f %10.1f %9.0f\n",
                  static_cast<long long>(n), b, lib.lower, lib.upper, grid.lower, grid.upper, diff,
                  lib_time * 1e6, grid_time * 1e3, grid_time / lib_time);
      std::fflush(stdout);
    }
  }
  std::sort(ratios.begin(), ratios.end());
  const std::size_t cases = ratios.size();
  const double median =
      cases % 2 == 1 ? ratios[cases / 2] : 0.5 * (ratios[cases / 2 - 1] + ratios[cases / 2]);
  std::printf(
      "\n%zu cases at cl = %.2f: library %.2f us, grid %.1f ms per interval (means); grid / "
      "library: total %.0f, median %.0f, from %.0f to %.0f; largest difference of an end %.5f "
      "(grid step %.3f)\n",
      cases, cl, library_total / static_cast<double>(cases) * 1e6,
      grid_total / static_cast<double>(cases) * 1e3, grid_total / library_total, median,
      ratios.front(), ratios.back(), worst, step);
  return 0;
}
