#include "console/error_report.hpp"

#include <unistd.h>

#include "console/process.hpp"
#include "core/common/status.hpp"
#include "core/exact/fault.hpp"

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

// The report number of a trap; its words are the status table's.
int trap_number(FpTrap kind) {
  switch (kind) {
    case FpTrap::invalid: return 6101;
    case FpTrap::denormal: return 6102;
    case FpTrap::divide_by_zero: return 6103;
    case FpTrap::overflow: return 6104;
    case FpTrap::underflow: return 6105;
    case FpTrap::inexact: return 6106;
    case FpTrap::stack_fault: return 6110;
  }
  return 6101;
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

std::string_view f_error_message(int number) { return status_text(kReadKind, number); }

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
  write_error_report(kReadKind, number, kind, "CON", f_error_message(number));
}

void on_fp_trap(FpTrap kind) {
  const int number = trap_number(kind);
  write_error_report(kFaultKind, number, StatementKind::math, {}, status_text(kFaultKind, number));
}

void on_math_error(std::string_view function, int code) {
  // Code 4, the underflow of exp, is silent: the function's result stands.
  if (code < 1 || code > 3) return;
  const int number = 6200 + code;  // DOMAIN, SING, OVERFLOW
  MessageBuffer msg;
  msg.append(function);
  msg.append(": ");
  msg.append(status_text(kFaultKind, number));
  write_error_report(kFaultKind, number, StatementKind::math, {}, msg.view());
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
