// The tables of the independent construction of the methods of counts with uncertainties
// (profile_oracle.py writes them): one row a case, tab-separated under a header line, the
// fields of a form not used "-". Read at test time, so that the tables stay the oracle's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/methods/counts.hpp"

namespace uplimit::testing {

struct CountsCase {
  std::string line;  // as written, for the failure messages
  std::vector<std::string> header;
  std::vector<std::string> cells;
  double cl = 0.0;
  Counts counts;

  // The cell of column `name`.
  [[nodiscard]] const std::string& cell(const char* name) const {
    return cells[static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                          header.begin())];
  }
  [[nodiscard]] double number(const char* name) const {
    const std::string& c = cell(name);
    return c == "-" ? 0.0 : std::stod(c);
  }
};

inline std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, '\t');) out.push_back(cell);
  return out;
}

// Every row of the table at `path`; a missing file or a row of the wrong width fails the test.
inline std::vector<CountsCase> read_counts_cases(const char* path) {
  std::vector<CountsCase> out;
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  std::string line;
  if (!std::getline(file, line)) return out;
  const std::vector<std::string> header = split_tabs(line);
  while (std::getline(file, line)) {
    CountsCase c;
    c.line = line;
    c.header = header;
    c.cells = split_tabs(line);
    if (c.cells.size() != header.size()) {
      ADD_FAILURE() << "a row of " << c.cells.size() << " fields: " << line;
      continue;
    }
    const std::string& bg = c.cell("bg");
    const std::string& ef = c.cell("ef");
    Counts& k = c.counts;
    k.n = std::stoll(c.cell("n"));
    k.background = bg == "sideband" ? BackgroundForm::sideband
                   : bg == "gauss"  ? BackgroundForm::gauss
                                    : BackgroundForm::known;
    k.b = c.number("b");
    k.b_sd = c.number("b_sd");
    k.off = static_cast<std::int64_t>(c.number("off"));
    k.tau = c.number("tau");
    k.efficiency = ef == "binomial" ? EfficiencyForm::binomial
                   : ef == "gauss"  ? EfficiencyForm::gauss
                                    : EfficiencyForm::known;
    k.eff = ef == "binomial" ? 1.0 : c.number("eff");
    k.eff_sd = c.number("eff_sd");
    k.eff_k = static_cast<std::int64_t>(c.number("eff_k"));
    k.eff_m = static_cast<std::int64_t>(c.number("eff_m"));
    c.cl = std::stod(c.cell("cl"));
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace uplimit::testing
