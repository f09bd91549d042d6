// The extension behind the uplimit package: thin bindings over the C interface, and the numpy
// ufuncs. Argument checking, chunking and the wording of errors are the package's Python
// layer's; broadcasting, casting and strides are numpy's.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

// numpy's own C interface, for what pybind11 cannot make: real ufuncs.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "uplimit/uplimit.h"
#include "uplimit/uplimit.hpp"

namespace py = pybind11;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The float32 nearest to a double, ties to even; beyond the float32 range an infinity (where
// a plain conversion would be undefined).
float nearest_float(double d) {
  // Halfway between the largest float32 and 2^128: from here on the nearest is infinite.
  constexpr double kInfinityFrom = 0x1.ffffffp127;
  if (std::fabs(d) >= kInfinityFrom) return d < 0 ? -kInfinity : kInfinity;
  return static_cast<float>(d);
}

// One pass on doubles, each first rounded to the nearest float32. Returns
// (status, simple, recommended, p_neg); the three results are NaN when the status is not 0.
py::tuple compute_scalar(double cl, double x0, double sigma) {
  uplimit_result r{kNaN, kNaN, kNaN};
  const int status =
      uplimit_compute(nearest_float(cl), nearest_float(x0), nearest_float(sigma), &r);
  return py::make_tuple(status, r.simple, r.recommended, r.p_neg);
}

std::string format_field(float x) {
  char field[16];
  uplimit_format_field(x, field);
  return {field, 15};
}

std::string format_double(double x, int digits) {
  char text[32];
  // The package checks digits first, in its own words; this is the library's refusal.
  if (const int status = uplimit_format_double(x, digits, text); status != UPLIMIT_OK)
    throw py::value_error(uplimit::Error(uplimit::Error::Kind::argument, status).message());
  return text;
}

// Returns (status, value); value is meaningful when status is 0.
py::tuple read_real(std::string_view text) {
  float value = 0.0F;
  // The C call refuses a null text; an empty one is "" with length 0.
  const int status = uplimit_read_real(text.empty() ? "" : text.data(), text.size(), &value);
  return py::make_tuple(status, static_cast<double>(value));
}

// The same text as a double: (status, value).
py::tuple read_double(std::string_view text) {
  double value = 0.0;
  const int status = uplimit_read_double(text.empty() ? "" : text.data(), text.size(), &value);
  return py::make_tuple(status, value);
}

// The report text of a status: "M6103: division by zero (sigma = 0)", "F6103: ...".
std::string message(int status, bool read) {
  using Kind = uplimit::Error::Kind;
  const Kind kind = status < 0 ? Kind::argument : (read ? Kind::read : Kind::fault);
  return uplimit::Error(kind, status).message();
}

// uplimit_message: the words of a status of a kind ('M', 'F', 'T', 'A'), None for a pair
// without words.
py::object words(char kind, int number) {
  const char* text = uplimit_message(kind, number);
  if (text == nullptr) return py::none();
  return py::str(text);
}

// ---- The library's array calls, for the package's wrappers over plain numpy arrays ----

// One array call of the library with a stop flag: stop is null or the caller's flag.
using ArrayThunk = std::size_t (*)(std::size_t size, const void* const* in, const int* options,
                                   void* const* out, int* status, int* rule, unsigned threads,
                                   const int* stop);

struct ArrayCall {
  const char* name;
  const char* inputs;  // a kind per input array: d double, q int64, r the record (kRecordFields)
  int options;         // how many int options (a method, an ordering) the call takes
  const char* outputs;  // a kind per output array: d double, e the expected record (6 doubles)
  ArrayThunk call;
};

// A field of the record an array call takes: its name, kind (q int64, d double, i int) and
// offset, from which the package builds the record's numpy dtype.
struct RecordField {
  const char* name;
  char kind;
  std::size_t offset;
};

#include "array_calls.inc"

// The array call of method `name`, or a ValueError.
const ArrayCall& array_call_of(const std::string& name) {
  for (const ArrayCall& c : kArrayCalls)
    if (name == c.name) return c;
  throw py::value_error("no method " + name);
}

// Runs call(stop) without the interpreter lock, on a thread of its own, while this thread
// looks at the interpreter's signals every few tens of milliseconds: Ctrl+C sets the call's
// stop flag (the library finishes the blocks under way and starts no other), and the
// KeyboardInterrupt is raised once the call has returned. The interpreter acts on signals
// only on its main thread; elsewhere the look finds nothing and the call runs to its end.
template <class Call>
std::size_t interruptible(Call call) {
  int stop = 0;
  std::size_t result = 0;
  bool done = false;
  bool interrupted = false;
  std::mutex mutex;
  std::condition_variable finished;
  {
    py::gil_scoped_release unlocked;
    std::thread worker([&] {
      const std::size_t r = call(&stop);
      const std::lock_guard<std::mutex> lock(mutex);
      result = r;
      done = true;
      finished.notify_one();
    });
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (finished.wait_for(lock, std::chrono::milliseconds(40), [&] { return done; })) break;
      }
      if (interrupted) continue;
      const py::gil_scoped_acquire locked;
      if (PyErr_CheckSignals() != 0) {  // the exception stays set for this thread
        interrupted = true;
        __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
      }
    }
    worker.join();
  }
  if (interrupted) throw py::error_already_set();
  return result;
}

