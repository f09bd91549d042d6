// The one way a numbered fault leaves the numeric code.
//
// The arithmetic never hands a failure back as a value: a faulting operation delivers no value
// and control leaves through one of the raise_* functions below, which throw a FaultSignal.
// Whoever runs a computation decides what a fault means at that boundary: the console dialogue
// catches it around the pass and writes its report; the library catches it in each call and
// returns the fault's number. Nothing here is global or mutable, so computations on several
// threads at once need no coordination, and the non-faulting path pays nothing for the check.
#pragma once

#include <string_view>

namespace uplimit {

// The three faults of the program's own operations (the floating-point traps in force).
enum class ArithFault { invalid_operation, division_by_zero, overflow };

// Error codes of the elementary functions exp, ln, sqrt and the real power.
enum class MathErrorCode : int { domain = 1, singularity = 2, overflow = 3, underflow = 4 };

// What leaves a faulting operation.
struct FaultSignal {
  enum class Kind { arith, math, numbered } kind;
  ArithFault arith{};
  MathErrorCode math{};
  std::string_view function{};  // a string literal: "exp", "log", "sqrt" or "**"
  int number = 0;
};

[[noreturn]] void raise_arith_fault(ArithFault fault);
// function: "exp", "log", "sqrt" or "**". The underflow of exp is silent: for that code this
// returns and the function's result stands; every other code throws.
void raise_math_error(std::string_view function, MathErrorCode code);
[[noreturn]] void raise_numbered_fault(int number);

// The report number a fault ends a console run with: M6101, M6103 or M6104 for the arithmetic
// faults, M6201..M6203 for the elementary functions, the F number of a numbered fault.
[[nodiscard]] int fault_report_number(const FaultSignal& fault);

}  // namespace uplimit
