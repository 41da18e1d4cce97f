// The findings report: every finding of a run in one self-contained HTML
// file that a clerk can read on screen, print, and file with the submission.
//
// The report is recorded from the same window logic that the front end shows
// (the error list's grid and levels, the detail view's lines, the inter-table
// view), never from a second evaluation of the rules, so it cannot disagree
// with what the windows showed. ReportRecorder wraps the real front end: it
// forwards every call unchanged and records on the driver's hooks:
//
//   WorkbookShown(app)   a new workbook begins: the records of an unfinished
//                        one (not a report) are dropped
//   InterTable(g)        the view's model of the finding (taken before the
//                        view clears the finding record), with the sheet and
//                        area under check and the answer the user gave
//   AreaChecked(g)       the area's error list (grid, levels) and, for every
//                        flagged cell, each finding the detail view walks
//                        through, with the inter-table findings raised while
//                        the area was checked; an area checked again after a
//                        correction replaces its earlier record
//   ErrorList(g)         a correction or erasure chosen in the error list:
//                        the cell, its text before, and (once the driver has
//                        written it and checked the area again) its text after
//   RecordCorrection     an edit the clerk made in the workbook window
//   WorkbookFinished     identity, totals and outcome (see run/outcome.h),
//                        once the workbook is released: the outcome says
//                        whether it was saved; the workbook's records are
//                        complete
//
// Recording never changes the run: the fields the window logic writes are
// restored, its messages are swallowed, and a failure while recording only
// leaves the area without its drawing.
//
// WriteReport (report_html.cpp) turns the records into the HTML file.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/errors.h"
#include "run/interaction.h"
#include "run/outcome.h"
#include "run/state.h"
#include "ui/form2.h"
#include "ui/formq.h"

namespace tally::ui {

//! A cell that an in-table finding touches.
struct ReportCell {
  int row = 0;            //!< grid row, 1..gRow_Count
  int col = 0;            //!< grid column, 1..gCol_Count
  std::string address;    //!< the cell's address ("F12")
  int level = 0;          //!< the cell's error level in the error list (all findings that touch it)
  std::string reference;  //!< the detail view's reference-value line for this finding here ("" when it sets none)
};

//! One in-table finding of an area: a rule that failed, with the lines the
//! detail view shows for it, and every cell of the error list it belongs to.
struct ReportFinding {
  std::string kind;               //!< "Retu_Chk", "Gyo_Chk" or "Calc_Chk"
  int rule = 0;                   //!< the rule's number in the area, from 1
  std::string reason;             //!< reason line, prefix included
  std::string note;               //!< note line, prefix included; "" when the rule has no note
  std::string formula;            //!< formula line
  std::vector<ReportCell> cells;  //!< in grid order (row by row)
};

//! One display of the inter-table check view.
struct ReportInterTable {
  int sheet_no = 0;        //!< worksheet under check when it was raised
  int area_no = 0;         //!< area under check when it was raised
  std::string sheet_name;  //!< that worksheet's name ("" when unknown)
  InterTableView view;     //!< what the view showed
  std::string answer;      //!< "Next", "Final_End", or "" when the run stopped at the view
};

//! What the report knows of one area of a workbook.
struct ReportArea {
  int sheet_no = 0;
  int area_no = 0;
  std::string sheet_name;
  //! False when the run ended inside the area's checks (at an inter-table
  //! finding): only the findings raised so far are known.
  bool finished = true;
  int errors = 0;    //!< in-table errors (gErr_Count)
  int warnings = 0;  //!< inter-table warnings (gWarn_Count)
  //! The error list's grid; none when the area has no errors (the list is
  //! not offered) or the grid could not be drawn.
  std::optional<ErrorGrid> grid;
  std::vector<ReportFinding> findings;  //!< in-table findings, by their first cell in grid order
  std::vector<ReportInterTable> inter;  //!< inter-table findings raised in this area, in order

