// What the page needs beside the library's C interface: a typed value as a double.
//
// The unified interval is a double-precision computation, so the page feeds it the typed
// decimal rounded once to double (the first of the two roundings with which the console reads
// a Real), not the Real: CL 0.9 then means 0.9 there, as in a program that calls the library
// with 0.9, rather than the Real 0.899999976.
#include <cstddef>
#include <string_view>

#include "core/number.hpp"
#include "uplimit/uplimit.h"

extern "C" {

// The text as uplimit_read_real reads it, as a double. Returns UPLIMIT_OK and sets *value, or
// the F number with which the console refuses the text (*value unchanged), or
// UPLIMIT_INVALID_ARGUMENT for a null pointer: a text is accepted here exactly when the console
// accepts it as a value.
int uplimit_web_read_double(const char* text, size_t length, double* value) {
  if (value == nullptr) return UPLIMIT_INVALID_ARGUMENT;
  float real = 0.0F;
  const int status = uplimit_read_real(text, length, &real);
  if (status != UPLIMIT_OK) return status;
  // Readable, hence not null and not blank.
  const uplimit::DecimalResult r =
      uplimit::decimal_to_double(uplimit::trim_value_blanks(std::string_view(text, length)));
  if (r.status != 0) return r.status;
  *value = r.value;
  return UPLIMIT_OK;
}

}  // extern "C"
