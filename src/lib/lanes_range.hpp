// The loop of a vector path: width elements at a time through the pass on lanes, the lanes it
// marks and the last few elements through the pass on one element.
//
// Included only by the files of the vector paths, each compiled for its own instruction set, and
// instantiated with that file's own lane type (internal linkage): nothing here may call an inline
// function shared with the rest of the library, whose one copy the linker could take from a file
// built for a processor that the caller does not have. The functions it calls are the core's
// templates and the library's compiled functions.
#pragma once

#include <cstddef>

#include "core/exact/pass_lanes.hpp"
#include "lib/pass_paths.hpp"
#include "uplimit/uplimit.h"

namespace uplimit::lib {

template <class L>
std::size_t compute_range_lanes(std::size_t begin, std::size_t end, const float* cl,
                                const float* x0, const float* sigma, uplimit_result* results,
                                int* status) noexcept {
  constexpr std::size_t width = L::width;
  std::size_t faults = 0;
  std::size_t i = begin;
  for (; end - i >= width; i += width) {
    const typename L::D c = L::load_reals(cl + i);
    const typename L::D x = L::load_reals(x0 + i);
    const typename L::D s = L::load_reals(sigma + i);
    const typename L::M usable = lanes::usable_inputs<L>(c, x, s);
    if (L::lanes(usable) == 0) [[unlikely]] {
      // None for the lanes (a run of missing values, say): no vector work to throw away.
      faults += compute_range_scalar(i, i + width, cl, x0, sigma, results, status);
      continue;
    }
    const lanes::PassLanes<L> r = lanes::compute_pass<L>(c, x, s, usable);
    // As the interface delivers one pass: a NaN in place of the recommended limit where p_neg < 1
    // fails (where the console prints its notice).
    const typename L::D recommended =
        L::select(L::lt(r.p_neg, L::splat(1.0)), r.x_pdg, L::splat(__builtin_nan("")));
    float simple[width];
    float pdg[width];
    float p_neg[width];
    L::store_reals(simple, r.x_simple);
    L::store_reals(pdg, recommended);
    L::store_reals(p_neg, r.p_neg);
    const unsigned redo = L::lanes(r.redo);
    for (std::size_t k = 0; k < width; ++k) {
      if ((redo >> k) & 1U) [[unlikely]] {
        const int s = compute_one(cl[i + k], x0[i + k], sigma[i + k], &results[i + k]);
        if (s != UPLIMIT_OK) ++faults;
        if (status != nullptr) status[i + k] = s;
        continue;
      }
      results[i + k] = uplimit_result{simple[k], pdg[k], p_neg[k]};
      if (status != nullptr) status[i + k] = UPLIMIT_OK;
    }
  }
  return faults + compute_range_scalar(i, end, cl, x0, sigma, results, status);
}

}  // namespace uplimit::lib
