#include "console/dialogue.hpp"

#include "console/error_report.hpp"
#include "core/exact/fault.hpp"

namespace uplimit {
namespace {

// Static working variables: a value the read leaves unassigned keeps that of the last pass.
Real cl = 0.0F;
Real x0 = 0.0F;
Real sigma = 0.0F;
Real x_simple = 0.0F;
Real p_neg = 0.0F;
Real x_pdg = 0.0F;

}  // namespace

void reset_dialogue_state() { cl = x0 = sigma = x_simple = p_neg = x_pdg = 0.0F; }

void run_dialogue(ConsoleOutput& out, ConsoleInput& in) {
  // Read once, when the program is compiled.
  static constexpr FormatText prompt_format("(/,' CL,X0,sigma: ',$)");
  out.write_record({"    "});
  out.write_record({"Calculation of upper limit in gaussian approximation"});
  out.write_record({attribution_notice});
  for (;;) {
    out.write_formatted(prompt_format);
    in.read_value_list({&cl, &x0, &sigma});
    // Every computation of the pass is done before its first result line is written, so a
    // fault ends the run with no result line of its pass.
    PassResult r;
    try {
      r = compute_pass(cl, x0, sigma);
    } catch (const FaultSignal& fault) {
      report_fault(fault);
    }
    x_simple = r.x_simple;
    p_neg = r.p_neg;
    x_pdg = r.x_pdg;
    out.write_record({"simple  procedure  X(CL)=", x_simple});
    if (p_neg < 1.0F) out.write_record({"PDG recommendation X(CL)=", x_pdg});
    if (p_neg >= 1.0F)
      out.write_record({"PDG recommendation isn't ", "calculated - for x>0 gaussian=0"});
  }
}

}  // namespace uplimit