// A C-contiguous array of `size` elements of the kind's type (the record's rows for 'e'), or
// a TypeError.
void* array_of(const py::array& a, char kind, std::size_t size, bool writable) {
  bool typed = false;
  if (kind == 'q') {
    typed = a.dtype().is(py::dtype::of<std::int64_t>());
  } else if (kind == 'r') {
    typed = a.dtype().kind() == 'V' && static_cast<std::size_t>(a.dtype().itemsize()) == kRecordSize;
  } else {
    typed = a.dtype().is(py::dtype::of<double>());
  }
  const auto count = static_cast<std::size_t>(a.size());
  const std::size_t wanted = kind == 'e' ? 6 * size : size;
  if (!typed || count != wanted || (a.flags() & NPY_ARRAY_C_CONTIGUOUS) == 0 ||
      (writable && !a.writeable()))
    throw py::type_error("array_call: an array of the wrong type, size or layout");
  return const_cast<void*>(a.data());
}

// array_call(name, inputs, options, outputs, status, rule, threads): the library's array call
// of method `name` over contiguous arrays the package prepared; returns how many elements were
// refused. status and rule are int32 arrays of the inputs' size.
std::size_t array_call(const std::string& name, const std::vector<py::array>& inputs,
                       const std::vector<int>& options, const std::vector<py::array>& outputs,
                       const py::array_t<int, 0>& status, const py::array_t<int, 0>& rule,
                       unsigned threads) {
  const ArrayCall* found = &array_call_of(name);
  const auto size = static_cast<std::size_t>(status.size());
  if (inputs.size() != std::strlen(found->inputs) ||
      outputs.size() != std::strlen(found->outputs) ||
      options.size() != static_cast<std::size_t>(found->options) ||
      static_cast<std::size_t>(rule.size()) != size ||
      (status.flags() & NPY_ARRAY_C_CONTIGUOUS) == 0 || (rule.flags() & NPY_ARRAY_C_CONTIGUOUS) == 0)
    throw py::type_error("array_call: the arrays do not fit method " + name);
  std::vector<const void*> in;
  for (std::size_t k = 0; k < inputs.size(); ++k)
    in.push_back(array_of(inputs[k], found->inputs[k], size, false));
  std::vector<void*> out;
  for (std::size_t k = 0; k < outputs.size(); ++k)
    out.push_back(array_of(outputs[k], found->outputs[k], size, true));
  int* status_data = const_cast<int*>(status.data());
  int* rule_data = const_cast<int*>(rule.data());
  const std::size_t refused = interruptible([&](const int* stop) {
    return found->call(size, in.data(), options.data(), out.data(), status_data, rule_data,
                       threads, stop);
  });
  if (refused == static_cast<std::size_t>(-1))
    throw py::value_error("array_call: the library refused the arrays of " + name);
  return refused;
}

// scalar_call(name, values, options): one element of method `name` (its arrays' values as
// Python numbers, in the C order) through its array call of size 1: (status, rule, outputs...),
// the outputs meaningful where status is 0 (six for the expected limits' record).
py::tuple scalar_call(const std::string& name, const std::vector<py::object>& values,
                      const std::vector<int>& options) {
  const ArrayCall* found = &array_call_of(name);
  const std::size_t inputs = std::strlen(found->inputs);
  if (values.size() != inputs || options.size() != static_cast<std::size_t>(found->options))
    throw py::type_error("scalar_call: the values do not fit method " + name);
  constexpr std::size_t kMost = 8;
  double doubles[kMost] = {};
  std::int64_t counts[kMost] = {};
  const void* in[kMost] = {};
  for (std::size_t k = 0; k < inputs && k < kMost; ++k) {
    if (found->inputs[k] == 'q') {
      counts[k] = values[k].cast<std::int64_t>();
      in[k] = &counts[k];
    } else {
      doubles[k] = values[k].cast<double>();
      in[k] = &doubles[k];
    }
  }
  double out[2 * kMost] = {};
  void* outs[kMost] = {};
  std::size_t written = 0;
  for (std::size_t k = 0; found->outputs[k] != '\0' && k < kMost; ++k) {
    outs[k] = &out[written];
    written += found->outputs[k] == 'e' ? 6 : 1;
  }
  int status = UPLIMIT_OK;
  int rule = 0;
  found->call(1, in, options.data(), outs, &status, &rule, 1, nullptr);
  py::tuple result(2 + written);
  result[0] = status;
  result[1] = rule;
  for (std::size_t k = 0; k < written; ++k) result[2 + k] = out[k];
  return result;
}

