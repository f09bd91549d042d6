/*
 * Each raise function throws a FaultSignal tagged with its kind and only the field that kind uses,
 * and fault_report_number maps a caught signal back to the number a console run reports.
 */
#include "core/exact/fault.hpp"

namespace uplimit {

// Out of line and cold: the throw and its unwinding tables stay away from the arithmetic.
void raise_arith_fault(ArithFault fault) {
  throw FaultSignal{FaultSignal::Kind::arith, fault, {}, {}, 0};
}

void raise_math_error(std::string_view function, MathErrorCode code) {
  // Underflow returns without throwing, so the caller's result stands.
  if (code == MathErrorCode::underflow) return;
  throw FaultSignal{FaultSignal::Kind::math, {}, code, function, 0};
}

void raise_numbered_fault(int number) {
  throw FaultSignal{FaultSignal::Kind::numbered, {}, {}, {}, number};
}

int fault_report_number(const FaultSignal& fault) {
  switch (fault.kind) {
    case FaultSignal::Kind::arith:
      switch (fault.arith) {
        case ArithFault::invalid_operation: return 6101;
        case ArithFault::division_by_zero: return 6103;
        case ArithFault::overflow: return 6104;
      }
      break;
    // The enum's values give the number directly: domain, 1, reports 6201.
    case FaultSignal::Kind::math: return 6200 + static_cast<int>(fault.math);
    case FaultSignal::Kind::numbered: return fault.number;
  }
  // An arith value outside the three named faults falls through to here and reports as 6101.
  return 6101;
}

}  // namespace uplimit
