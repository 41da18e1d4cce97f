// The check run driver: Check_Main and what it reports back to its caller.
//
// Check_Main takes the chosen workbook (gFolder, gFile_Name), or every report
// workbook of its folder, and walks each through identification, the area
// loop with its checks and corrections, the totals, the keeping, the result
// recording and the release of the workbook. It works only through the run
// state and the interaction interface, so the desktop program and the
// headless command drive it the same way.
#pragma once

#include <string>
#include <vector>

#include "run/outcome.h"
#include "run/state.h"

namespace tally::run {

//! Check_Main: runs the check of g.gFile_Name in g.gFolder (one-file or folder
//! mode, asked through Form7). Requires g.ui, g.settings, gKinyu_CD,
//! gMulti_Mode and gData_DB (start-up). Returns what each workbook came to;
//! the front end is told each outcome (WorkbookFinished) once the workbook
//! is released.
//! A fault that ends the program (run::EndProgram) is rethrown after the
//! workbook was released through the save question; the summary so far is
//! then in *partial when given.
RunSummary Check_Main(RunState& g, RunSummary* partial = nullptr);

//! The report workbooks of a folder (.xls and .xlsx, any letter case), by
//! file name in code-point order, so that folder runs are repeatable.
std::vector<std::string> ListWorkbooks(const std::string& folder);

//! Whether a workbook's institution code may name a results database file:
//! exactly four digits, as every institution code is.
bool IsSafeInstitutionCode(const std::string& code);

}  // namespace tally::run
