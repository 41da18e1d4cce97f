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

#include "run/state.h"

namespace tally::run {

//! How one workbook of a run ended.
enum class WorkbookResult {
  Verified,   //!< checked to the end, no errors (warnings allowed), result recorded
  Failed,     //!< checked to the end with errors
  Refused,    //!< another institution or period, or a table this program does not check
  NotReport,  //!< not a settlement status report (one-file mode; folder mode skips silently)
  Ended,      //!< the user ended the run ("Final_End") in this workbook
  Stopped,    //!< the run was stopped in this workbook (a rule-data fault, a script fault)
};

//! One workbook's outcome, for the headless summary and exit status.
struct WorkbookOutcome {
  std::string file;    //!< folder + separator + file name
  std::string hyo_id;  //!< sheet identifier as used (after replacement), "" before identification
  int errors = 0;      //!< error total
  int warnings = 0;    //!< warning total
  int bumon = 0;       //!< inter-department findings
  WorkbookResult result = WorkbookResult::NotReport;
  bool counted = true;  //!< false for a non-report skipped silently in folder mode
};

//! What a run did, workbook by workbook.
struct RunSummary {
  std::vector<WorkbookOutcome> workbooks;
};

//! The display name of a result ("Verified", "Failed", "Refused", "Not a report", "Ended", "Stopped").
std::string ResultName(WorkbookResult r);

//! Check_Main: runs the check of g.gFile_Name in g.gFolder (one-file or folder
//! mode, asked through Form7). Requires g.ui, g.settings, gKinyu_CD,
//! gMulti_Mode and gData_DB (start-up). Returns what each workbook came to.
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
