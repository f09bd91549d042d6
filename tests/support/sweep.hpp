// The sweeps over every input (tests named *Exhaustive* or *Slow*) back the claims the code makes
// ("checked over every Real"), but take minutes to hours: they are opt-in. With the environment
// variable UPLIMIT_SWEEP_SAMPLE set (CTest's *_sweep_sample tests set it) each visits a bounded
// subset of the same inputs instead, every k-th of them, so that a change which breaks a claim
// is caught on every run; the full sweeps check exactly what they did.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace uplimit::test {

[[nodiscard]] inline bool sweep_sampled() {
  const char* v = std::getenv("UPLIMIT_SWEEP_SAMPLE");
  return v != nullptr && *v != '\0' && *v != '0';
}

// The stride of a sweep: 1 in full, sample_stride in the sample run.
[[nodiscard]] inline std::uint32_t sweep_stride(std::uint32_t sample_stride) {
  return sweep_sampled() ? sample_stride : 1;
}

}  // namespace uplimit::test
