// The fault a core function raises, for tests that check which one (and that one is raised).
#pragma once

#include <gtest/gtest.h>

#include "core/exact/fault.hpp"

namespace uplimit::test {

// The FaultSignal that `f()` throws; a test failure, and an empty signal, when it throws none.
template <class F>
FaultSignal fault_of(F&& f) {
  try {
    f();
  } catch (const FaultSignal& s) {
    return s;
  }
  ADD_FAILURE() << "no fault raised";
  return {};
}

}  // namespace uplimit::test
