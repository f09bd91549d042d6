// The choice of the path for passes over arrays: the widest this processor runs, or a narrower
// one that UPLIMIT_PASS asks for. Made once, at the first call, and kept: the environment is
// read then and not again, so that a process never mixes paths (they give the same Reals, but a
// comparison between them needs to know which ran).
#include <cstdlib>
#include <string_view>

#include "lib/pass_paths.hpp"

namespace uplimit::lib {
namespace {

// The paths of this build's processor family, narrowest first, and how many of them this
// processor can run (at least the scalar one).
struct Paths {
  PassPath order[3];
  int count;   // paths in order
  int usable;  // the first `usable` of them run here
};

Paths paths_here() noexcept {
#if defined(__x86_64__)
  // The processor's features as the compiler's runtime reads them (CPUID, with the operating
  // system's support for the wider registers checked too).
  __builtin_cpu_init();
  const int usable = __builtin_cpu_supports("avx512f") ? 3 : __builtin_cpu_supports("avx2") ? 2 : 1;
  return {{PassPath::scalar, PassPath::avx2, PassPath::avx512}, 3, usable};
#elif defined(__aarch64__)
  return {{PassPath::scalar, PassPath::neon, PassPath::neon}, 2, 2};
#else
  return {{PassPath::scalar, PassPath::scalar, PassPath::scalar}, 1, 1};
#endif
}

// The widest usable path, or the one UPLIMIT_PASS names if it is usable; a path of this family
// that the processor lacks gives the widest usable one narrower than it, and an unknown name or
// one of another family is no request at all.
PassPath choose() noexcept {
  const Paths here = paths_here();
  int chosen = here.usable - 1;
  if (const char* request = std::getenv("UPLIMIT_PASS"); request != nullptr) {
    const std::string_view name(request);
    for (int i = 0; i < here.count; ++i) {
      if (name == pass_path_name(here.order[i])) chosen = i < chosen ? i : chosen;
    }
  }
  return here.order[chosen];
}

}  // namespace

PassPath pass_path() noexcept {
  static const PassPath path = choose();
  return path;
}

const char* pass_path_name(PassPath path) noexcept {
  switch (path) {
    case PassPath::scalar: return "scalar";
    case PassPath::avx2: return "avx2";
    case PassPath::avx512: return "avx512";
    case PassPath::neon: return "neon";
  }
  return "scalar";
}

}  // namespace uplimit::lib
