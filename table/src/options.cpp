/*
 * Parses the command line into Options and makes the help and version texts. parse_arguments walks
 * the arguments once, collecting files and settings and stopping at the first unknown option or
 * bad value. After the loop it checks how the kinds of row combine and sets the mode. A later
 * check there overwrites an earlier one's message, so the last that applies is reported.
 * usage_text lists the options, with described filling each description into lines of 80 columns.
 */
#include "options.hpp"

#include <algorithm>

#include <uplimit/uplimit.h>

namespace uplimit::table {
namespace {

bool set_format(std::string_view value, Style& style) {
  if (value == "csv") {
    style.format = Format::csv;
  } else if (value == "tsv") {
    style.format = Format::tsv;
  } else if (value == "json") {
    style.format = Format::json;
  } else {
    return false;
  }
  return true;
}

bool set_digits(std::string_view value, Style& style) {
  if (value == "exact") {
    style.digits = Digits::exact;
  } else if (value == "field") {
    style.digits = Digits::field;
  } else {
    return false;
  }
  return true;
}

// The expected limits' methods, by the names the library's other front ends give them.
bool set_method(std::string_view value, int& method) {
  // The position of the name in kMethodNames is the number stored as the method.
  for (std::size_t k = 0; k < std::size(kMethodNames); ++k) {
    if (value == kMethodNames[k]) {
      method = static_cast<int>(k);
      return true;
    }
  }
  return false;
}

}  // namespace

ParsedArguments parse_arguments(std::span<const std::string_view> args) {
  ParsedArguments parsed;
  Options& o = parsed.options;
  bool options_end = false;
  bool counts = false;
  bool expected = false;
  bool nuisance = false;
  bool unbounded = false;
  std::string_view method;  // as given, for the messages; empty: not given
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" (standard input), any argument not starting with '-', and every argument after
    // "--" are files.
    if (options_end || arg == "-" || !arg.starts_with('-')) {
      o.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // The option's name and, for those that take one, its value: attached (--format=csv,
    // -ofile) or the next argument.
    std::string_view name = arg;
    std::string_view value;
    bool attached = false;
    if (arg.starts_with("--")) {
      // Only long options take a value after '=': "--format=csv" gives the name "--format" and the
      // value "csv", and "--output=" gives an empty value.
      if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        attached = true;
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      attached = true;
    }
    const bool takes_value = name == "--format" || name == "--digits" || name == "--output" ||
                             name == "-o" || name == "--method";
    const bool flag = name == "--unified" || name == "--help" || name == "-h" ||
                      name == "--version" || name == "-H" || name == "--with-filename" ||
                      name == "--counts" || name == "--expected" || name == "--raw" ||
                      name == "--accurate" || name == "--nuisance" || name == "--unbounded";
    // An argument echoed in a message is escaped, as a file name is: "-\n..." may be a name
    // matched by the shell's * and taken for an option.
    if (!takes_value && !flag) {
      // The check against the known names comes first, so an unknown option is reported before any
      // question of its value.
      parsed.error = "unknown option '" + escaped(arg) + "'";
      return parsed;
    }
    if (flag && attached) {
      parsed.error = "option '" + std::string(name) + "' takes no value";
      return parsed;
    }
    if (takes_value && !attached) {
      // The next argument becomes the value whatever it looks like: in "-o -H", "-H" is the
      // output's name.
      if (i + 1 == args.size()) {
        parsed.error = "option '" + std::string(name) + "' needs a value";
        return parsed;
      }
      value = args[++i];
    }
    if (name == "--unified") {
      o.style.unified = true;
    } else if (name == "--counts") {
      counts = true;
    } else if (name == "--expected") {
      expected = true;
    } else if (name == "--nuisance") {
      nuisance = true;
    } else if (name == "--unbounded") {
      unbounded = true;
    } else if (name == "--raw") {
      o.style.raw = true;
    } else if (name == "--accurate") {
      o.style.accurate = true;
    } else if (name == "-H" || name == "--with-filename") {
      o.style.file = true;
    } else if (name == "--help" || name == "-h") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--format") {
      if (!set_format(value, o.style)) {
        parsed.error = "invalid format '" + escaped(value) + "' (csv, tsv or json)";
        return parsed;
      }
    } else if (name == "--method") {
      if (!set_method(value, o.style.method)) {
        parsed.error = "invalid method '" + escaped(value) + "' (" + std::string(kMethodList) + ")";
        return parsed;
      }
      // The method is kept as typed, since the checks after the loop need to know whether --method
      // was given and quote it in their messages.
      method = value;
    } else if (name == "--digits") {
      if (!set_digits(value, o.style)) {
        parsed.error = "invalid digits '" + escaped(value) + "' (exact or field)";
        return parsed;
      }
    } else {
      // An empty name, as in "--output=", is refused. "-" becomes the empty output, which means
      // standard output.
      if (value.empty()) {
        parsed.error = "option '" + std::string(name) + "' needs a file name";
        return parsed;
      }
      // "-" is standard output, as it is standard input among the files.
      o.output = value == "-" ? std::string_view() : value;
    }
  }
  // The options of one kind of row given with the other's would be silently of no use.
  const std::string_view rows = nuisance   ? "'--nuisance'"
                                : expected ? "'--expected'"
                                           : "'--counts'";
  // From here on, errors are assigned and not returned. With --nuisance --counts --raw, the
  // message about --counts is replaced by the one about --raw.
  if (nuisance) {
    // Its rows are counts with their nuisances, not counts over a known background.
    if (counts || expected) {
      parsed.error = "option '" + std::string(counts ? "--counts" : "--expected") +
                     "' is another kind of row than '--nuisance'";
    }
    if (o.style.raw) parsed.error = "option '--raw' needs '--counts' or '--expected'";
    // Nuisance rows fit s only where s >= 0 unless --unbounded is given.
    o.style.mode = Mode::nuisance;
    o.style.flags.bounded = !unbounded;
  }
  // --unbounded changes only the nuisance fit, so it is refused without --nuisance.
  if (unbounded && !nuisance) parsed.error = "option '--unbounded' needs '--nuisance'";
  if (counts || expected || nuisance) {
    // rows names the kind of row given, for messages about options meant only for CL X0 SIGMA
    // rows.
    if (o.style.unified)
      parsed.error = "option '--unified' is for CL X0 SIGMA rows, not " + std::string(rows);
    if (o.style.accurate)
      parsed.error = "option '--accurate' is for CL X0 SIGMA rows, not " + std::string(rows);
    // The mode follows from the two flags: --counts alone gives counts, --expected with --counts
    // gives expected, and --expected alone gives gauss_expected.
    if (!nuisance)
      o.style.mode = !expected ? Mode::counts : counts ? Mode::expected : Mode::gauss_expected;
  } else if (o.style.raw) {
    parsed.error = "option '--raw' needs '--counts' or '--expected'";
  }
  // method is empty only when --method was not given, so this refuses --method without --expected.
  if (!method.empty() && !expected) parsed.error = "option '--method' needs '--expected'";
  if (expected && o.style.raw) {
    // --raw is --method unified_raw for the expected limits: another method with it is a
    // contradiction, not a choice of the last one given.
    if (!method.empty() && o.style.method != UPLIMIT_UNIFIED_RAW) {
      parsed.error = "option '--raw' (the method unified_raw) conflicts with '--method " +
                     escaped(method) + "'";
    }
    // --raw with --expected sets the method whether or not --method named it.
    o.style.method = UPLIMIT_UNIFIED_RAW;
  }
  // Files default to standard input only when the arguments were accepted, so an error is returned
  // with an empty list.
  if (!parsed.error.empty()) return parsed;
  if (o.files.empty()) o.files.emplace_back("-");
  // Records of several inputs say which one they come from, as the messages do.
  if (o.files.size() > 1) o.style.file = true;
  return parsed;
}

