// The command line: pure parsing of the arguments into what a run needs.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record.hpp"

namespace uplimit::table {

struct Options {
  std::vector<std::string> files;  // in order; "-" is standard input; never empty
  std::string output;              // empty: standard output
  Style style;
  bool help = false;
  bool version = false;
};

struct ParsedArguments {
  Options options;
  std::string error;  // a usage error, when not empty
};

// The arguments after the program's name. Options and files may be mixed; "--" ends the
// options; a repeated option takes its last value.
[[nodiscard]] ParsedArguments parse_arguments(std::span<const std::string_view> args);

// The text of --help.
[[nodiscard]] std::string usage_text();
// "uplimit-table VERSION", the line --version prints and the usage begins with.
[[nodiscard]] std::string version_text();

}  // namespace uplimit::table
