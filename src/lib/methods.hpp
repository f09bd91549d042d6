// The element functions of the double-precision methods: one element of a method as the C
// interface gives it, its status returned and, where it refuses, the rule it refused by in
// *rule (when rule is not null). The C functions of one element and the array calls
// (arrays.cpp, generated from methods.toml) are both made of these, so that the two agree bit
// for bit and in every status. Outputs are written only where the status is UPLIMIT_OK.
#pragma once

#include <cstdint>

#include "uplimit/uplimit.h"

namespace uplimit::lib {

int gauss_classical_at(double cl, double x0, double sigma, double* upper, int* rule) noexcept;
int gauss_bayes_at(double cl, double x0, double sigma, double* upper, int* rule) noexcept;
int unified_interval_at(double cl, double x0, double sigma, double* lower, double* upper,
                        int* rule) noexcept;
int gauss_expected_at(int method, double cl, double sigma, uplimit_expected* out,
                      int* rule) noexcept;
int poisson_classical_at(double cl, std::int64_t n, double b, double* upper, int* rule) noexcept;
int poisson_bayes_at(double cl, std::int64_t n, double b, double* upper, int* rule) noexcept;
int poisson_unified_at(double cl, std::int64_t n, double b, int ordering, double* lower,
                       double* upper, int* rule) noexcept;
int poisson_expected_at(int method, double cl, double b, uplimit_expected* out, int* rule) noexcept;

}  // namespace uplimit::lib
