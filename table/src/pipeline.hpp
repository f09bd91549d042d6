// The run: every file's lines read, their rows computed and written, in constant memory.
//
// It connects the pieces (lines, rows, batch, output, diagnostics) on descriptors given by
// the caller, so that a test or a fuzz target can run the whole path on memory files. Nothing
// global is read or written.
#pragma once

#include <cstddef>
#include <string>

#include "options.hpp"

namespace uplimit::table {

// What the command was started with.
struct Environment {
  int stdin_fd = 0;  // read for "-"; -1 when closed
  int out_fd = 1;    // where the records go
  std::string out_name = "standard output";
  int err_fd = 2;  // messages and the progress line
  // Show progress on err_fd (a terminal), redrawn at most once every interval.
  bool progress = false;
  long progress_interval_ms = 100;
  // The longest line that is read; a longer one is a bad row, skipped without being held.
  std::size_t max_line = std::size_t{1} << 20;
  // Gaussian rows computed and written together (a small number makes the batches' edges
  // common, as the fuzz target wants). Rows of counts always go one at a time.
  std::size_t batch_rows = 8192;
};

// What run_table returns when the reader of the output has gone (a broken pipe). Nothing is
// reported: the caller ends the run as the broken-pipe signal would have.
inline constexpr int kOutputGone = -1;

// Runs the command over options.files. Returns the exit status: 0 when every row was good, 1
// when a row was bad, a file could not be read or the output could not be written; or
// kOutputGone.
int run_table(const Options& options, const Environment& env);

}  // namespace uplimit::table