// compute_array(cl, x0, sigma, results, status, threads): the console's passes over float32
// arrays into an (n, 3) float32 array and int32 statuses; returns how many faulted.
std::size_t compute_array(const py::array_t<float, 0>& cl, const py::array_t<float, 0>& x0,
                          const py::array_t<float, 0>& sigma, const py::array_t<float, 0>& results,
                          const py::array_t<int, 0>& status, unsigned threads) {
  const auto size = static_cast<std::size_t>(status.size());
  for (const py::array* a : {static_cast<const py::array*>(&cl), static_cast<const py::array*>(&x0),
                             static_cast<const py::array*>(&sigma)})
    if (static_cast<std::size_t>(a->size()) != size || (a->flags() & NPY_ARRAY_C_CONTIGUOUS) == 0)
      throw py::type_error("compute_array: the arrays do not fit");
  if (static_cast<std::size_t>(results.size()) != 3 * size ||
      (results.flags() & NPY_ARRAY_C_CONTIGUOUS) == 0 || (status.flags() & NPY_ARRAY_C_CONTIGUOUS) == 0)
    throw py::type_error("compute_array: the arrays do not fit");
  auto* out = reinterpret_cast<uplimit_result*>(const_cast<float*>(results.data()));
  int* status_data = const_cast<int*>(status.data());
  const std::size_t faults = interruptible([&](const int* stop) {
    return uplimit_compute_array(size, cl.data(), x0.data(), sigma.data(), out, status_data,
                                 threads, stop);
  });
  if (faults == static_cast<std::size_t>(-1))
    throw py::value_error("compute_array: the library refused the arrays");
  return faults;
}

// ---- The ufuncs: uplimit.simple, .recommended, .p_neg, .unified_lower, .unified_upper ----

// The floating-point flags of one inner-loop call. The library's own arithmetic may leave
// flags behind (an underflow in a far tail) that say nothing about the result, so they are
// set aside for the call; afterwards the caller's flags come back together with exactly the
// flags of the faulting elements, which numpy then reports as for its own functions
// (np.errstate decides: a RuntimeWarning, FloatingPointError, or nothing).
class LoopFlags {
 public:
  LoopFlags() { std::feholdexcept(&saved_); }
  ~LoopFlags() {
    std::fesetenv(&saved_);
    if (raised_ != 0) std::feraiseexcept(raised_);
  }
  LoopFlags(const LoopFlags&) = delete;
  LoopFlags& operator=(const LoopFlags&) = delete;
  void raise(int flags) { raised_ |= flags; }

 private:
  std::fenv_t saved_{};
  int raised_ = 0;
};

// The flag of a status other than 0 of a pass. A NaN argument gives a quiet NaN, as numpy's
// own functions pass NaN on; an infinite one makes a NaN from numbers: invalid.
int fault_flag(int status, bool nan_argument) {
  switch (status) {
    case UPLIMIT_INVALID_OPERATION: return FE_INVALID;
    case UPLIMIT_DIVISION_BY_ZERO: return FE_DIVBYZERO;
    case UPLIMIT_OVERFLOW: return FE_OVERFLOW;
    default: return nan_argument ? 0 : FE_INVALID;
  }
}

