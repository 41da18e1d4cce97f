// The keeping of a whole workbook at its end: every area of every worksheet
// read again and kept, then the inter-department check on what was kept.
#pragma once

#include "run/state.h"

namespace tally::run {

//! Hozon_All: keeps every area of every worksheet of the workbook under check
//! in the staged table of the data keeping (wait notice Form4 shown
//! meanwhile): each defined area's value matrix is built again (Set_Matrix)
//! and kept; an area kept at once whose rows did not change since is not
//! written again. Then runs the inter-department check (Check_Bumon) and
//! closes the database. A failure is rethrown, and then nothing of this
//! check reaches the file (Hozon_Commit refuses). Does nothing for a sheet
//! identifier that is not "QTRV" and six digits.
void Hozon_All(RunState& g);

}  // namespace tally::run
