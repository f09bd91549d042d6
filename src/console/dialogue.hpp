// The dialogue loop: banner, then prompt, read, the two limits, again and again.
#pragma once

#include "console/input.hpp"
#include "console/output.hpp"
#include "core/exact/pass.hpp"
#include "core/exact/real.hpp"

namespace uplimit {

// The notice on the third banner line: 13 characters.
inline constexpr char attribution_notice[] = "uplimit " UPLIMIT_VERSION;
static_assert(sizeof attribution_notice - 1 == 13, "the banner's third line holds 13 characters");

// Runs the dialogue on the two console units. Never returns: the run ends at end of input,
// at unreadable input or at a fault of the arithmetic, each through its report.
[[noreturn]] void run_dialogue(ConsoleOutput& out, ConsoleInput& in);

// The dialogue's working variables live for the whole run. A harness that runs the dialogue
// several times in one process resets them to 0.0 between runs.
void reset_dialogue_state();

}  // namespace uplimit
