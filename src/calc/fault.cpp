/*
 * Routes every fault through a table of three handler pointers, which set_fault_handlers replaces
 * and reset_fault_handlers restores to the FaultSignal-throwing defaults. If the arith or numbered
 * handler returns, the process aborts; a math handler may return.
 */
#include "calc/fault.hpp"

#include <cstdlib>

namespace uplimit {
namespace {

void throw_arith(ArithFault f) { throw FaultSignal{FaultSignal::Kind::arith, f, {}, {}, 0}; }
void throw_math(std::string_view fn, MathErrorCode c) {
  throw FaultSignal{FaultSignal::Kind::math, {}, c, fn, 0};
}
void throw_numbered(int n) { throw FaultSignal{FaultSignal::Kind::numbered, {}, {}, {}, n}; }

constexpr FaultHandlers default_handlers{throw_arith, throw_math, throw_numbered};
FaultHandlers current = default_handlers;

}  // namespace

void set_fault_handlers(const FaultHandlers& handlers) { current = handlers; }
void reset_fault_handlers() { current = default_handlers; }

void raise_arith_fault(ArithFault fault) {
  current.arith(fault);
  std::abort();  // a handler that returns breaks the promise that no value is delivered
}

void raise_math_error(std::string_view function, MathErrorCode code) {
  // No abort follows, so when the handler returns, the caller goes on with the value it chose
  // itself.
  current.math(function, code);
}

void raise_numbered_fault(int number) {
  current.numbered(number);
  std::abort();
}

}  // namespace uplimit
