// The library's C interface over the exact core. Each call catches the fault that may leave
// the core and returns its number, so nothing escapes across the C boundary and nothing
// global is read or written.
#include "uplimit/uplimit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>
#include <vector>

#include "core/common/format_double.hpp"
#include "core/common/status.hpp"
#include "core/exact/fault.hpp"
#include "core/exact/format_real.hpp"
#include "core/exact/number.hpp"
#include "core/exact/pass.hpp"
#include "lib/cpus.hpp"
#include "lib/pass_paths.hpp"
#include "lib/schedule.hpp"

namespace {

bool all_finite(float a, float b, float c) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// A pass's results as the interface gives them: a NaN where the console prints its notice in
// place of the recommended limit, which is exactly where p_neg < 1 fails.
void deliver(const uplimit::PassResult& r, uplimit_result* result) noexcept {
  result->simple = r.x_simple;
  result->recommended = r.p_neg < 1.0F ? r.x_pdg : std::numeric_limits<float>::quiet_NaN();
  result->p_neg = r.p_neg;
}

// Passes in groups of kLanes, each of the three steps for the whole group before the next:
// the rounding chains of different passes are independent, and side by side the processor
// overlaps them (one pass after another it mostly waits on one chain). Each pass still runs
// its steps in their order and stops at its first fault, so every result and status is that
// of compute_one.
constexpr std::size_t kLanes = 8;

std::size_t compute_group(std::size_t begin, std::size_t count, const float* cl, const float* x0,
                          const float* sigma, uplimit_result* results, int* status) noexcept {
  int s[kLanes];
  uplimit::PassResult r[kLanes];
  for (std::size_t k = 0; k < count; ++k)
    s[k] = all_finite(cl[begin + k], x0[begin + k], sigma[begin + k]) ? UPLIMIT_OK
                                                                      : UPLIMIT_NOT_FINITE;
  auto step = [&](auto&& body) {
    for (std::size_t k = 0; k < count; ++k) {
      if (s[k] != UPLIMIT_OK) continue;
      try {
        body(k, begin + k);
      } catch (const uplimit::FaultSignal& fault) {
        s[k] = uplimit::fault_report_number(fault);
      }
    }
  };
  step([&](std::size_t k, std::size_t i) {
    r[k].x_simple = uplimit::simple_limit(cl[i], x0[i], sigma[i]);
  });
  step([&](std::size_t k, std::size_t i) {
    r[k].p_neg = uplimit::probability_below_zero(x0[i], sigma[i]);
  });
  step([&](std::size_t k, std::size_t i) {
    r[k].x_pdg = uplimit::recommended_limit(cl[i], x0[i], sigma[i], r[k].p_neg);
  });
  std::size_t faults = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = begin + k;
    if (status != nullptr) status[i] = s[k];
    if (s[k] != UPLIMIT_OK) {
      ++faults;
      continue;
    }
    deliver(r[k], &results[i]);
  }
  return faults;
}

// The passes of elements begin to end by the path chosen for this process.
std::size_t compute_range(std::size_t begin, std::size_t end, const float* cl, const float* x0,
                          const float* sigma, uplimit_result* results, int* status) noexcept {
  using uplimit::lib::PassPath;
  switch (uplimit::lib::pass_path()) {
#if defined(__x86_64__)
    case PassPath::avx512:
      return uplimit::lib::compute_range_avx512(begin, end, cl, x0, sigma, results, status);
    case PassPath::avx2:
      return uplimit::lib::compute_range_avx2(begin, end, cl, x0, sigma, results, status);
#endif
#if defined(__aarch64__)
    case PassPath::neon:
      return uplimit::lib::compute_range_neon(begin, end, cl, x0, sigma, results, status);
#endif
    default: return uplimit::lib::compute_range_scalar(begin, end, cl, x0, sigma, results, status);
  }
}

constexpr std::size_t kValueTextRoom = 259;

// Below this many elements a second thread costs more than it saves (a pass takes well under
// a microsecond; starting a thread takes tens of microseconds).
constexpr std::size_t kElementsPerThread = std::size_t{1} << 15;

}  // namespace