template <class T>
T load(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void store(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// An argument of a compute loop as the pass takes it: a float32 as it is, a double rounded to
// the nearest float32 (a double beyond the float32 range to an infinity, refused as such).
template <class T>
float argument(const char* p) {
  if constexpr (std::is_same_v<T, float>) {
    return load<float>(p);
  } else {
    return nearest_float(load<double>(p));
  }
}

// Every compute loop runs its elements through the library's array call a block at a time:
// the block's arguments are gathered (whatever numpy's strides, a broadcast scalar's 0
// included) into contiguous float32 arrays, so that the library runs the steps of several
// passes side by side, as for `uplimit_compute_n` on the caller's own arrays. The block is
// small enough to stay on the stack and in the cache, and below the size at which the
// library would start threads: a ufunc's loop runs on the thread numpy calls it on.
constexpr npy_intp kBlock = 256;

struct PassBlock {
  float cl[kBlock];
  float x0[kBlock];
  float sigma[kBlock];
  const float* in[3];  // the block's arguments: the arrays above, or numpy's own
  uplimit_result results[kBlock];
  int status[kBlock];

  bool nan_argument(npy_intp k) const {
    return std::isnan(in[0][k]) || std::isnan(in[1][k]) || std::isnan(in[2][k]);
  }
};

// The passes of elements [begin, begin + count) of a loop's three arguments. Contiguous float32
// arguments (the usual case) are handed to the library where they are.
template <class T>
void compute_block(PassBlock& b, char** args, const npy_intp* steps, npy_intp begin,
                   npy_intp count) {
  float* gathered[3] = {b.cl, b.x0, b.sigma};
  for (int j = 0; j < 3; ++j) {
    if (std::is_same_v<T, float> && steps[j] == static_cast<npy_intp>(sizeof(float))) {
      b.in[j] = reinterpret_cast<const float*>(args[j]) + begin;
      continue;
    }
    for (npy_intp k = 0; k < count; ++k)
      gathered[j][k] = argument<T>(args[j] + (begin + k) * steps[j]);
    b.in[j] = gathered[j];
  }
  uplimit_compute_n(static_cast<std::size_t>(count), b.in[0], b.in[1], b.in[2], b.results,
                    b.status);
}

// Which of the three results a ufunc gives; its address is the loop's data.
enum class Field { simple, recommended, p_neg };

float field_of(const uplimit_result& r, Field field) {
  switch (field) {
    case Field::simple: return r.simple;
    case Field::recommended: return r.recommended;
    case Field::p_neg: break;
  }
  return r.p_neg;
}

// 'fff->f' (T = float) and 'ddd->d' (T = double, whose float32 result is exact as a double) of
// uplimit.simple, .recommended and .p_neg: the result's field, or NaN with the fault's flag.
template <class T>
void field_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
  const Field field = *static_cast<const Field*>(data);
  LoopFlags flags;
  PassBlock b;
  char* out = args[3];
  for (npy_intp begin = 0; begin < dimensions[0]; begin += kBlock) {
    const npy_intp count = std::min(kBlock, dimensions[0] - begin);
    compute_block<T>(b, args, steps, begin, count);
    for (npy_intp k = 0; k < count; ++k, out += steps[3]) {
      float value = kNaN;
      if (b.status[k] == UPLIMIT_OK) {
        value = field_of(b.results[k], field);
      } else {
        flags.raise(fault_flag(b.status[k], b.nan_argument(k)));
      }
      store(out, static_cast<T>(value));
    }
  }
}

// The unified loops run their elements through the library's array call a block at a time, as
// the compute loops do: the arguments gathered into contiguous doubles (or used where they are,
// when numpy's are contiguous), so that each level's quantiles are computed once a block
// rather than once an element. The ends come back into the block, NaN where the status is not
// 0, and are stored from there: an output may be one of the inputs (out=), read by then.
struct UnifiedBlock {
  double cl[kBlock];
  double x0[kBlock];
  double sigma[kBlock];
  const double* in[3];  // the block's arguments: the arrays above, or numpy's own
  double lower[kBlock];
  double upper[kBlock];
  int status[kBlock];

  // NaN in, NaN out, quietly.
  bool nan_argument(npy_intp k) const {
    return std::isnan(in[0][k]) || std::isnan(in[1][k]) || std::isnan(in[2][k]);
  }
};

// The intervals of elements [begin, begin + count) of a loop's three arguments.
void unified_block(UnifiedBlock& b, char** args, const npy_intp* steps, npy_intp begin,
                   npy_intp count) {
  double* gathered[3] = {b.cl, b.x0, b.sigma};
  for (int j = 0; j < 3; ++j) {
    if (steps[j] == static_cast<npy_intp>(sizeof(double))) {
      b.in[j] = reinterpret_cast<const double*>(args[j]) + begin;
      continue;
    }
    for (npy_intp k = 0; k < count; ++k)
      gathered[j][k] = load<double>(args[j] + (begin + k) * steps[j]);
    b.in[j] = gathered[j];
  }
  std::fill_n(b.lower, count, std::numeric_limits<double>::quiet_NaN());
  std::fill_n(b.upper, count, std::numeric_limits<double>::quiet_NaN());
  uplimit_unified_interval_n(static_cast<std::size_t>(count), b.in[0], b.in[1], b.in[2], b.lower,
                             b.upper, b.status);
}

enum class End { lower, upper };

// 'ddd->d' of one end of the unified interval: NaN with invalid for arguments outside the
// construction's ranges (NaN quietly for a NaN argument), NaN with overflow for an end beyond
// the double range.
void end_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
  const End end = *static_cast<const End*>(data);
  LoopFlags flags;
  UnifiedBlock b;
  char* out = args[3];
  for (npy_intp begin = 0; begin < dimensions[0]; begin += kBlock) {
    const npy_intp count = std::min(kBlock, dimensions[0] - begin);
    unified_block(b, args, steps, begin, count);
    for (npy_intp k = 0; k < count; ++k, out += steps[3]) {
      if (b.status[k] == UPLIMIT_OVERFLOW) {
        flags.raise(FE_OVERFLOW);
      } else if (b.status[k] != UPLIMIT_OK && !b.nan_argument(k)) {
        flags.raise(FE_INVALID);
      }
      store(out, end == End::lower ? b.lower[k] : b.upper[k]);
    }
  }
}

