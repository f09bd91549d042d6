#include "calc/dialogue.hpp"

#include "calc/gauss.hpp"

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

PassResult compute_pass(Real cl_in, Real x0_in, Real sigma_in) {
  PassResult r{};
  r.x_simple = gauss_quantile(x0_in, sigma_in, cl_in);
  r.p_neg = gauss_cdf(x0_in, sigma_in, 0.0F);
  // cl_eff = p_neg + CL * (1 - p_neg): each step rounded to double, the sum stored.
  const double remaining = d_sub(1.0, r.p_neg);
  const double share = d_mul(remaining, cl_in);
  // p_neg lies in [0, 1], so |share| <= |CL| and the sum exceeds the largest Real by at most 1,
  // far less than the 2^103 that would make its store overflow.
  const Real cl_eff = store_real_in_range(d_add(share, r.p_neg));
  // Computed in every pass, also where the notice takes its place: its overflow still ends
  // the run.
  r.x_pdg = gauss_quantile(x0_in, sigma_in, cl_eff);
  return r;
}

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
    // Every computation of the pass is done before its first result line is written.
    const PassResult r = compute_pass(cl, x0, sigma);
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
