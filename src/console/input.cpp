#include "console/input.hpp"
// Placeholder until the reader lands.
namespace uplimit {
ConsoleInput::ConsoleInput(int fd, bool terminal, ConsoleOutput& out) : fd_(fd), terminal_(terminal), out_(out) {}
void ConsoleInput::read_value_list(std::span<Real* const>) {}
}  // namespace uplimit