// ---- The double-precision methods: one-output ufuncs over the C calls ----

// The flag of a refused element: a NaN argument gives NaN quietly, as numpy's own functions
// pass NaN on; an argument outside the domain (an infinity among them) is invalid; a result
// beyond the double range overflows.
int method_flag(int status, bool nan_argument) {
  if (status == UPLIMIT_OVERFLOW) return FE_OVERFLOW;
  return nan_argument ? 0 : FE_INVALID;
}

// One argument of a method's loop: a double as it is, or a count (Count<N>: the C call's int64)
// from numpy's dtype N. Counts come as int64, as uint64 (beyond the int64 range they are no
// counts, where numpy would round them to a double and on to another count) or as floats, as a
// CSV file or a pandas column with a NaN elsewhere gives them. A float is a count when its value
// is a whole number in [0, 2^63), -0 included, and then gives exactly what the int64 loop gives;
// any other value becomes NaN with the invalid flag, as a negative int64 count does (the library
// refuses it), and a NaN count (or any NaN argument) gives NaN quietly.
template <class N>
struct Count {};

constexpr double kCountEnd = 0x1p63;  // the first double beyond the int64 counts

bool count_of(std::int64_t n, std::int64_t& count) {
  count = n;
  return true;
}

bool count_of(double n, std::int64_t& count) {
  // Also false for NaN and the infinities; the cast is done only where its value exists.
  if (!(n >= 0.0 && n < kCountEnd) || std::trunc(n) != n) return false;
  count = static_cast<std::int64_t>(n);
  return true;
}

bool count_of(std::uint64_t n, std::int64_t& count) {
  if (n >= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1U) return false;
  count = static_cast<std::int64_t>(n);
  return true;
}

// An element's argument of kind A at `at`, noting a NaN and a value that is no count.
template <class A>
auto take(const char* at, bool& nan, bool& counts) {
  if constexpr (std::is_same_v<A, double>) {
    const double v = load<double>(at);
    nan = nan || std::isnan(v);
    return v;
  } else {
    using N = typename decltype([]<class M>(Count<M>*) { return std::type_identity<M>{}; }(
        static_cast<A*>(nullptr)))::type;
    const N raw = load<N>(at);
    std::int64_t count = 0;
    if (!count_of(raw, count)) {
      counts = false;
      if constexpr (std::is_floating_point_v<N>) nan = nan || std::isnan(raw);
    }
    return count;
  }
}

template <auto call, class... A, std::size_t... I>
void method_loop_of(char** args, const npy_intp* dimensions, const npy_intp* steps,
                    std::index_sequence<I...>) {
  LoopFlags flags;
  constexpr std::size_t out = sizeof...(A);
  for (npy_intp i = 0; i < dimensions[0]; ++i) {
    bool nan = false;
    bool counts = true;
    const std::tuple values{take<A>(args[I] + i * steps[I], nan, counts)...};
    double value = std::numeric_limits<double>::quiet_NaN();
    if (counts) {
      const int status = call(std::get<I>(values)..., &value);
      if (status != UPLIMIT_OK) flags.raise(method_flag(status, nan));
    } else if (!nan) {
      flags.raise(FE_INVALID);
    }
    store(args[out] + i * steps[out], value);
  }
}

