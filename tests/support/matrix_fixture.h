// A value matrix put into a run state directly, as the matrix building
// leaves it, for the tests of the checks, the windows' logic and the rule
// checker.
#pragma once

#include <string>
#include <vector>

#include "run/state.h"
#include "run/variant.h"

namespace tally::test {

//! Puts a value matrix into g: row codes `keys` (matrix rows 1..) on sheet
//! rows 10, 11, ...; the column numbers `numbers` (element 0 for the key
//! column, in column B; value columns C, D, ...); values rows[i][c - 1] for
//! row i + 1 and value column c (a shorter row leaves the rest blank). The
//! count of values is the number that are not blank, and every value column
//! is subject to the column checks ("1" in gRetu_List).
void PutValueMatrix(run::RunState& g, const std::vector<double>& keys, const std::vector<std::string>& numbers,
                    const std::vector<std::vector<run::Variant>>& rows);

//! Empty finding tables for `retu` column rules and `gyo` row rules.
void ClearMarks(run::RunState& g, int retu, int gyo);

}  // namespace tally::test
