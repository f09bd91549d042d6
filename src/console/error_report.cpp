#include "console/error_report.hpp"

#include <unistd.h>

#include "core/fault.hpp"
#include "console/process.hpp"

namespace uplimit {
namespace {

// Each piece goes to descriptor 2 as it comes, untranslated. A piece that cannot be written
// is lost; the rest are still tried, and the process ends with status 1 regardless.
void put(std::string_view piece) {
  if (piece.empty()) return;
  [[maybe_unused]] ssize_t n = ::write(2, piece.data(), piece.size());
}

std::string_view kind_text(StatementKind kind) {
  switch (kind) {
    case StatementKind::read: return ": READ(";
    case StatementKind::write: return ": WRITE(";
    case StatementKind::math: return ": MATH\r\n- ";
    case StatementKind::none: return "\r\n- ";
  }
  return "\r\n- ";
}

struct TrapInfo {
  int number;
  std::string_view text;
};

TrapInfo trap_info(FpTrap kind) {
  switch (kind) {
    case FpTrap::invalid: return {6101, "invalid"};
    case FpTrap::denormal: return {6102, "denormal"};
    case FpTrap::divide_by_zero: return {6103, "divide by zero"};
    case FpTrap::overflow: return {6104, "overflow"};
    case FpTrap::underflow: return {6105, "underflow"};
    case FpTrap::inexact: return {6106, "inexact"};
    case FpTrap::stack_fault: return {6110, "stack overflow"};
  }
  return {6101, "invalid"};
}

// Messages are built in a fixed buffer: no allocation on the way out of a failing run.
class MessageBuffer {
 public:
  void append(std::string_view s) {
    for (char c : s) {
      if (len_ < sizeof buf_) buf_[len_++] = c;
    }
  }
  [[nodiscard]] std::string_view view() const { return {buf_, len_}; }

 private:
  char buf_[128];
  std::size_t len_ = 0;
};

}  // namespace

std::string_view f_error_message(int number) {
  switch (number) {
    case 6100: return "repeat count does not fit in 32 bits";
    case 6101: return "repeat count holds a character that is not a digit";
    case 6102: return "number is too large for double precision";
    case 6103: return "value is not a number";
    case 6104: return "number is beyond the range of a single-precision real";
    case 6302: return "repeat count has a second number sign";
    case 6303: return "repeat count has a base other than 2 to 36";
    case 6407: return "input line is too long";
    case 6421: return "writing standard output was refused";
    case 6422: return "no room left to write standard output";
    case 6500: return "reading standard input failed";
    case 6501: return "end of input";
    case 6502: return "repeat count is zero";
    case 6503: return "second asterisk in a repeated value";
    case 6504: return "quoted or parenthesised text where a number is expected";
    case 6700: return "no memory for a console unit";
    case 6741: return "zero raised to a negative power";
    default: return "";
  }
}

void write_error_report(char letter, int number, StatementKind kind, std::string_view unit,
                        std::string_view message) {
  put("\r\n");
  put("run-time error ");
  char code[5] = {letter, '0', '0', '0', '0'};
  // At least four digits, zero-filled; every number in use has exactly four.
  unsigned n = number < 0 ? 0U : static_cast<unsigned>(number) % 10000U;
  for (int i = 4; i >= 1; --i) {
    code[i] = static_cast<char>('0' + n % 10U);
    n /= 10U;
  }
  put({code, sizeof code});
  put(kind_text(kind));
  if (kind == StatementKind::read || kind == StatementKind::write) {
    put(unit);
    put(message.empty() ? ")\r\n" : ")\r\n- ");
  }
  put(message);
  put("\r\n");
  exit_process(1);
}

void raise_runtime_error(int number, StatementKind kind) {
  write_error_report('F', number, kind, "CON", f_error_message(number));
}

void on_fp_trap(FpTrap kind) {
  TrapInfo info = trap_info(kind);
  MessageBuffer msg;
  msg.append("floating-point error: ");
  msg.append(info.text);
  write_error_report('M', info.number, StatementKind::math, {}, msg.view());
}

void on_math_error(std::string_view function, int code) {
  std::string_view kind;
  switch (code) {
    case 1: kind = "DOMAIN"; break;
    case 2: kind = "SING"; break;
    case 3: kind = "OVERFLOW"; break;
    default: return;  // code 4, the underflow of exp: silent, the function's result stands
  }
  MessageBuffer msg;
  msg.append(function);
  msg.append(": ");
  msg.append(kind);
  msg.append(" error");
  write_error_report('M', 6200 + code, StatementKind::math, {}, msg.view());
}

void report_fault(const FaultSignal& fault) {
  switch (fault.kind) {
    case FaultSignal::Kind::arith:
      switch (fault.arith) {
        case ArithFault::invalid_operation: on_fp_trap(FpTrap::invalid);
        case ArithFault::division_by_zero: on_fp_trap(FpTrap::divide_by_zero);
        case ArithFault::overflow: on_fp_trap(FpTrap::overflow);
      }
      break;
    case FaultSignal::Kind::math:
      on_math_error(fault.function, static_cast<int>(fault.math));
      break;  // only the underflow returns, and it is never thrown
    case FaultSignal::Kind::numbered: raise_runtime_error(fault.number, StatementKind::none);
  }
  on_fp_trap(FpTrap::invalid);
}

}  // namespace uplimit
