#include "console/process.hpp"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>

#include "console/dialogue.hpp"
#include "console/error_report.hpp"
#include "console/input.hpp"
#include "console/output.hpp"

namespace uplimit {
namespace {

struct ExitAction {
  void (*action)();
  bool ran;
};
std::array<ExitAction, 4> exit_actions{};
std::size_t exit_action_count = 0;
ProcessTerminator terminator = nullptr;

ConsoleOutput* console_out = nullptr;

void console_exit_action() {
  // Files connected by the program would be closed here; it connects none.
  if (console_out != nullptr) console_out->close_line();
}

}  // namespace

void register_exit_action(void (*action)()) {
  if (exit_action_count < exit_actions.size()) exit_actions[exit_action_count++] = {action, false};
}

void clear_exit_actions() { exit_action_count = 0; }

void set_process_terminator(ProcessTerminator t) { terminator = t; }

void exit_process(int status) {
  // The last registered first, each at most once: a report raised from inside an exit action
  // comes back here and finds the actions that already ran marked.
  for (std::size_t i = exit_action_count; i-- > 0;) {
    ExitAction& a = exit_actions[i];
    if (a.ran) continue;
    a.ran = true;
    a.action();
  }
  if (terminator != nullptr) terminator(status);
  // No stdio stream is ever written, so there is nothing to flush.
  ::_exit(status);
}

void start_program() {
  // A program whose output reader has gone must end, not run on: the default action of a
  // broken pipe does that. It is restored here because an ignored signal is inherited across
  // exec from whatever started the program; no handler of our own is installed.
  std::signal(SIGPIPE, SIG_DFL);

  // 1. Class the standard handles. Nothing of the command line or the environment is read.
  const bool input_terminal = ::isatty(0) == 1;
  const bool output_terminal = ::isatty(1) == 1;

  // 2. The floating-point environment. On x86-64 every double operation is an SSE2 operation
  // of 53-bit precision rounding to nearest even, which is the precision the calculation asks
  // for, so there is no precision field to set. The three faults of the arithmetic (invalid
  // operation, division by zero, overflow of a store) are found by explicit checks at the
  // operations that can raise them (core/real), so no exception is unmasked and no signal
  // handler is installed: the faulting operation delivers no value, and the dialogue turns
  // the fault that leaves the pass into its report.

  // 3, 4. The console units. They live in static storage, so making them cannot run out of
  // memory. shared_console is decided once, before the first record is written.
  static ConsoleOutput out(1, input_terminal && output_terminal);
  static ConsoleInput in(0, input_terminal, out);
  console_out = &out;

  // 6. The exit action that ends an open console line.
  register_exit_action(console_exit_action);

  // 7.
  run_dialogue(out, in);
}

}  // namespace uplimit