  //! True when the area has anything to show.
  bool HasFindings() const { return !finished || errors > 0 || !findings.empty() || !inter.empty(); }
};

//! One correction or erasure of a cell made during the run: the audit trail.
struct ReportCorrection {
  std::string time;        //!< local time, "YYYY-MM-DD HH:MM:SS" ("" when the run has no clock)
  int sheet_no = 0;        //!< worksheet, from 1
  std::string sheet_name;  //!< its name ("" when unknown)
  std::string address;     //!< the cell ("F12")
  std::string old_value;   //!< the cell's displayed text before
  std::string new_value;   //!< and after ("" for an erasure)
  bool erased = false;     //!< the cell was emptied
  //! Where it was made: the error list's correction box, or the workbook
  //! window (rechecked: the area on display in the error list, checked again).
  bool in_workbook_window = false;
  bool rechecked = true;  //!< the run checked the cell's area again afterwards
};

//! Whether the corrected workbook was saved when the run released it.
enum class ReportSave {
  Unknown,     //!< the workbook was not released yet (the run stopped)
  NotChanged,  //!< nothing in it had changed: no question was asked
  Saved,       //!< the clerk chose to save and it was written
  NotSaved,    //!< the clerk chose not to save: the file is as it was
  Failed,      //!< the clerk chose to save and it could not be written
};

//! What the report knows of one workbook that was identified as a report.
struct ReportWorkbook {
  std::string file;                //!< folder and file name
  std::string sheet_id;            //!< sheet identifier as the workbook gives it (A3 and A4)
  std::string hyo_id;              //!< sheet identifier as checked (a second part under its first part's)
  std::string table_name;          //!< the table's name, "" for an identifier outside the table list
  std::string kinyu_cd;            //!< institution code as the workbook gives it (E3)
  std::string kinyu_name;          //!< institution name (E4)
  std::string kijun_bi;            //!< reference-date code (A5)
  std::string checked_at;          //!< local time the workbook finished, "YYYY-MM-DD HH:MM:SS"
  std::string result;              //!< the verdict's name ("Verified", "Failed", "Refused", ...)
  std::string result_ja;           //!< the outcome in the report's words ("提出可能", "未完了", ...)
  bool verified = false;           //!< checked, recorded and (where asked) saved without errors
  std::string reason;              //!< why it was refused, ended, stopped or not opened ("" otherwise)
  std::vector<std::string> notes;  //!< what is missing or what happened (recording, steps, save)
  int errors = 0;                  //!< error total
  int warnings = 0;                //!< warning total
  int bumon = 0;                   //!< inter-department findings
  std::vector<ReportArea> areas;   //!< every area checked, by worksheet and area
  std::vector<ReportInterTable> bumon_findings;  //!< the inter-department findings, in order
  std::vector<ReportCorrection> corrections;     //!< every correction and erasure, in the order made
  ReportSave saved = ReportSave::Unknown;        //!< whether the workbook was saved
};

class ReportRecorder final : public run::Interaction {
 public:
  //! Wraps the front end `inner`, which must outlive the recorder.
  explicit ReportRecorder(run::Interaction& inner) : inner_(inner) {}

  run::MsgResult MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title) override;
  run::RunMode AskRunMode(std::string_view file_name) override;
  run::NextWorkbook AskNextWorkbook(std::string_view file_name) override;
  void ShowNotice(std::string_view text) override;
  void CloseNotice() override;
  void ErrorList(run::RunState& g) override;
  void InterTable(run::RunState& g) override;
  void CheckedStatus(run::RunState& g) override;
  void Tips(run::RunState& g, run::TipsMode mode) override;
  bool AskSave(std::string_view file_path) override;
  std::optional<std::string> AskSaveAs(std::string_view file_path) override;
  bool SaveWanted(std::string_view file_path) override;
  void Beep() override;
  void WorkbookShown(run::XlApp* app) override;
  void WorkbookChanged() override;
  void AreaChecked(run::RunState& g) override;
  void WorkbookFinished(run::RunState& g, const run::WorkbookOutcome& outcome) override;

  //! An edit made outside the error list (the desktop's workbook window),
  //! for the audit trail: time and sheet name are filled from g when empty.
  void RecordCorrection(const run::RunState& g, ReportCorrection correction);

  //! The finished workbooks, in the order they were checked.
  const std::vector<ReportWorkbook>& Workbooks() const { return workbooks_; }

 private:
  run::Interaction& inner_;
  // The audit trail of the workbook in progress; the corrections whose text
  // after is read once the driver has written them; the held workbook, and
  // the save question's answer for the workbook just finished.
  std::vector<ReportCorrection> corrections_;
  std::vector<std::size_t> unwritten_;
  run::XlApp* app_ = nullptr;
  bool awaiting_release_ = false;
  std::optional<bool> save_answer_;
  void FillWritten(const run::RunState& g);
  std::vector<ReportWorkbook> workbooks_;
  // The workbook in progress: its areas by (worksheet, area), the
  // inter-department findings, and the inter-table findings raised since
  // the last area was recorded.
  std::map<std::pair<int, int>, ReportArea> areas_;
  std::vector<ReportInterTable> bumon_;
  std::vector<ReportInterTable> pending_;
};

//! The recorder around a front end, for the command line and the desktop program.
std::unique_ptr<ReportRecorder> MakeReportRecorder(run::Interaction& inner);

//! The area of g as the error list draws it and as the detail view explains
//! each of its flagged cells: sheet, area, counts, grid and findings (no
//! inter-table findings). Restores every field of g that the window logic
//! writes, and shows nothing: messages raised on the way are swallowed.
ReportArea RecordArea(run::RunState& g);

//! A failure to write the report: which file, what went wrong.
class ReportError : public run::Error {
 public:
  using run::Error::Error;
};

//! The report of the workbooks as one HTML document (UTF-8): inline styles,
//! no scripts, nothing fetched. Every text taken from a workbook or a rule
//! is escaped.
std::string ReportHtml(const std::vector<ReportWorkbook>& workbooks);

//! Writes the report of everything the recorder holds to `file`, replacing
//! it atomically (a temporary file beside it, then a rename). Throws
//! ReportError naming the file when it cannot be written; the file is then
//! left as it was.
void WriteReport(const ReportRecorder& recorder, const std::filesystem::path& file);

}  // namespace tally::ui
