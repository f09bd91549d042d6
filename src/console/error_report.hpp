// Run-time error reports: the one block written to standard error for every failure the
// program cannot absorb, after which the process ends with status 1.
#pragma once

#include <string_view>

#include "core/exact/fault.hpp"

namespace uplimit {

enum class StatementKind { read, write, math, none };

// The floating-point trap kinds the reports can name.
enum class FpTrap { invalid, denormal, divide_by_zero, overflow, underflow, inexact, stack_fault };

// An F error of a console statement (read, write) or of start-up (none). Never returns.
[[noreturn]] void raise_runtime_error(int number, StatementKind kind);

// An arithmetic fault of the calculation. Never returns.
[[noreturn]] void on_fp_trap(FpTrap kind);

// An error found by exp, log, sqrt or the real power (code 1..4). Returns for code 4, the
// silent underflow; reports and never returns for the others.
void on_math_error(std::string_view function, int code);

// Writes the report pieces to descriptor 2 and ends the process through exit_process(1).
[[noreturn]] void write_error_report(char letter, int number, StatementKind kind,
                                     std::string_view unit, std::string_view message);

// The one-line message of an F number, from the status table ("" for a number it does not
// hold).
std::string_view f_error_message(int number);

// The report of a fault that left the numeric core. Never returns.
[[noreturn]] void report_fault(const FaultSignal& fault);

}  // namespace uplimit
