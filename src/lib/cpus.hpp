// How many threads a large call may use: the CPUs this process may run on.
#pragma once

namespace uplimit::lib {

// The number of CPUs in the calling thread's affinity mask (what `taskset`, cgroup cpusets and
// `sched_setaffinity` allow), at least 1; where the mask cannot be read, the number of CPUs the
// system has. A process pinned to one core then gets one thread, not one per core it cannot use.
unsigned usable_cpus() noexcept;

}  // namespace uplimit::lib
