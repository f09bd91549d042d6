// ConsoleInput: value lists read from standard input into Real targets.
#pragma once

#include <initializer_list>
#include <span>

#include "calc/real.hpp"
#include "console/output.hpp"

namespace uplimit {

class ConsoleInput {
 public:
  // terminal: standard input is a character device (one line per read, a line limit, and an
  // emptied buffer after every read). out receives the line-state hooks.
  ConsoleInput(int fd, bool terminal, ConsoleOutput& out);

  // Reads one value list and assigns its values to the targets in order; a target the list
  // gives no value keeps its value. Every failure ends the run with its F report.
  void read_value_list(std::span<Real* const> targets);
  void read_value_list(std::initializer_list<Real*> targets) {
    read_value_list(std::span<Real* const>(targets.begin(), targets.size()));
  }

  // (The record buffer, position, end and the private steps are the implementation's.)
 private:
  struct Impl;
  int fd_;
  bool terminal_;
  ConsoleOutput& out_;
  unsigned char buffer_[132] = {};
  int position_ = 0;
  int end_ = -1;
};

}  // namespace uplimit
