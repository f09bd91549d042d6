// The extension behind the uplimit package: thin bindings over the C interface. Argument
// checking, broadcasting and the conversion of arrays to float32 are done by the package's
// Python layer; this layer checks only what it needs to never touch memory it does not own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

// numpy's own C interface, for what pybind11 cannot make: real ufuncs.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "uplimit/uplimit.h"
#include "uplimit/uplimit.hpp"

namespace py = pybind11;

namespace {

// The three results are written as one struct by the library and handed to numpy as three
// separate float32 arrays.
static_assert(sizeof(uplimit_result) == 3 * sizeof(float));

using FloatArray = py::array_t<float, py::array::c_style>;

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

// The length of three one-dimensional arrays of one length (the package broadcasts before it
// calls in); anything else is the caller's mistake.
template <class Array>
std::size_t common_length(const char* what, const Array& a, const Array& b, const Array& c) {
  if (a.ndim() != 1 || b.ndim() != 1 || c.ndim() != 1)
    throw py::value_error(std::string(what) + ": the arguments must be one-dimensional");
  const auto n = static_cast<std::size_t>(a.shape(0));
  if (static_cast<std::size_t>(b.shape(0)) != n || static_cast<std::size_t>(c.shape(0)) != n)
    throw py::value_error(std::string(what) + ": the arguments must have the same length");
  return n;
}

// One pass on doubles, each first rounded to the nearest float32. Returns
// (status, simple, recommended, p_neg); the three results are NaN when the status is not 0.
py::tuple compute_scalar(double cl, double x0, double sigma) {
  uplimit_result r{kNaN, kNaN, kNaN};
  const int status =
      uplimit_compute(nearest_float(cl), nearest_float(x0), nearest_float(sigma), &r);
  return py::make_tuple(status, r.simple, r.recommended, r.p_neg);
}

// Independent passes over three equally long, contiguous float32 arrays. Returns
// (simple, recommended, p_neg, first_not_finite, first_fault, fault_number): the three new
// result arrays hold NaN at every element whose status is not 0; the flat indices are -1 when
// there is no such element. With `parallel` the library may share the work among the cores;
// without it every pass runs on the calling thread.
py::tuple compute_array(const FloatArray& cl, const FloatArray& x0, const FloatArray& sigma,
                        bool parallel) {
  const std::size_t n = common_length("compute_array", cl, x0, sigma);

  FloatArray simple(static_cast<py::ssize_t>(n));
  FloatArray recommended(static_cast<py::ssize_t>(n));
  FloatArray p_neg(static_cast<py::ssize_t>(n));
  const float* in_cl = cl.data();
  const float* in_x0 = x0.data();
  const float* in_sigma = sigma.data();
  float* out_simple = simple.mutable_data();
  float* out_recommended = recommended.mutable_data();
  float* out_p_neg = p_neg.mutable_data();

  py::ssize_t first_not_finite = -1;
  py::ssize_t first_fault = -1;
  int fault_number = 0;
  {
    // The buffers above stay referenced by this frame, so other Python threads may run.
    py::gil_scoped_release release;
    // A status other than 0 leaves NaN in the three results and is remembered if it is the
    // first of its kind.
    auto settle = [&](std::size_t i, int s, const uplimit_result& r) {
      if (s == UPLIMIT_OK) {
        out_simple[i] = r.simple;
        out_recommended[i] = r.recommended;
        out_p_neg[i] = r.p_neg;
        return;
      }
      out_simple[i] = out_recommended[i] = out_p_neg[i] = kNaN;
      if (s == UPLIMIT_NOT_FINITE) {
        if (first_not_finite < 0) first_not_finite = static_cast<py::ssize_t>(i);
      } else if (first_fault < 0) {
        first_fault = static_cast<py::ssize_t>(i);
        fault_number = s;
      }
    };
    // In chunks small enough to stay in the cache between the library's pass and the copy
    // into the three arrays. The library computes a call of fewer than 2^15 elements on the
    // calling thread; parallel hands it everything at once and lets it use the cores.
    constexpr std::size_t kChunk = 4096;
    const std::size_t chunk = parallel ? n : kChunk;
    const auto results = std::make_unique_for_overwrite<uplimit_result[]>(std::min(n, chunk));
    const auto status = std::make_unique_for_overwrite<int[]>(std::min(n, chunk));
    for (std::size_t begin = 0; begin < n; begin += chunk) {
      const std::size_t count = std::min(chunk, n - begin);
      uplimit_compute_n(count, in_cl + begin, in_x0 + begin, in_sigma + begin, results.get(),
                        status.get());
      for (std::size_t k = 0; k < count; ++k) settle(begin + k, status[k], results[k]);
    }
  }
  return py::make_tuple(simple, recommended, p_neg, first_not_finite, first_fault, fault_number);
}

using DoubleArray = py::array_t<double, py::array::c_style>;

// Unified intervals over three equally long, contiguous float64 arrays. Returns
// (lower, upper, first_invalid): the flat index of the first element whose arguments the
// library refuses (its ends NaN), -1 when there is none.
py::tuple unified_array(const DoubleArray& cl, const DoubleArray& x0, const DoubleArray& sigma) {
  const std::size_t n = common_length("unified_array", cl, x0, sigma);
  DoubleArray lower(static_cast<py::ssize_t>(n));
  DoubleArray upper(static_cast<py::ssize_t>(n));
  const double* in_cl = cl.data();
  const double* in_x0 = x0.data();
  const double* in_sigma = sigma.data();
  double* out_lower = lower.mutable_data();
  double* out_upper = upper.mutable_data();
  py::ssize_t first_invalid = -1;
  int first_status = 0;
  {
    py::gil_scoped_release release;
    for (std::size_t i = 0; i < n; ++i) {
      const int s =
          uplimit_unified_interval(in_cl[i], in_x0[i], in_sigma[i], &out_lower[i], &out_upper[i]);
      if (s == UPLIMIT_OK) continue;
      out_lower[i] = out_upper[i] = std::numeric_limits<double>::quiet_NaN();
      if (first_invalid < 0) {
        first_invalid = static_cast<py::ssize_t>(i);
        first_status = s;
      }
    }
  }
  return py::make_tuple(lower, upper, first_invalid, first_status);
}

// One unified interval: (status, lower, upper), the ends meaningful when status is 0.
py::tuple unified_scalar(double cl, double x0, double sigma) {
  double lower = 0.0;
  double upper = 0.0;
  const int status = uplimit_unified_interval(cl, x0, sigma, &lower, &upper);
  return py::make_tuple(status, lower, upper);
}

std::string format_field(float x) {
  char field[16];
  uplimit_format_field(x, field);
  return {field, 15};
}

// Returns (status, value); value is meaningful when status is 0.
py::tuple read_real(std::string_view text) {
  float value = 0.0F;
  // The C call refuses a null text; an empty one is "" with length 0.
  const int status = uplimit_read_real(text.empty() ? "" : text.data(), text.size(), &value);
  return py::make_tuple(status, static_cast<double>(value));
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

// One pass of float32 arguments: the result's field, or NaN with the fault's flag.
float compute_element(float cl, float x0, float sigma, Field field, LoopFlags& flags) {
  uplimit_result r{kNaN, kNaN, kNaN};
  const int status = uplimit_compute(cl, x0, sigma, &r);
  if (status == UPLIMIT_OK) return field_of(r, field);
  flags.raise(fault_flag(status, std::isnan(cl) || std::isnan(x0) || std::isnan(sigma)));
  return kNaN;
}

// 'fff->f'.
void compute_loop_float(char** args, const npy_intp* dimensions, const npy_intp* steps,
                        void* data) {
  const Field field = *static_cast<const Field*>(data);
  LoopFlags flags;
  char* cl = args[0];
  char* x0 = args[1];
  char* sigma = args[2];
  char* out = args[3];
  for (npy_intp i = 0; i < dimensions[0]; ++i) {
    store(out, compute_element(load<float>(cl), load<float>(x0), load<float>(sigma), field, flags));
    cl += steps[0];
    x0 += steps[1];
    sigma += steps[2];
    out += steps[3];
  }
}

// 'ddd->d': each argument is first rounded to the nearest float32 (a double beyond the
// float32 range to an infinity, refused as such); the float32 result is exact as a double.
void compute_loop_double(char** args, const npy_intp* dimensions, const npy_intp* steps,
                         void* data) {
  const Field field = *static_cast<const Field*>(data);
  LoopFlags flags;
  char* cl = args[0];
  char* x0 = args[1];
  char* sigma = args[2];
  char* out = args[3];
  for (npy_intp i = 0; i < dimensions[0]; ++i) {
    const float value =
        compute_element(nearest_float(load<double>(cl)), nearest_float(load<double>(x0)),
                        nearest_float(load<double>(sigma)), field, flags);
    store(out, static_cast<double>(value));
    cl += steps[0];
    x0 += steps[1];
    sigma += steps[2];
    out += steps[3];
  }
}

enum class End { lower, upper };

// 'ddd->d' of one end of the unified interval: NaN with invalid for arguments outside the
// construction's ranges (NaN quietly for a NaN argument), NaN with overflow for an end beyond
// the double range.
void unified_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
  const End end = *static_cast<const End*>(data);
  LoopFlags flags;
  char* cl = args[0];
  char* x0 = args[1];
  char* sigma = args[2];
  char* out = args[3];
  for (npy_intp i = 0; i < dimensions[0]; ++i) {
    const double c = load<double>(cl);
    const double x = load<double>(x0);
    const double s = load<double>(sigma);
    double lower = 0.0;
    double upper = 0.0;
    const int status = uplimit_unified_interval(c, x, s, &lower, &upper);
    double value = end == End::lower ? lower : upper;
    if (status != UPLIMIT_OK) {
      value = std::numeric_limits<double>::quiet_NaN();
      const bool nan_argument = std::isnan(c) || std::isnan(x) || std::isnan(s);
      flags.raise(status == UPLIMIT_OVERFLOW ? FE_OVERFLOW : (nan_argument ? 0 : FE_INVALID));
    }
    store(out, value);
    cl += steps[0];
    x0 += steps[1];
    sigma += steps[2];
    out += steps[3];
  }
}

// numpy keeps the pointers it is given for the life of the ufunc: all static.
Field fields[] = {Field::simple, Field::recommended, Field::p_neg};
End ends[] = {End::lower, End::upper};
PyUFuncGenericFunction compute_loops[] = {compute_loop_float, compute_loop_double};
char compute_types[] = {NPY_FLOAT,  NPY_FLOAT,  NPY_FLOAT,  NPY_FLOAT,
                        NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};
PyUFuncGenericFunction unified_loops[] = {unified_loop};
char unified_types[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};
void* compute_data[3][2] = {
    {&fields[0], &fields[0]}, {&fields[1], &fields[1]}, {&fields[2], &fields[2]}};
void* unified_data[2][1] = {{&ends[0]}, {&ends[1]}};

// The ufuncs' docstrings (numpydoc); numpy puts the call signature before each.
constexpr const char* kSimpleDoc =
    R"doc(The simple upper limit, as a numpy ufunc of (cl, x0, sigma).

The `cl`-quantile of the Gaussian, ``x0 + sigma * z(cl)``: ``compute(...).simple``.
One element, one pass, computed exactly as the console program and `compute`
compute it.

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

Returns
-------
numpy.ndarray or numpy scalar
    The simple limits, float32 or float64 by the loop.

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

Examples
--------
>>> import numpy as np, uplimit
>>> print(uplimit.simple(np.float32(0.9), np.float32(0), np.float32(1)))
1.2817285
)doc";
constexpr const char* kRecommendedDoc =
    R"doc(The recommended upper limit, as a numpy ufunc of (cl, x0, sigma).

