// The column checks: within each value column of an area that is marked for
// them, a weighted sum of chosen rows must come out at zero, within a
// tolerance (typically a total line equals the sum of its detail lines).
#pragma once

#include <string>

#include "run/state.h"

namespace tally::checks {

//! Check_Retu: applies every Retu_Chk rule of the area under check (gHyo_ID,
//! gSheet_No, gArea_No) to every value column whose gRetu_List element is
//! "1". Re-creates and fills gRetu_Row (rule, element: the matrix row that
//! the element's row code matched), gRetu_Col (rule, column: 1 where the rule
//! failed) and gRetu_Diff (rule, column: the weighted sum of a failure), and
//! adds one to gErr_Count per failed (rule, column). `koumoku` (the area's
//! item-name columns) is not read. A rule whose data is faulty is reported
//! naming its CODE and field, and not applied.
void Check_Retu(run::RunState& g, const std::string& koumoku);

}  // namespace tally::checks
