// ConsoleInput: value lists read from standard input into Real targets.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "console/output.hpp"
#include "core/exact/real.hpp"

namespace uplimit {

struct ListReadState;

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

 private:
  static constexpr int kRecordSize = 132;

  // Reads the next record. kept > 0: the first kept bytes of the buffer (the start of a value
  // that the last record ended inside, not yet handed to anyone) stay in front of it, so
  // that the value lies whole in one stretch of the buffer; the record itself is read as
  // always.
  void take_record(int kept = 0);
  unsigned char take_char() {
    if (position_ > end_) take_record();
    line_just_ended_ = false;
    return buffer_[position_++];
  }
  void step_back() { --position_; }
  // The line being read has ended at its line feed, buffer_[line_feed], and the bytes up to it
  // have been taken: on a terminal the buffer is emptied (the driver handed over that line
  // alone, and the next read takes the next line), on redirected input reading goes on after
  // the line feed. Every line end passes here.
  void line_ended(int line_feed) {
    if (terminal_) {
      position_ = 0;
      end_ = -1;
    } else {
      position_ = line_feed + 1;
    }
    line_just_ended_ = true;
    out_.input_line_ended();
  }
  // Discards the rest of the current line, its line end included.
  void end_line();
  // Scans one value; returns its text, which lies in the record buffer or in the state's
  // text area and stays valid until the next character is taken.
  std::string_view scan_value(ListReadState& state);
  std::string_view scan_value_by_character(ListReadState& state);
  // The usual value (blanks, then a plain decimal number ended by a blank, tab, comma, slash
  // or line feed in the current record) read and converted in one sweep; false, with nothing
  // taken, for anything else.
  bool take_usual_value(Real& target, unsigned char& last_separator, bool& line_end_consumed);
  // The rest of a read from targets on, character by character where needed, after values
  // ended by last_separator.
  void read_remaining(std::span<Real* const> targets, unsigned char last_separator);

  int fd_;
  bool terminal_;
  ConsoleOutput& out_;
  // The current record: bytes [position_, end_] are still to be taken; empty when
  // end_ < position_. A short record gets a line feed appended, which always fits because
  // only a full record can lack one. One byte more holds a line feed after the last valid
  // byte, so that a scan of blanks or of a value's characters stops inside the array without
  // a bounds check of its own.
  // The start of a value kept in front of the next record is at most this long; a longer
  // one goes to the character-by-character scan.
  static constexpr int kMaxKept = 32;
  unsigned char buffer_[kMaxKept + kRecordSize + 1] = {};
  int position_ = 0;
  int end_ = -1;
  // Redirected input: the last record filled the buffer in the middle of a line.
  bool inside_line_ = false;
  // A line has just been ended and nothing has been taken since.
  bool line_just_ended_ = false;
};

}  // namespace uplimit