std::string version_text() { return std::string("uplimit-table ") + uplimit_version(); }

namespace {

// An option's description for the usage: its words filled into lines of at most 80
// characters, after the option's name and under the descriptions of the others.
std::string described(std::string_view option, std::string_view words) {
  // Descriptions start at column 23: "--nuisance" after six spaces takes 16 characters and is
  // padded to 23.
  constexpr std::size_t kIndent = 23;
  constexpr std::size_t kWidth = 80;
  std::string text = "      " + std::string(option);
  text.resize(kIndent, ' ');
  std::size_t column = kIndent;
  bool first = true;
  for (std::size_t pos = 0; pos < words.size();) {
    // find gives npos after the last space, and min turns it into the end of words.
    const std::size_t end = std::min(words.find(' ', pos), words.size());
    const std::string_view word = words.substr(pos, end - pos);
    // A word that would pass column 80 starts a new line: at column 78 a 3-letter word needs
    // 78+1+3 = 82 > 80. The first word of a line is never moved, so it stays even when it is
    // longer than the line.
    if (!first && column + 1 + word.size() > kWidth) {
      text += "\n" + std::string(kIndent, ' ');
      column = kIndent;
      first = true;
    }
    if (!first) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    first = false;
    // Skips the space after the word. After the last word pos becomes words.size()+1, which ends
    // the loop.
    pos = end + 1;
  }
  return text + "\n";
}

// The options of --nuisance: the columns its header may name, the methods' outputs.
std::string nuisance_usage() {
  std::string required;
  std::string optional;
  // The columns are listed in the order of kNuisanceInputs, split by whether each has a default.
  for (const NuisanceInput& input : kNuisanceInputs) {
    std::string& list = input.required ? required : optional;
    list += (list.empty() ? "" : ", ") + std::string(input.name);
  }
  std::string outputs;
  // Each output is followed by a comma, so the list runs straight into the final "status".
  for (const std::string_view output : kNuisanceOutputs) outputs += std::string(output) + ",";
  return described("--nuisance",
                   "rows of a count N with an uncertain background and efficiency, in the "
                   "columns a first line names in any order: " +
                       required + ", and any of " + optional +
                       "; a cell left empty takes its default (b 0, eff 1...), the cells "
                       "filled choosing each form; the columns line, the header's, " +
                       outputs + "status") +
         described("--unbounded",
                   "with --nuisance, the best fit over every s with eff*s+b>=0, not only "
                   "s>=0 (the best s may be negative, and the interval empty)");
}

}  // namespace