namespace uplimit::lib {

int compute_one(float cl, float x0, float sigma, uplimit_result* result) noexcept {
  if (!all_finite(cl, x0, sigma)) return UPLIMIT_NOT_FINITE;
  uplimit::PassResult r{};
  try {
    r = uplimit::compute_pass(cl, x0, sigma);
  } catch (const uplimit::FaultSignal& fault) {
    return uplimit::fault_report_number(fault);
  }
  deliver(r, result);
  return UPLIMIT_OK;
}

std::size_t compute_range_scalar(std::size_t begin, std::size_t end, const float* cl,
                                 const float* x0, const float* sigma, uplimit_result* results,
                                 int* status) noexcept {
  std::size_t faults = 0;
  for (std::size_t i = begin; i < end; i += kLanes)
    faults += compute_group(i, std::min(kLanes, end - i), cl, x0, sigma, results, status);
  return faults;
}

}  // namespace uplimit::lib

extern "C" {

int uplimit_compute(float cl, float x0, float sigma, uplimit_result* result) {
  if (result == nullptr) return UPLIMIT_INVALID_ARGUMENT;
  return uplimit::lib::compute_one(cl, x0, sigma, result);
}

size_t uplimit_compute_n(size_t n, const float* cl, const float* x0, const float* sigma,
                         uplimit_result* results, int* status) {
  // Results written over an input, or statuses over either, would be read back by a later
  // pass (or another thread's): such a call is refused before anything is written. The inputs
  // may share storage, as they are only read.
  using uplimit::lib::Bytes;
  if (!uplimit::lib::usable_arrays(n, {Bytes::of(cl, n), Bytes::of(x0, n), Bytes::of(sigma, n)},
                                   {Bytes::of(results, n)}, status, nullptr))
    return uplimit::lib::kRefused;
  if (n == 0) return 0;
  // Too few elements for a second thread: no need to ask how many CPUs there are (a system
  // call, which would be a cost per call for callers that hand over small blocks).
  if (n < 2 * kElementsPerThread) return compute_range(0, n, cl, x0, sigma, results, status);
  // The CPUs the process may run on, not all the machine has: pinned to one, one thread.
  const std::size_t cores = uplimit::lib::usable_cpus();
  const std::size_t parts = std::min<std::size_t>({cores, n / kElementsPerThread, 16});
  if (parts <= 1) return compute_range(0, n, cl, x0, sigma, results, status);
  // Each part writes only its own elements; the counts are summed after the joins.
  std::vector<std::size_t> counts(parts, 0);
  std::vector<std::thread> workers;
  workers.reserve(parts - 1);
  const std::size_t step = n / parts;
  std::size_t started = 0;  // parts handed to threads
  try {
    for (; started + 1 < parts; ++started) {
      const std::size_t begin = started * step;
      workers.emplace_back([=, &counts] {
        counts[started] = compute_range(begin, begin + step, cl, x0, sigma, results, status);
      });
    }
  } catch (...) {
    // No thread could be started (resources): the rest is computed on this one.
  }
  std::size_t faults =
      compute_range(started * step, n, cl, x0, sigma, results, status);  // the last part
  for (std::thread& w : workers) w.join();
  for (std::size_t i = 0; i < started; ++i) faults += counts[i];
  return faults;
}

size_t uplimit_compute_array(size_t n, const float* cl, const float* x0, const float* sigma,
                             uplimit_result* results, int* status, unsigned threads,
                             const int* stop) {
  using uplimit::lib::Bytes;
  if (!uplimit::lib::usable_arrays(n, {Bytes::of(cl, n), Bytes::of(x0, n), Bytes::of(sigma, n)},
                                   {Bytes::of(results, n)}, status, nullptr))
    return uplimit::lib::kRefused;
  // A block is some hundreds of microseconds of passes: the flag is looked at often enough for
  // a prompt stop, and a block is long enough for the vector paths' groups.
  constexpr std::size_t kBlock = std::size_t{1} << 13;
  std::size_t reached = 0;
  std::size_t faults = uplimit::lib::run_ranges(
      n, kBlock, threads, stop,
      [=](std::size_t begin, std::size_t end) noexcept {
        return compute_range(begin, end, cl, x0, sigma, results, status);
      },
      &reached);
  for (std::size_t i = reached; i < n; ++i) {
    if (status != nullptr) status[i] = UPLIMIT_STOPPED;
    ++faults;
  }
  return faults;
}

void uplimit_format_field(float x, char field[16]) {
  if (field == nullptr) return;
  const uplimit::ValueField f = uplimit::format_real(x);
  std::memcpy(field, f.chars.data(), f.chars.size());
  field[15] = '\0';
}

int uplimit_format_double(double x, int digits, char text[32]) {
  if (text == nullptr || digits < 0 || digits > uplimit::kMostDigits)
    return UPLIMIT_INVALID_ARGUMENT;
  char out[uplimit::kDoubleTextSize];
  const std::size_t length = uplimit::format_double(x, digits, out);
  std::memcpy(text, out, length + 1);
  return UPLIMIT_OK;
}

int uplimit_read_real(const char* text, size_t length, float* value) {
  if (value == nullptr || text == nullptr) return UPLIMIT_INVALID_ARGUMENT;
  const std::string_view t = uplimit::trim_value_blanks(std::string_view(text, length));
  if (t.empty()) return UPLIMIT_NOT_A_NUMBER;
  // The console holds at most this many characters of one value and refuses a longer one
  // whole, whatever it holds.
  if (t.size() > kValueTextRoom) return UPLIMIT_NOT_A_NUMBER;
  const uplimit::NumberResult r = uplimit::convert_number(t);
  if (r.status != 0) return r.status;
  *value = r.value;
  return UPLIMIT_OK;
}

int uplimit_read_double(const char* text, size_t length, double* value) {
  if (value == nullptr || text == nullptr) return UPLIMIT_INVALID_ARGUMENT;
  // The Real's reading decides whether the text is a value at all (the room for a value, the
  // Real range), so that the two refuse the same texts.
  float real = 0.0F;
  const int status = uplimit_read_real(text, length, &real);
  if (status != UPLIMIT_OK) return status;
  const uplimit::DecimalResult r =
      uplimit::decimal_to_double(uplimit::trim_value_blanks(std::string_view(text, length)));
  if (r.status != 0) return r.status;  // not reached: the text read as a Real
  *value = r.value;
  return UPLIMIT_OK;
}

int uplimit_read_count(const char* text, size_t length, int64_t* n, int* reason) {
  if (reason != nullptr) *reason = 0;
  double value = 0.0;
  if (n == nullptr) return UPLIMIT_INVALID_ARGUMENT;
  // A number first, as any other value: the same texts refused with the same statuses.
  if (const int status = uplimit_read_double(text, length, &value)) return status;
  const uplimit::CountResult c =
      uplimit::count_of(uplimit::trim_value_blanks(std::string_view(text, length)));
  switch (c.kind) {
    case uplimit::CountKind::count: *n = c.value; return UPLIMIT_OK;
    case uplimit::CountKind::negative:
      if (reason != nullptr) *reason = UPLIMIT_COUNT_NEGATIVE;
      break;
    case uplimit::CountKind::fraction:
      if (reason != nullptr) *reason = UPLIMIT_COUNT_FRACTION;
      break;
    case uplimit::CountKind::too_large:
      if (reason != nullptr) *reason = UPLIMIT_COUNT_TOO_LARGE;
      break;
  }
  return UPLIMIT_INVALID_ARGUMENT;
}

const char* uplimit_message(int kind, int number) {
  if (kind < 0 || kind > 127) return nullptr;
  return uplimit::status_message(static_cast<char>(kind), number);
}

const char* uplimit_version(void) { return UPLIMIT_VERSION; }

const char* uplimit_pass_path(void) {
  return uplimit::lib::pass_path_name(uplimit::lib::pass_path());
}

}  // extern "C"