``x0 + sigma * z(p_neg + cl * (1 - p_neg))``: ``compute(...).recommended``.
One element, one pass, computed exactly as the console program and `compute`
compute it.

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

Returns
-------
numpy.ndarray or numpy scalar
    The recommended limits; NaN (without a flag) where the console program prints its
    notice instead (``p_neg == 1``).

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

Examples
--------
>>> import numpy as np, uplimit
>>> uplimit.recommended(np.float32(0.9), np.float32([0, -6]), np.float32(1))
array([1.6452113,       nan], dtype=float32)
)doc";
constexpr const char* kPNegDoc =
    R"doc(The probability of the Gaussian below zero, as a numpy ufunc of (cl, x0, sigma).

``compute(...).p_neg``; `cl` takes part as in the console program's pass (its faults too).
One element, one pass, computed exactly as the console program and `compute`
compute it.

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

Returns
-------
numpy.ndarray or numpy scalar
    The probabilities.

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

Examples
--------
>>> import numpy as np, uplimit
>>> print(uplimit.p_neg(np.float32(0.9), np.float32(0), np.float32(1)))
0.49999994
)doc";
constexpr const char* kLowerDoc =
    R"doc(The lower end of the unified (Feldman-Cousins) interval, as a numpy ufunc of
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
>>> import uplimit
>>> print(uplimit.unified_lower(0.9, [-3.0, 3.1], 1.0).round(2))
[0.   1.46]
)doc";
constexpr const char* kUpperDoc =
    R"doc(The upper end of the unified (Feldman-Cousins) interval, as a numpy ufunc of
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
>>> import uplimit
>>> print(uplimit.unified_upper(0.9, [-3.0, 3.1], 1.0).round(2))
[0.26 4.74]
)doc";