// The inner loop of a method's one-output ufunc: the arguments of kinds A..., the value of
// call(arguments..., &value), NaN and numpy's flag where it refuses.
template <auto call, class... A>
void method_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
  method_loop_of<call, A...>(args, dimensions, steps, std::index_sequence_for<A...>{});
}

// A method's one-output ufunc (ufuncs.inc): its loops and dtypes, and its docstring's parts.
struct MethodUfunc {
  const char* name;
  PyUFuncGenericFunction* loops;
  char* types;
  int loop_count;
  int inputs;
  bool counts;  // takes a count: the count loops' notes
  std::string_view summary;
  std::string_view description;
  std::string_view parameters;
  std::string_view example;
  std::string_view notes;  // empty: the limits' notes (kMethodNotes)
};

#include "ufuncs.inc"

// numpy keeps the pointers it is given for the life of the ufunc: all static.
Field fields[] = {Field::simple, Field::recommended, Field::p_neg};
End ends[] = {End::lower, End::upper};
PyUFuncGenericFunction field_loops[] = {field_loop<float>, field_loop<double>};
char field_types[] = {NPY_FLOAT,  NPY_FLOAT,  NPY_FLOAT,  NPY_FLOAT,
                      NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};
void* field_data[3][2] = {
    {&fields[0], &fields[0]}, {&fields[1], &fields[1]}, {&fields[2], &fields[2]}};
PyUFuncGenericFunction end_loops[] = {end_loop};
char end_types[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};
void* end_data[2][1] = {{&ends[0]}, {&ends[1]}};
// No loop takes data of its own; numpy reads one entry a loop.
void* no_data[] = {nullptr, nullptr, nullptr, nullptr};

// The ufuncs' docstrings (numpydoc); numpy puts the call signature before each. The three
// limits share their parameters and notes, the two ends all but their name and example.
constexpr std::string_view kFieldParameters = R"doc(
Parameters
----------
x1 : array_like
    Confidence level `cl`.
x2 : array_like
    Measured value `x0`.
x3 : array_like
    Gaussian standard deviation `sigma` of the measurement.
out, where, casting, dtype, ...
    As for any numpy ufunc.
)doc";

constexpr std::string_view kFieldNotes = R"doc(
Notes
-----
Two inner loops: float32 (``'fff->f'``), and float64 (``'ddd->d'``) whose arguments are
first rounded to the nearest float32 (ties to even; beyond the float32 range to an
infinity) and whose float32 result is returned exactly as a float64. Which loop runs, and
how other dtypes get there, are numpy's casting rules, not this package's: bools and
8- and 16-bit integers go to the float32 loop, 32- and 64-bit integers and Python numbers
to the float64 one (an integer beyond 2**53 is then rounded twice). For the rounding to
float32 of `compute`, pass float32 arrays.

An element whose pass faults becomes NaN and raises numpy's floating-point flag of the
fault: invalid for ``sigma == 0`` with ``x0 == 0`` (the console's M6101), divide for
``sigma == 0`` otherwise (M6103), overflow for a result beyond the largest float32
(M6104); an infinite argument is invalid, a NaN one gives NaN quietly. `numpy.errstate`
then decides, as for numpy's own functions: a RuntimeWarning by default,
FloatingPointError under ``np.errstate(all="raise")``.
)doc";

struct FieldDoc {
  std::string_view summary;  // the first line
  std::string_view formula;  // what it is, in terms of `compute`
  std::string_view returns;  // the Returns section's description
  std::string_view example;  // the Examples section's body
};

constexpr FieldDoc kFieldDocs[] = {
    {"The simple upper limit, as a numpy ufunc of (cl, x0, sigma).",
     "The `cl`-quantile of the Gaussian, ``x0 + sigma * z(cl)``: ``compute(...).simple``.",
     "    The simple limits, float32 or float64 by the loop.",
     ">>> import numpy as np, uplimit\n"
     ">>> print(uplimit.simple(np.float32(0.9), np.float32(0), np.float32(1)))\n"
     "1.2817285"},
    {"The recommended upper limit, as a numpy ufunc of (cl, x0, sigma).",
     "``x0 + sigma * z(p_neg + cl * (1 - p_neg))``: ``compute(...).recommended``.",
     "    The recommended limits; NaN (without a flag) where the console program prints its\n"
     "    notice instead (``p_neg == 1``).",
     ">>> import numpy as np, uplimit\n"
     ">>> uplimit.recommended(np.float32(0.9), np.float32([0, -6]), np.float32(1))\n"
     "array([1.6452113,       nan], dtype=float32)"},
    {"The probability of the Gaussian below zero, as a numpy ufunc of (cl, x0, sigma).",
     "``compute(...).p_neg``; `cl` takes part as in the console program's pass (its faults "
     "too).",
     "    The probabilities.",
     ">>> import numpy as np, uplimit\n"
     ">>> print(uplimit.p_neg(np.float32(0.9), np.float32(0), np.float32(1)))\n"
     "0.49999994"},
};

