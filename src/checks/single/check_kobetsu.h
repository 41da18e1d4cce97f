// Table-specific checks: table 7's provision limits and table 13's borrower
// list, which the rule tables cannot express.
#pragma once

#include "run/state.h"

namespace tally::checks {

//! Check_Kobetsu: acts on table 7 worksheets 4 and 5 and table 13 worksheet 2
//! (area 1), returns at once otherwise. Advisory: messages only.
void Check_Kobetsu(run::RunState& g);

}  // namespace tally::checks
