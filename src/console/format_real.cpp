#include "console/format_real.hpp"
// Placeholder until the value field lands.
namespace uplimit {
ValueField format_real(float) {
  ValueField f{};
  f.chars.fill(' ');
  return f;
}
}  // namespace uplimit
