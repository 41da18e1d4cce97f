// The inter-table checks: an area against other areas and tables kept
// earlier, and the departments of a table against each other. Each finding is
// shown at once in the inter-table view (Interaction::InterTable); an answer
// "Final_End" there sets gAnswer and ends the run.
#pragma once

#include "run/state.h"

namespace tally::checks {

//! Check_Cross: the cross-table rules of the area under check.
void Check_Cross(run::RunState& g);
//! Check_Multi: the multi-table groups of the area under check.
void Check_Multi(run::RunState& g);
//! Check_Bumon: all offices = domestic + international, at the end of a workbook.
void Check_Bumon(run::RunState& g);
//! Check_Uchiwake: the profit and loss breakdowns against the summary table.
void Check_Uchiwake(run::RunState& g);

}  // namespace tally::checks