// The options of --nuisance are placed after --raw and before --help, so the help keeps the order
// of the other options.
std::string usage_text() {
  return version_text() +
         ": upper limits for every row of a table of measurements\n"
         "\n"
         "Usage: uplimit-table [OPTIONS] [FILE...]\n"
         "\n"
         "Reads rows of CL X0 SIGMA (separated by blanks, tabs or one comma) from each FILE,\n"
         "or from standard input when there is none or FILE is -, and writes one record a\n"
         "row, in input order, with the columns\n"
         "  line,cl,x0,sigma,simple,recommended,p_neg,status\n"
         "and before them a column file when more than one FILE is given.\n"
         "Blank lines, lines starting with # and a first line of the column names (cl x0\n"
         "sigma; cl n b; cl sigma; cl b) are skipped.\n"
         "\n"
         "Options:\n"
         "  -o, --output FILE    write to FILE instead of standard output (-: standard\n"
         "                       output)\n"
         "  -H, --with-filename  add the column file also for a single input\n"
         "      --format FORMAT  csv (default), tsv, or json (JSON Lines)\n"
         "      --digits DIGITS  exact (default): the shortest decimal that reads back to\n"
         "                       the same single-precision number; field: the console's\n"
         "                       seven significant digits\n"
         "      --unified        add the columns unified_lower,unified_upper\n"
         "      --accurate       add the column gauss_bayes: the Bayesian limit in double\n"
         "                       precision, right also far below zero\n"
         "      --counts         rows of CL N B: N events counted (a whole number: 3, 3.0\n"
         "                       and 3e0 alike) over an expected background B; the\n"
         "                       columns\n"
         "                       line,cl,n,b,classical,bayes,unified_lower,unified_upper,status\n"
         "      --expected       rows of CL SIGMA: the upper limit expected of a Gaussian\n"
         "                       measurement with no signal, the columns\n"
         "                       line,cl,sigma,mean,median,minus2,minus1,plus1,plus2,status\n"
         "                       and with --counts, rows of CL B: the limit expected\n"
         "                       from the background alone, the columns\n"
         "                       line,cl,b,mean,median,minus2,minus1,plus1,plus2,status\n"
         "      --method METHOD  with --expected, the limit expected: unified (default),\n"
         "                       unified_raw, classical or bayes\n"
         "      --raw            with --counts, the unified construction's own ordering,\n"
         "                       not the published tables' convention; with --expected,\n"
         "                       the same as --method unified_raw\n" +
         nuisance_usage() +
         "  -h, --help           print this help and exit\n"
         "      --version        print the version and exit\n"
         "\n"
         "The input columns echo the numbers as typed (in JSON as strings where they are\n"
         "not JSON numbers). Double-precision columns (unified, gauss_bayes, all of\n"
         "--counts, --expected and --nuisance) are always the shortest decimal of the\n"
         "double (an infinite end inf, in JSON the string \"inf\").\n"
         "\n"
         "A bad row is written with its status code (M6101, M6103, M6104: the computation;\n"
         "F6102, F6103, F6104: a number; T6001, T6004, T6005: not three (two) numbers;\n"
         "T6002: no unified interval; T6003: no accurate limit; T6006: N is not a count;\n"
         "T6007: no limit for the counts or the expected limits; T6008: not a field for\n"
         "each column of the header; T6009: an empty cl or n) and reported on standard\n"
         "error as FILE:LINE: message. Exit status: 0 when every row was good, 1 when a\n"
         "row was bad or a file could not be read, 2 for a usage error or a header of\n"
         "--nuisance that cannot be taken (its file is not read, the others are). See\n"
         "uplimit-table(1).\n";
}

}  // namespace uplimit::table
