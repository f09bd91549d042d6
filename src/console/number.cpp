#include "console/number.hpp"
#include <charconv>
// Placeholder until the exact conversion lands.
namespace uplimit {
DecimalResult decimal_to_double(std::string_view t) {
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return {v, r.ec == std::errc{}};
}
NumberResult convert_number(std::string_view t) {
  auto d = decimal_to_double(t);
  return {static_cast<float>(d.value), d.ok ? 0 : 6103};
}
}  // namespace uplimit
