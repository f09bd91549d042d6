// The one way a numbered fault leaves the numeric code.
//
// The arithmetic never hands a failure back to its caller: a faulting operation delivers no
// value and control leaves through one of the three raise_* functions below, which call the
// handlers installed by the program at start-up (they write the report and end the process).
// Until a program installs its own, the handlers throw FaultSignal, so that unit tests can see
// which fault was raised without the test process dying.
#pragma once

#include <string_view>

namespace uplimit {

// The three faults of the program's own operations (the floating-point traps in force).
enum class ArithFault { invalid_operation, division_by_zero, overflow };

// Error codes of the elementary functions exp, ln, sqrt and the real power.
enum class MathErrorCode : int { domain = 1, singularity = 2, overflow = 3, underflow = 4 };

struct FaultHandlers {
  void (*arith)(ArithFault);                               // must not return
  void (*math)(std::string_view function, MathErrorCode);  // returns only where it is silent
  void (*numbered)(int number);  // an F error of kind none; must not return
};

void set_fault_handlers(const FaultHandlers& handlers);
void reset_fault_handlers();  // back to the throwing defaults

[[noreturn]] void raise_arith_fault(ArithFault fault);
// function: "exp", "log", "sqrt" or "**". Returns when the handler counts the error as handled
// (the underflow of exp).
void raise_math_error(std::string_view function, MathErrorCode code);
[[noreturn]] void raise_numbered_fault(int number);

// What the default handlers throw.
struct FaultSignal {
  enum class Kind { arith, math, numbered } kind;
  ArithFault arith{};
  MathErrorCode math{};
  std::string_view function{};
  int number = 0;
};

}  // namespace uplimit