std::string field_doc(const FieldDoc& d) {
  std::string doc;
  for (const std::string_view part :
       {d.summary, std::string_view("\n\n"), d.formula,
        std::string_view("\nOne element, one pass, computed exactly as the console program and "
                         "`compute`\ncompute it.\n"),
        kFieldParameters, std::string_view("\nReturns\n-------\nnumpy.ndarray or numpy scalar\n"),
        d.returns, std::string_view("\n"), kFieldNotes, std::string_view("\nExamples\n--------\n"),
        d.example, std::string_view("\n")})
    doc += part;
  return doc;
}

// `end` is "lower" or "upper"; `example` the Examples section's body.
std::string end_doc(std::string_view end, std::string_view example) {
  std::string doc = "The ";
  doc += end;
  doc += R"doc( end of the unified (Feldman-Cousins) interval, as a numpy ufunc of
(cl, x0, sigma).

Double precision, as `unified_interval`, which gives both ends in one pass per element.
The loop is float64 (``'ddd->d'``); other dtypes reach it by numpy's casting rules.

Parameters
----------
x1 : array_like
    Confidence level `cl`, at least 0.5 and below 1.
x2 : array_like
    Measured value `x0`, finite.
x3 : array_like
    Gaussian standard deviation `sigma`, positive and finite.
out, where, casting, dtype, ...
    As for any numpy ufunc.

Returns
-------
numpy.ndarray or numpy.float64

Notes
-----
An element whose arguments lie outside the ranges above becomes NaN and raises numpy's
invalid flag (a NaN argument gives NaN quietly); an end beyond the double range becomes
NaN with the overflow flag. `numpy.errstate` then decides, as for numpy's own functions.

Examples
--------
)doc";
  doc += example;
  doc += "\n";
  return doc;
}

// The docstrings of the methods' ufuncs: their own parts (ufuncs.inc), and the notes they share.
constexpr std::string_view kMethodNotes = R"doc(
Notes
-----
Double precision, independent of the console program's single-precision arithmetic; within
1e-9 absolute or 1e-12 relative of the exact value, whichever is larger, for `cl` from 0.5
to 0.9999 and every count and background above (beyond those backgrounds double precision
cannot hold a limit near zero to that bound). An element whose arguments lie outside the
ranges above becomes NaN and raises numpy's invalid flag (a NaN argument gives NaN quietly);
a result beyond the double range becomes NaN with the overflow flag. `numpy.errstate` then
decides, as for numpy's own functions.
)doc";

// Added to the methods' notes for the count ufuncs.
constexpr std::string_view kCountNotes = R"doc(
Three inner loops, taken in this order by numpy's casting rules (``types`` lists them): int64
counts (smaller integers and bools too), uint64 counts and float counts. A float count gives
exactly what the same integer gives; a float that is not a whole number in [0, 2**63)
(``3.5``, ``1e19``, an infinity), or a uint64 from 2**63 on, is no count and becomes NaN with
the invalid flag; a NaN count gives NaN quietly.
)doc";

std::string method_doc(const MethodUfunc& u) {
  std::string doc;
  for (const std::string_view part :
       {u.summary, std::string_view("\n\n"), u.description, std::string_view("\n\n"),
        u.parameters, std::string_view("\n\nReturns\n-------\nnumpy.ndarray or numpy.float64\n"),
        u.notes.empty() ? kMethodNotes : u.notes, u.counts ? kCountNotes : std::string_view(),
        std::string_view("\nExamples\n--------\n>>> import uplimit\n"), u.example,
        std::string_view("\n")})
    doc += part;
  return doc;
}

