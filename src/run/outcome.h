// How one workbook of a check run ended, told once and read by everyone who
// reports it: the command line's summary line and exit status, the headless
// transcript, the findings report and the desktop program's closing messages.
//
// The verdict (Verified, Failed, ...) says what the checks found; the rest
// says what happened around it: whether the result was recorded, whether
// every check step ran, whether the workbook was saved. A workbook is only
// called "Verified" when its verdict is Verified and nothing the verdict
// depends on is missing; otherwise it is "Incomplete" with what is missing.
// The results database keeps its own values as Record_Result writes them.
#pragma once

#include <string>
#include <vector>

namespace tally::run {

//! What the checks of one workbook came to.
enum class WorkbookResult {
  Verified,    //!< checked to the end, no errors (warnings allowed)
  Failed,      //!< checked to the end with errors
  Refused,     //!< another institution or period, a table this program does not check, a bad code
  NotReport,   //!< opened, but not a settlement status report
  Unreadable,  //!< the file could not be opened (damaged, protected, gone)
  Ended,       //!< the user ended the run ("Final_End") in this workbook
  Stopped,     //!< the run was stopped in this workbook (a rule-data fault, a script fault)
};

//! What became of the workbook's changes (corrections, result stamp) when it was released.
enum class SaveOutcome {
  Unchanged,   //!< nothing to save
  Declined,    //!< changed; the save question was answered no
  Saved,       //!< saved
  NotSaved,    //!< a save was asked for, but the workbook was left unsaved (it could not be written safely)
  SaveFailed,  //!< a save was asked for and writing failed; the file on disk is as it was
};

//! One workbook's outcome.
struct WorkbookOutcome {
  std::string file;      //!< folder + separator + file name
  std::string hyo_id;    //!< sheet identifier as used (after replacement), "" before identification
  std::string sheet_id;  //!< sheet identifier as the workbook gives it (A3 and A4), "" before identification
  std::string kinyu_cd;  //!< institution code as the workbook gives it (E3), "" before identification
  int errors = 0;        //!< error total (found so far, when the run ended or stopped early)
  int warnings = 0;      //!< warning total (likewise)
  int bumon = 0;         //!< inter-department findings
  WorkbookResult result = WorkbookResult::NotReport;
  //! False for a workbook of the folder that is no report (skipped; it does
  //! not decide the exit status, but its summary line still says so).
  bool counted = true;
  //! Why the workbook was refused, ended, stopped or could not be opened, in
  //! the words the user was told (Japanese); "" otherwise.
  std::string reason;
  bool record_due = false;  //!< the result was to be recorded (the checks ran to the end)
  bool recorded = false;    //!< the table's result row was written to the results database
  //! The check, keeping or recording steps that could not run, each named
  //! once ("Check_Cross", "Hozon_All", ...).
  std::vector<std::string> failed_steps;
  //! The rule database defines no area for this table: nothing was checked.
  bool no_rules = false;
  //! A bug in the program stopped the workbook (result Stopped; the reason
  //! names the fault).
  bool internal_error = false;
  SaveOutcome save = SaveOutcome::Unchanged;

  //! True when something the verdict depends on is missing: the result was
  //! not recorded, a check step could not run, the table has no rules, or a
  //! save that was asked for did not happen.
  bool Incomplete() const;
  //! True only for a workbook checked, recorded and (where asked) saved
  //! without errors.
  bool Verified() const { return result == WorkbookResult::Verified && !Incomplete(); }
  //! Adds a step that could not run; false when it was already named.
  bool AddFailedStep(const std::string& step);
};

//! What a run did, workbook by workbook.
struct RunSummary {
  std::vector<WorkbookOutcome> workbooks;
  //! What the bug that ended the run said; "" when none did.
  std::string internal_error;
};

//! The name of a verdict ("Verified", "Failed", "Refused", "Not a report",
//! "Unreadable", "Ended", "Stopped").
std::string ResultName(WorkbookResult r);

//! The verdict as a word: ResultName, but "Incomplete" in place of
//! "Verified" when something the verdict depends on is missing.
std::string VerdictName(const WorkbookOutcome& out);

//! The outcome in a few English words, for the summary line: the verdict,
//! "Incomplete" in place of "Verified" when something is missing, then what
//! is missing or what happened ("internal error", "not recorded", "Check_Cross
//! could not run", "no rules for this table", "saved", "save failed") and the reason of a
//! refusal; e.g. "Incomplete (not recorded)", "Failed (saved)".
std::string OutcomeText(const WorkbookOutcome& out);

//! The verdict in Japanese as the report and the desktop show it:
//! "提出可能", "エラーあり", "未完了", "チェックせず", "決算状況表ではない",
//! "開けません", "途中で終了", "中断".
std::string OutcomeWordJa(const WorkbookOutcome& out);
//! What is missing or what happened, in Japanese sentences, one per entry
//! (the recording, the steps that could not run, no rules, the save); the
//! refusal reason is not repeated here.
//! Without `with_save` the save is left out.
std::vector<std::string> OutcomeNotesJa(const WorkbookOutcome& out, bool with_save = true);

//! Exit statuses of a headless check.
inline constexpr int kRunVerified = 0;     //!< every report workbook checked, recorded Verified, saved where asked
inline constexpr int kRunFindings = 1;     //!< a workbook Failed, was refused or not a report, or the run was ended
inline constexpr int kRunCannotStart = 2;  //!< the run could not start
inline constexpr int kRunIncomplete = 3;   //!< a step the verdict depends on failed (see WorkbookOutcome::Incomplete)

//! The exit status a run's outcomes give: 3 when a bug ended the run or any
//! counted workbook is incomplete, could not be opened or was stopped; else
//! 1 when any is not Verified or none was checked; else 0.
int ExitStatusOf(const RunSummary& summary);

}  // namespace tally::run
