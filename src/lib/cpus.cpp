#include "lib/cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace uplimit::lib {

unsigned usable_cpus() noexcept {
  const unsigned system = std::max(1U, std::thread::hardware_concurrency());
// Emscripten's C library declares the affinity calls without providing them: WebAssembly has
// no affinity mask, and the build would not link.
#if defined(CPU_ALLOC) && !defined(__EMSCRIPTEN__)
  // A mask sized for the system's CPUs: the fixed cpu_set_t holds only 1024, and the call
  // fails with EINVAL on a machine with more.
  for (unsigned room = std::max(system, 1024U); room <= (1U << 20); room *= 2) {
    cpu_set_t* set = CPU_ALLOC(room);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(room);
    const int status = sched_getaffinity(0, bytes, set);
    const int count = status == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (status == 0) return std::max(1, count);
  }
#endif
  return system;
}

}  // namespace uplimit::lib
