// The row checks: within each row of an area, a weighted sum across the value
// columns must come out at zero, within a tolerance (typically a total column
// equals the sum of its component columns). A rule may also name one of the
// calculation checks (toku_calc.h) by a keyword in its coefficient list.
#pragma once

#include <string>

#include "run/state.h"

namespace tally::checks {

//! Check_Gyo: applies every Gyo_Chk rule of the area under check to every
//! matrix row that the rule does not exclude. Re-creates and fills gGyo_Err
//! (rule, row: 1 where the rule failed) and gGyo_Diff (rule, row: the weighted
//! sum of a failure), re-creates gCalc_Err, sets gCalc_Col to the column of
//! a keyword, adds one to gErr_Count per failed (rule, row), and after each
//! rule's row pass calls the calculation check its keyword names. An area
//! without rules gets the message "Gyo_Check テーブルに…" and empty marks.
//! `koumoku` (the area's item-name columns) is not read. A rule whose data is
//! faulty is reported naming its number in the area and the field, and not
//! applied.
void Check_Gyo(run::RunState& g, const std::string& koumoku);

}  // namespace tally::checks
