// The ways the library runs passes over arrays, and the one it has chosen for this process.
//
// The pass on a vector of elements (core/pass_lanes.hpp) is compiled once per instruction set, in
// a file of its own that only the matching processor may run; the choice among them is made here,
// once per process, from the processor's features and the UPLIMIT_PASS environment variable.
// Every path gives every element the Reals and status of the pass on one element.
#pragma once

#include <cstddef>

#include "uplimit/uplimit.h"

namespace uplimit::lib {

enum class PassPath { scalar, avx2, avx512, neon };

// The path in use: chosen at the first call (thread-safe), the same for the rest of the process.
[[nodiscard]] PassPath pass_path() noexcept;
// Its name as UPLIMIT_PASS and uplimit_pass_path spell it: "scalar", "avx2", "avx512", "neon".
[[nodiscard]] const char* pass_path_name(PassPath path) noexcept;

// The passes of elements begin to end, their results and statuses written as uplimit_compute_n
// writes them; returns how many statuses are not UPLIMIT_OK. One function per path; the vector
// ones are defined only where the build has them.
std::size_t compute_range_scalar(std::size_t begin, std::size_t end, const float* cl,
                                 const float* x0, const float* sigma, uplimit_result* results,
                                 int* status) noexcept;
std::size_t compute_range_avx2(std::size_t begin, std::size_t end, const float* cl, const float* x0,
                               const float* sigma, uplimit_result* results, int* status) noexcept;
std::size_t compute_range_avx512(std::size_t begin, std::size_t end, const float* cl,
                                 const float* x0, const float* sigma, uplimit_result* results,
                                 int* status) noexcept;
std::size_t compute_range_neon(std::size_t begin, std::size_t end, const float* cl, const float* x0,
                               const float* sigma, uplimit_result* results, int* status) noexcept;

// One pass into *result, or the status that takes its place (UPLIMIT_NOT_FINITE for an input
// that is not finite, a fault's number).
int compute_one(float cl, float x0, float sigma, uplimit_result* result) noexcept;

}  // namespace uplimit::lib
