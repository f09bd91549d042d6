// A double as text, in the two forms the front ends show the double-precision methods in:
//   shortest: the fewest significant digits that read back as the same double (the table's
//             double columns, where a program reads the value again);
//   N digits: the value rounded once, from its exact binary value, to N significant digits
//             (ties to even), trailing zeros and a bare point dropped; fixed notation where the
//             rounded value lies in 1e-4 <= |x| < 1e7, else d.ddE-12 (a signed exponent of at
//             least two digits). 0 and -0 are "0", infinities "inf" and "-inf", a NaN "nan".
//             117.5447327 is "117.5447" at 7 digits, 1e-5 "1E-05", 12345678 "1.234568E+07".
// The form follows the rounding: 9999999.7 at 7 digits is 1.000000E+07, so "1E+07".
// Pure: no locale, no state; the shortest form is std::to_chars's, the rounding to N digits
// std::to_chars's exact scientific conversion.
#pragma once

#include <cstddef>

namespace uplimit {

// The longest text either form gives, with its terminating NUL.
inline constexpr std::size_t kDoubleTextSize = 32;

// The most significant digits asked for: 17 tell every double apart.
inline constexpr int kMostDigits = 17;

// Writes x in the shortest form (digits = 0) or to `digits` significant digits (1 to 17) into
// text, NUL-terminated; returns the length without the NUL.
std::size_t format_double(double x, int digits, char (&text)[kDoubleTextSize]);

}  // namespace uplimit
