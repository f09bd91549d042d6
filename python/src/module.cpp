// The extension behind the uplimit package: thin bindings over the C interface. Argument
// checking, broadcasting and the conversion of arrays to float32 are done by the package's
// Python layer; this layer checks only what it needs to never touch memory it does not own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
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
}
