// The calculation checks: a growth rate, a yield, a per-mille rate and a risk
// asset that the report computes from other columns of the same row. As the
// amounts are reported in whole units, each check accepts a band: the ratio
// computed with each amount at its lowest and at its highest possible value.
// The columns are found by their report column numbers (row 0 of gData).
//
//   Calc_Zougenritu  C(4)  = B(3) / A(2) x 100                 growth rate, %
//   Calc_Rimawari    C(7)  = B(6) / A(5) x 100 x gNen_Kansan   yield, %
//   Calc_Senbunritu  C(43) = B(38) / A(42) x 1000              per-mille rate
//   Calc_Kakeme      C(56) = A(54) x B(55) / 100               risk asset
//
// Each call re-creates gCalc_Err and gCalc_Val (rule 0..n, row
// 0..gRow_Count), so only the findings of the latest calculation rule of an
// area remain marked, while gErr_Count counts them all.
#pragma once

#include "run/state.h"

namespace tally::checks {

//! Calc_Zougenritu: the growth-rate check of rule k of n. Marks gCalc_Err(k,
//! r) = 1 and adds to gErr_Count per finding; gCalc_Val(k, r) holds the rate
//! that column 4 should show, Fix(B / A x 10000) / 100.
void Calc_Zougenritu(run::RunState& g, int n, int k);
//! Calc_Rimawari: the yield check; first sets gNen_Kansan (365 / 183 when the
//! text of A5 on worksheet 1 ends in "H001", else 1). The reference is
//! Int(B x gNen_Kansan / A x 10000) / 100; a yield outside its band is
//! selected in the workbook.
void Calc_Rimawari(run::RunState& g, int n, int k);
//! Calc_Senbunritu: the per-mille check; reference Fix(B / A x 100000) / 100.
void Calc_Senbunritu(run::RunState& g, int n, int k);
//! Calc_Kakeme: the risk-asset check; C must lie in [Fix(A x B / 100),
//! Fix(A x (B + 1) / 100)]; the reference is the lower bound.
void Calc_Kakeme(run::RunState& g, int n, int k);

}  // namespace tally::checks
