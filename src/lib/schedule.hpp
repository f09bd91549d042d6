// The scheduler of the methods' array calls: the arrays' checks, and the elements shared among
// threads a block at a time, a caller's stop flag looked at before each block is taken.
//
// Blocks are taken in order from one counter, and a block once taken is finished; so when the
// flag stops the call, the elements computed are exactly those before the first block not
// taken, and the rest are marked UPLIMIT_STOPPED. Every element is computed by the method's
// element function alone, on whichever thread: the results do not depend on the threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <thread>
#include <vector>

#include "core/common/rules.hpp"
#include "lib/cpus.hpp"
#include "uplimit/uplimit.h"

namespace uplimit::lib {

inline constexpr std::size_t kRefused = static_cast<std::size_t>(-1);

// An array of a call as its storage: where it starts and how many bytes it holds. `fits` is
// false for an array longer than memory can hold (the call is then refused).
struct Bytes {
  const void* start;
  std::size_t size;
  bool fits;

  template <class T>
  static Bytes of(const T* p, std::size_t n) noexcept {
    const bool fits = n <= std::numeric_limits<std::size_t>::max() / sizeof(T);
    return {p, fits ? n * sizeof(T) : 0, fits};
  }
};

// Whether two arrays of bytes share a byte. As addresses, not pointers: pointers into distinct
// arrays cannot be ordered in C++, and only the storage matters here.
inline bool overlap(const Bytes& a, const Bytes& b) noexcept {
  const auto a0 = reinterpret_cast<std::uintptr_t>(a.start);
  const auto b0 = reinterpret_cast<std::uintptr_t>(b.start);
  return a0 >= b0 ? a0 - b0 < b.size : b0 - a0 < a.size;
}

// Whether a call over `size` elements may go on: every input and output given, and nothing it
// writes (outputs, statuses, rules) sharing a byte with anything else of the call; inputs may
// share storage, as they are only read. True for size 0, whatever the pointers.
inline bool usable_arrays(std::size_t size, std::initializer_list<Bytes> inputs,
                          std::initializer_list<Bytes> outputs, const int* status,
                          const int* rule) noexcept {
  if (size == 0) return true;
  std::vector<Bytes> written;
  for (const Bytes& a : inputs)
    if (a.start == nullptr || !a.fits) return false;
  for (const Bytes& a : outputs) {
    if (a.start == nullptr || !a.fits) return false;
    written.push_back(a);
  }
  for (const int* a : {status, rule})
    if (a != nullptr) written.push_back(Bytes::of(a, size));
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (!written[k].fits) return false;
    for (const Bytes& in : inputs)
      if (overlap(written[k], in)) return false;
    for (std::size_t j = 0; j < k; ++j)
      if (overlap(written[k], written[j])) return false;
  }
  return true;
}

// Whether the caller's flag asks to stop. Read as an atomic, as another thread (or a signal
// handler) sets it while the call runs.
inline bool stop_asked(const int* stop) noexcept {
  return stop != nullptr && __atomic_load_n(stop, __ATOMIC_RELAXED) != 0;
}

// Computes the elements [0, size) as ranges of up to `block` elements, range(begin, end)
// returning how many of its statuses are not 0, on up to `threads` threads (0: one per usable
// CPU). Returns the ranges' sum and, in *reached, where the elements a stop left unstarted
// begin (size when none were).
template <class Range>
std::size_t run_ranges(std::size_t size, std::size_t block, unsigned threads, const int* stop,
                       Range range, std::size_t* reached) noexcept {
  *reached = size;
  if (size == 0) return 0;
  const std::size_t blocks = size / block + (size % block != 0 ? 1 : 0);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> refused{0};
  auto work = [&]() noexcept {
    std::size_t mine = 0;
    while (!stop_asked(stop)) {
      const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= blocks) break;
      mine += range(k * block, std::min(size, (k + 1) * block));
    }
    refused.fetch_add(mine, std::memory_order_relaxed);
  };

  // One block needs no second thread, nor the question of how many CPUs there are (a system
  // call, a cost per call for callers that hand over small arrays).
  std::size_t parts = 1;
  if (blocks > 1 && threads != 1) {
    parts = threads == 0 ? usable_cpus() : threads;
    parts = std::min(parts, blocks);
  }
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(parts - 1);
    for (std::size_t k = 1; k < parts; ++k) helpers.emplace_back(work);
  } catch (...) {
    // No (further) thread could be started: those started and this one share the blocks.
  }
  work();
  for (std::thread& t : helpers) t.join();
  *reached = std::min(blocks, next.load()) * block;
  if (*reached > size) *reached = size;
  return refused.load(std::memory_order_relaxed);
}

// What a method without state of its own is handed.
struct NoState {};

// The methods' form: element(state, i, &rule) returns element i's status and sets the rule that
// refused it, with a State made afresh for each block (what a method prepares once for many
// elements: the unified interval's levels). Writes status[i] and rule[i] where those are not
// null; returns how many statuses are not 0, the elements a stop left unstarted
// (UPLIMIT_STOPPED) among them.
template <class State, class Element>
std::size_t run_blocks(std::size_t size, std::size_t block, unsigned threads, const int* stop,
                       int* status, int* rule, Element element) noexcept {
  auto range = [&](std::size_t begin, std::size_t end) noexcept {
    State state;
    std::size_t refused = 0;
    for (std::size_t i = begin; i < end; ++i) {
      int broken = 0;
      const int s = element(state, i, &broken);
      if (status != nullptr) status[i] = s;
      if (rule != nullptr) rule[i] = s == UPLIMIT_OK ? 0 : broken;
      if (s != UPLIMIT_OK) ++refused;
    }
    return refused;
  };
  std::size_t reached = 0;
  std::size_t refused = run_ranges(size, block, threads, stop, range, &reached);
  for (std::size_t i = reached; i < size; ++i) {
    if (status != nullptr) status[i] = UPLIMIT_STOPPED;
    if (rule != nullptr) rule[i] = static_cast<int>(Rule::stopped);
    ++refused;
  }
  return refused;
}

}  // namespace uplimit::lib