py::object make_ufunc(PyUFuncGenericFunction* loops, void** data, char* types, int ntypes, int nout,
                      const char* name, const char* doc, int nin = 3) {
  PyObject* ufunc =
      PyUFunc_FromFuncAndData(loops, data, types, ntypes, nin, nout, PyUFunc_None, name, doc, 0);
  if (ufunc == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(ufunc);
}

// The ufuncs by name; the package makes them its own attributes, the module they are pickled
// by. `_limits` and `_unified` are the package's own, behind `compute` and `unified_interval`.
py::dict make_ufuncs() {
  // numpy keeps the docstrings' pointers for the life of the ufuncs, which is the process's.
  static const std::string docs[] = {
      field_doc(kFieldDocs[0]), field_doc(kFieldDocs[1]), field_doc(kFieldDocs[2]),
      end_doc("lower",
              ">>> import uplimit\n"
              ">>> print(uplimit.unified_lower(0.9, [-3.0, 3.1], 1.0).round(2))\n"
              "[0.   1.46]"),
      end_doc("upper",
              ">>> import uplimit\n"
              ">>> print(uplimit.unified_upper(0.9, [-3.0, 3.1], 1.0).round(2))\n"
              "[0.26 4.74]")};
  py::dict ufuncs;
  const char* field_names[] = {"simple", "recommended", "p_neg"};
  for (int k = 0; k < 3; ++k)
    ufuncs[field_names[k]] =
        make_ufunc(field_loops, field_data[k], field_types, 2, 1, field_names[k], docs[k].c_str());
  ufuncs["unified_lower"] =
      make_ufunc(end_loops, end_data[0], end_types, 1, 1, "unified_lower", docs[3].c_str());
  ufuncs["unified_upper"] =
      make_ufunc(end_loops, end_data[1], end_types, 1, 1, "unified_upper", docs[4].c_str());

  // numpy keeps the docstrings' pointers for the life of the ufuncs, which is the process's.
  static const std::vector<std::string> method_docs = [] {
    std::vector<std::string> docs;
    for (const MethodUfunc& u : kMethodUfuncs) docs.push_back(method_doc(u));
    return docs;
  }();
  for (std::size_t k = 0; k < std::size(kMethodUfuncs); ++k) {
    const MethodUfunc& u = kMethodUfuncs[k];
    ufuncs[u.name] = make_ufunc(u.loops, no_data, u.types, u.loop_count, 1, u.name,
                                method_docs[k].c_str(), u.inputs);
  }
  return ufuncs;
}

}  // namespace

PYBIND11_MODULE(_uplimit, m) {
  m.doc() = "Bindings over the uplimit C interface; use the uplimit package instead.";
  m.def("compute_scalar", &compute_scalar, py::arg("cl"), py::arg("x0"), py::arg("sigma"));
  m.def("format_field", &format_field, py::arg("x"));
  m.def("format_double", &format_double, py::arg("x"), py::arg("digits"));
  m.def("read_real", &read_real, py::arg("text"));
  m.def("read_double", &read_double, py::arg("text"));
  m.def("message", &message, py::arg("status"), py::arg("read"));
  m.def("words", &words, py::arg("kind"), py::arg("number"));
  m.def("array_call", &array_call, py::arg("name"), py::arg("inputs"), py::arg("options"),
        py::arg("outputs"), py::arg("status").noconvert(), py::arg("rule").noconvert(),
        py::arg("threads"));
  m.def("scalar_call", &scalar_call, py::arg("name"), py::arg("values"), py::arg("options"));
  m.def("compute_array", &compute_array, py::arg("cl"), py::arg("x0"), py::arg("sigma"),
        py::arg("results").noconvert(), py::arg("status").noconvert(), py::arg("threads"));
  m.attr("version") = uplimit_version();
  py::dict array_calls;  // name: (input kinds, number of options, output kinds)
  for (const ArrayCall& c : kArrayCalls)
    array_calls[c.name] = py::make_tuple(c.inputs, c.options, c.outputs);
  m.attr("array_calls") = array_calls;
  py::list record_fields;  // the record's (name, kind, offset), and its size in bytes
  for (const RecordField& f : kRecordFields)
    record_fields.append(py::make_tuple(f.name, std::string(1, f.kind), f.offset));
  m.attr("record_fields") = record_fields;
  m.attr("record_size") = kRecordSize;
  m.attr("RULE_METHOD") = UPLIMIT_RULE_METHOD;
  m.attr("FC_TABLES") = UPLIMIT_FC_TABLES;
  m.attr("FC_RAW") = UPLIMIT_FC_RAW;
  m.def("pass_path", [] { return std::string(uplimit_pass_path()); });
  // numpy's C interface is reached through tables that these calls fill in.
  if (_import_array() < 0 || _import_umath() < 0) throw py::error_already_set();
  m.attr("ufuncs") = make_ufuncs();
}