py::object make_ufunc(PyUFuncGenericFunction* loops, void** data, char* types, int ntypes,
                      const char* name, const char* doc) {
  PyObject* ufunc =
      PyUFunc_FromFuncAndData(loops, data, types, ntypes, 3, 1, PyUFunc_None, name, doc, 0);
  if (ufunc == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(ufunc);
}

// The five ufuncs by name; the package makes them its own attributes, the module they are
// pickled by.
py::dict make_ufuncs() {
  py::dict ufuncs;
  const char* compute_names[] = {"simple", "recommended", "p_neg"};
  const char* compute_docs[] = {kSimpleDoc, kRecommendedDoc, kPNegDoc};
  for (int k = 0; k < 3; ++k)
    ufuncs[compute_names[k]] = make_ufunc(compute_loops, compute_data[k], compute_types, 2,
                                          compute_names[k], compute_docs[k]);
  ufuncs["unified_lower"] =
      make_ufunc(unified_loops, unified_data[0], unified_types, 1, "unified_lower", kLowerDoc);
  ufuncs["unified_upper"] =
      make_ufunc(unified_loops, unified_data[1], unified_types, 1, "unified_upper", kUpperDoc);
  return ufuncs;
}

}  // namespace

PYBIND11_MODULE(_uplimit, m) {
  m.doc() = "Bindings over the uplimit C interface; use the uplimit package instead.";
  m.def("compute_scalar", &compute_scalar, py::arg("cl"), py::arg("x0"), py::arg("sigma"));
  m.def("compute_array", &compute_array, py::arg("cl").noconvert(), py::arg("x0").noconvert(),
        py::arg("sigma").noconvert(), py::arg("parallel"));
  m.def("unified_array", &unified_array, py::arg("cl").noconvert(), py::arg("x0").noconvert(),
        py::arg("sigma").noconvert());
  m.def("unified_scalar", &unified_scalar, py::arg("cl"), py::arg("x0"), py::arg("sigma"));
  m.def("format_field", &format_field, py::arg("x"));
  m.def("read_real", &read_real, py::arg("text"));
  m.def("message", &message, py::arg("status"), py::arg("read"));
  m.def("words", &words, py::arg("kind"), py::arg("number"));
  m.attr("version") = uplimit_version();
  // numpy's C interface is reached through tables that these calls fill in.
  if (_import_array() < 0 || _import_umath() < 0) throw py::error_already_set();
  m.attr("ufuncs") = make_ufuncs();
}
