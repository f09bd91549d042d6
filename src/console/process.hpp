// Start-up and the normal process exit.
#pragma once

namespace uplimit {

// The normal process exit: runs the exit actions (the last registered first, each at most
// once), then ends the process with the status. Never returns.
[[noreturn]] void exit_process(int status);

// Registers an exit action. The program registers one: the console's close_line.
void register_exit_action(void (*action)());

// Test and in-process harness seam: what finally ends the process. The default is _exit.
// A replacement must not return (a harness throws). Passing nullptr restores the default.
using ProcessTerminator = void (*)(int status);
void set_process_terminator(ProcessTerminator terminator);
// Forgets the registered exit actions (for a harness that runs the program again in-process).
void clear_exit_actions();

// The process entry: start-up in its order, then run_dialogue. Never returns.
[[noreturn]] void start_program();

}  // namespace uplimit
