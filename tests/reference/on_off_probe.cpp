// Reads lines "<method> x y z" on stdin, the method z_lima, z_bi, asimov_z or asimov_limit (its
// three arguments in the C order), or "beta a b tau" for the incomplete beta function's tails,
// and prints the core's results with 17 significant digits, for the independent checks in
// Python (core/methods/on_off_oracle.py).
#include <cstdio>
#include <cstring>

#include "core/methods/asimov.hpp"
#include "core/methods/asimov_limit.hpp"
#include "core/methods/beta.hpp"
#include "core/methods/on_off.hpp"
#include "core/methods/z_bi.hpp"

int main() {
  char word[32];
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  while (std::scanf("%31s %lf %lf %lf", word, &x, &y, &z) == 4) {
    if (std::strcmp(word, "beta") == 0) {
      const uplimit::detail::BetaTails t = uplimit::detail::beta_tails(x, y, z);
      std::printf("%.17g %.17g %.17g %.17g\n", t.p, t.q, t.log_p, t.log_q);
      continue;
    }
    double r = 0.0;
    if (std::strcmp(word, "z_lima") == 0) {
      r = uplimit::z_lima(x, y, z);
    } else if (std::strcmp(word, "z_bi") == 0) {
      r = uplimit::z_bi(x, y, z);
    } else if (std::strcmp(word, "asimov_z") == 0) {
      r = uplimit::asimov_z(x, y, z);
    } else if (std::strcmp(word, "asimov_limit") == 0) {
      r = uplimit::asimov_limit(x, y, z);
    } else {
      return 2;
    }
    std::printf("%.17g\n", r);
  }
  return 0;
}
