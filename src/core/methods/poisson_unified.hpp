// The unified interval of a count as the expected limits need it: from a neighbour's search, and
// with a bound on every method's limit that ends their mean's sum (expected.cpp).
#pragma once

#include <cstdint>

#include "core/methods/limits.hpp"

namespace uplimit {

// poisson_unified for a background already made effective (count_domain.hpp), the tables'
// supremum searched from *hint, the first appearing piece of a neighbouring count (0 where there
// is none), which is set to this count's; hint may be null.
[[nodiscard]] Interval poisson_unified_from(double cl, std::int64_t n, double b, bool raw,
                                            std::int64_t* hint);

// An upper bound B(k) on every method's upper limit at count k over b, from the Chernoff bound
// of poisson_unified.cpp: B(k) = nb + 4T/3 + sqrt(16T^2/9 + 2 nb T), nb = max(k, b),
// T = ln(4 / (1 - cl)).
[[nodiscard]] double limit_bound(double cl, std::int64_t k, double b);

}  // namespace uplimit
