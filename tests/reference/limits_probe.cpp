// Reads lines "unified cl n b raw" (raw 0 or 1) or "expected method cl b" on stdin and prints
// the core's results with 17 significant digits, for the independent checks in Python.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/methods/limits.hpp"

int main() {
  char word[32];
  while (std::scanf("%31s", word) == 1) {
    if (std::strcmp(word, "unified") == 0) {
      double cl = 0.0;
      long long n = 0;
      double b = 0.0;
      int raw = 0;
      if (std::scanf("%lf %lld %lf %d", &cl, &n, &b, &raw) != 4) return 2;
      const uplimit::Interval r =
          uplimit::poisson_unified(cl, static_cast<std::int64_t>(n), b, raw != 0);
      std::printf("%.17g %.17g\n", r.lower, r.upper);
    } else if (std::strcmp(word, "expected") == 0) {
      char method[32];
      double cl = 0.0;
      double b = 0.0;
      if (std::scanf("%31s %lf %lf", method, &cl, &b) != 3) return 2;
      uplimit::Method m = uplimit::Method::unified;
      if (std::strcmp(method, "classical") == 0) m = uplimit::Method::classical;
      if (std::strcmp(method, "bayes") == 0) m = uplimit::Method::bayes;
      if (std::strcmp(method, "unified_raw") == 0) m = uplimit::Method::unified_raw;
      const uplimit::Expected e = uplimit::poisson_expected(m, cl, b);
      std::printf("%.17g %.17g %.17g %.17g %.17g %.17g\n", e.mean, e.minus2, e.minus1, e.median,
                  e.plus1, e.plus2);
    } else {
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
