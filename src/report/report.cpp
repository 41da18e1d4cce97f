// The findings report's recorder (see report.h): what the windows showed of
// each area and each inter-table finding, taken from their shared logic.
#include "report/report.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

#include "db/results.h"
#include "run/answers.h"
#include "run/errors.h"
#include "run/silent_interaction.h"
#include "run/variant.h"
#include "run/xl_app.h"
#include "ui/form3.h"
#include "workbook/workbook.h"

namespace tally::ui {
namespace {

// The front end in place while the window logic runs for the report: the
// lookups' messages (a column without a name, a malformed list) were or will
// be shown by the real windows; here they are swallowed.
using QuietUi = run::SilentInteraction;

// Keeps what the window logic writes while it runs for the report, and puts
// it back: the front end, the answer and signal fields, the advice number,
// and the workbook's active sheet and cell (the item-name lookup activates
// the area's worksheet).
class WindowStateGuard {
 public:
  explicit WindowStateGuard(run::RunState& g)
      : g_(g), ui_(g.ui), answer_(g.gAnswer), advice_(g.gAdvice_No), form3_mode_(g.gForm3_Mode) {
    if (g_.gXlApp && !g_.gXlApp->IsClosed()) {
      try {
        sheet_ = g_.gXlApp->ActiveSheet();
        cell_ = g_.gXlApp->ActiveCell();
      } catch (const run::Error&) {
        sheet_ = 0;
      }
    }
    g_.ui = &quiet_;
  }
  ~WindowStateGuard() {
    g_.ui = ui_;
    g_.gAnswer = std::move(answer_);
    g_.gAdvice_No = std::move(advice_);
    g_.gForm3_Mode = std::move(form3_mode_);
    if (sheet_ > 0 && g_.gXlApp && !g_.gXlApp->IsClosed()) {
      try {
        if (g_.gXlApp->ActiveSheet() != sheet_ || g_.gXlApp->ActiveCell() != cell_) g_.gXlApp->Select(sheet_, cell_);
      } catch (...) {
        // The selection stays where the lookup left it; nothing reads it
        // before the next select. A destructor passes nothing on (it may run
        // while a fault is already on its way up), so this catches all.
      }
    }
  }
  WindowStateGuard(const WindowStateGuard&) = delete;
  WindowStateGuard& operator=(const WindowStateGuard&) = delete;

 private:
  run::RunState& g_;
  QuietUi quiet_;
  run::Interaction* ui_;
  std::string answer_;
  std::string advice_;
  std::string form3_mode_;
  int sheet_ = 0;
  std::string cell_;
};

// For its lifetime, the finding marks of g hold one finding only: rule
// `rule` of the given kind. The detail view opened on a cell then shows that
// finding first, with no line left over from another one.
class OneFindingMarks {
 public:
  OneFindingMarks(run::RunState& g, std::string_view kind, int rule)
      : g_(g), retu_row_(g.gRetu_Row), gyo_err_(g.gGyo_Err), calc_err_(g.gCalc_Err) {
    g_.gRetu_Row = Only(retu_row_, kind == kRetuChk ? rule : -1);
    g_.gGyo_Err = Only(gyo_err_, kind == kGyoChk ? rule : -1);
    g_.gCalc_Err = Only(calc_err_, kind == kCalcChk ? rule : -1);
  }
  ~OneFindingMarks() {
    g_.gRetu_Row = std::move(retu_row_);
    g_.gGyo_Err = std::move(gyo_err_);
    g_.gCalc_Err = std::move(calc_err_);
  }
  OneFindingMarks(const OneFindingMarks&) = delete;
  OneFindingMarks& operator=(const OneFindingMarks&) = delete;

 private:
  // Marks of the same bounds holding only the rule's own (none for rule -1).
  static run::Array2D<int> Only(const run::Array2D<int>& marks, long rule) {
    run::Array2D<int> out(marks.UBound(1), marks.UBound(2));
    for (long j = 0; rule >= 0 && j <= marks.UBound(2); ++j) {
      if (out.Has(rule, j)) out.at(rule, j) = marks.at(rule, j);
    }
    return out;
  }

  run::RunState& g_;
  run::Array2D<int> retu_row_;
  run::Array2D<int> gyo_err_;
  run::Array2D<int> calc_err_;
};

struct Step {
  std::string kind;
  int rule;
  friend bool operator<(const Step& a, const Step& b) { return std::tie(a.kind, a.rule) < std::tie(b.kind, b.rule); }
};

// The findings the detail view walks through on cell (row, col), in its
// order, each once (a column rule that lists the row twice is one finding).
std::vector<Step> StepsOf(run::RunState& g, int row, int col) {
  std::vector<Step> steps;
  std::set<Step> seen;
  Form3 view(g, row, col);
  while (view.Next()) {
    Step step{view.Disp_Kind(), view.Rule()};
    if (seen.insert(step).second) steps.push_back(std::move(step));
  }
  return steps;
}

struct Lines {
  std::string reason, note, formula, reference;
};

// The detail view's lines for one finding of cell (row, col), as the view
// shows them when it opens on that finding.
Lines LinesOf(run::RunState& g, int row, int col, const Step& step) {
  std::optional<Form3> view;
  {
    const OneFindingMarks only(g, step.kind, step.rule);
    view.emplace(g, row, col);  // the walk is fixed here; the lines read no marks
  }
  if (!view->Next()) return {};
  return {view->Label1(), view->Label2(), view->Label4(), view->Label5()};
}

// The in-table findings of the area, grouped by rule and lines, each with
// the cells of the grid it belongs to.
std::vector<ReportFinding> FindingsOf(run::RunState& g, const ErrorGrid& grid) {
  std::vector<ReportFinding> findings;
  for (int r = 1; r < grid.rows; ++r) {
    for (int c = 1; c <= grid.value_cols; ++c) {
      const int level = grid.level.get(r, c);
      if (level <= 0) continue;
      for (const Step& step : StepsOf(g, r, c)) {
        // The detail view shows a row's calculation finding on any
        // calculation column; the error list counts it on gCalc_Col only,
        // which is the cell the finding belongs to.
        if (step.kind == kCalcChk && c != g.gCalc_Col) continue;
        Lines lines = LinesOf(g, r, c, step);
        auto it = std::find_if(findings.begin(), findings.end(), [&](const ReportFinding& f) {
          return f.kind == step.kind && f.rule == step.rule && f.reason == lines.reason && f.note == lines.note &&
                 f.formula == lines.formula;
        });
        if (it == findings.end()) {
          findings.push_back(ReportFinding{step.kind, step.rule, lines.reason, lines.note, lines.formula, {}});
          it = std::prev(findings.end());
        }
        it->cells.push_back(ReportCell{r, c, g.gCell_Adr.get(c, r), level, std::move(lines.reference)});
      }
    }
  }
  return findings;
}

std::string SheetNameOf(const run::RunState& g, int sheet) {
  if (!g.gXlApp || sheet < 1) return std::string();
  try {
    return g.gXlApp->SheetName(sheet);
  } catch (const run::Error&) {
    return std::string();
  }
}

// The inter-table view's model of the finding record of g, built on a copy
// of the record so that g's counters and record stay as the real view leaves
// them.
InterTableView ViewOf(const run::RunState& g) {
  run::RunState copy;
  copy.gQ_Title = g.gQ_Title;
  copy.gQ_Message = g.gQ_Message;
  copy.gQ_Caption = g.gQ_Caption;
  copy.gQ_Value = g.gQ_Value;
  copy.gQ_Note = g.gQ_Note;
  copy.gQ_Tables = g.gQ_Tables;
  copy.gQ_TableBtn = g.gQ_TableBtn;
  copy.gAdvice_No = g.gAdvice_No;
  return FormQ_Load(copy);
}

std::string TableName(std::string_view hyo_id) {
  for (const db::HyoKanriRow& row : db::kHyoKanriRows) {
    if (row.id == hyo_id) return std::string(row.name);
  }
  return std::string();
}

}  // namespace

ReportArea RecordArea(run::RunState& g) {
  ReportArea area;
  area.sheet_no = g.gSheet_No;
  area.area_no = g.gArea_No;
  area.errors = g.gErr_Count;
  area.warnings = g.gWarn_Count;
  area.sheet_name = SheetNameOf(g, g.gSheet_No);
  // The error list is offered for an area with errors only; the marks of an
  // area whose row and column checks did not run (no values) are those of
  // an earlier area and are not this area's.
  if (g.gErr_Count <= 0) return area;

  const WindowStateGuard guard(g);
  try {
    const Form2 list(g);
    area.grid = list.Grid();
    area.findings = FindingsOf(g, *area.grid);
  } catch (const run::Error&) {
    // A fault in the rule data that the windows meet too (they report it):
    // the report keeps the area's counts without its drawing, and the run
    // goes on exactly as it would without the report.
    area.grid.reset();
    area.findings.clear();
  } catch (const run::EndProgram&) {
    // Likewise: the real window meets it and ends the run there.
    area.grid.reset();
    area.findings.clear();
  }
  return area;
}

run::MsgResult ReportRecorder::MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon,
                                      std::string_view title) {
  return inner_.MsgBox(text, buttons, icon, title);
}
run::RunMode ReportRecorder::AskRunMode(std::string_view file_name) { return inner_.AskRunMode(file_name); }
run::NextWorkbook ReportRecorder::AskNextWorkbook(std::string_view file_name) {
  return inner_.AskNextWorkbook(file_name);
}
void ReportRecorder::ShowNotice(std::string_view text) { inner_.ShowNotice(text); }
void ReportRecorder::CloseNotice() { inner_.CloseNotice(); }
namespace {

// A cell address as compared: upper case, without "$".
std::string AddressKey(std::string_view address) {
  std::string key;
  for (const char ch : address) {
    if (ch != '$') key += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return key;
}

// The displayed text of a cell of the held workbook ("" when it cannot be read).
std::string CellText(const run::RunState& g, int sheet, const std::string& address) {
  if (!g.gXlApp || g.gXlApp->IsClosed()) return std::string();
  try {
    return g.gXlApp->Text(sheet, address);
  } catch (const run::Error&) {
    return std::string();
  }
}

}  // namespace

void ReportRecorder::ErrorList(run::RunState& g) {
  // The area's cells as they stand before the list: the texts before a
  // correction chosen in it.
  std::map<std::string, std::string> before;
  for (int r = 1; r <= g.gRow_Count; ++r) {
    for (int c = 1; c <= g.gCol_Count; ++c) {
      if (!g.gCell_Adr.Has(c, r) || g.gCell_Adr.at(c, r).empty()) continue;
      before[AddressKey(g.gCell_Adr.at(c, r))] = CellText(g, g.gSheet_No, g.gCell_Adr.at(c, r));
    }
  }
  inner_.ErrorList(g);
  if (g.gAnswer != run::answer::kCorrect && g.gAnswer != run::answer::kErase) return;
  const std::string now = CellText(g, g.gSheet_No, g.gNew_Cell);
  const auto was = before.find(AddressKey(g.gNew_Cell));
  // A cell that changed already was edited in the workbook window, which
  // records its own correction.
  if (was != before.end() && was->second != now) return;
  ReportCorrection correction;
  correction.sheet_no = g.gSheet_No;
  correction.address = g.gNew_Cell;
  correction.old_value = was != before.end() ? was->second : now;
  correction.erased = g.gAnswer == run::answer::kErase;
  RecordCorrection(g, std::move(correction));
  // The driver writes the cell once the list has returned.
  unwritten_.push_back(corrections_.size() - 1);
}

void ReportRecorder::RecordCorrection(const run::RunState& g, ReportCorrection correction) {
  if (correction.time.empty() && g.now) correction.time = db::CheckTimeText(g.now());
  if (correction.sheet_no == 0) correction.sheet_no = g.gSheet_No;
  if (correction.sheet_name.empty()) correction.sheet_name = SheetNameOf(g, correction.sheet_no);
  corrections_.push_back(std::move(correction));
}

void ReportRecorder::FillWritten(const run::RunState& g) {
  for (const std::size_t i : unwritten_) {
    ReportCorrection& c = corrections_[i];
    c.new_value = c.erased ? std::string() : CellText(g, c.sheet_no, c.address);
  }
  unwritten_.clear();
}
void ReportRecorder::CheckedStatus(run::RunState& g) { inner_.CheckedStatus(g); }
void ReportRecorder::Tips(run::RunState& g, run::TipsMode mode) { inner_.Tips(g, mode); }
bool ReportRecorder::AskSave(std::string_view file_path) {
  const bool save = inner_.AskSave(file_path);
  save_answer_ = save;
  return save;
}
std::optional<std::string> ReportRecorder::AskSaveAs(std::string_view file_path) { return inner_.AskSaveAs(file_path); }
bool ReportRecorder::SaveWanted(std::string_view file_path) { return inner_.SaveWanted(file_path); }
void ReportRecorder::Beep() { inner_.Beep(); }
void ReportRecorder::WorkbookChanged() { inner_.WorkbookChanged(); }

void ReportRecorder::WorkbookShown(run::XlApp* app) {
  inner_.WorkbookShown(app);
  if (app != nullptr) {
    // A new workbook: what an earlier one left (it was no report) goes.
    areas_.clear();
    bumon_.clear();
    pending_.clear();
    corrections_.clear();
    unwritten_.clear();
    app_ = app;
    awaiting_release_ = false;
    save_answer_.reset();
    return;
  }
  // The workbook is released (the save question, if any, is answered): a
  // successful save leaves nothing changed in it.
  if (awaiting_release_ && !workbooks_.empty()) {
    const bool changed = app_ != nullptr && app_->Book().Changed();
    ReportSave& saved = workbooks_.back().saved;
    if (save_answer_) {
      saved = !*save_answer_ ? ReportSave::NotSaved : changed ? ReportSave::Failed : ReportSave::Saved;
    } else {
      saved = changed ? ReportSave::NotSaved : ReportSave::NotChanged;
    }
  }
  awaiting_release_ = false;
  app_ = nullptr;
}

void ReportRecorder::InterTable(run::RunState& g) {
  ReportInterTable finding;
  finding.sheet_no = g.gSheet_No;
  finding.area_no = g.gArea_No;
  finding.sheet_name = SheetNameOf(g, g.gSheet_No);
  finding.view = ViewOf(g);
  std::vector<ReportInterTable>& list = finding.view.title == kBumonTitle ? bumon_ : pending_;
  try {
    inner_.InterTable(g);
  } catch (...) {
    list.push_back(std::move(finding));  // shown, but the run stopped at the view
    throw;
  }
  finding.answer = g.gQ_Answer;
  list.push_back(std::move(finding));
}

void ReportRecorder::AreaChecked(run::RunState& g) {
  inner_.AreaChecked(g);
  FillWritten(g);
  ReportArea area = RecordArea(g);
  area.inter = std::move(pending_);
  pending_.clear();
  areas_[{area.sheet_no, area.area_no}] = std::move(area);
}

void ReportRecorder::WorkbookFinished(run::RunState& g, const run::WorkbookOutcome& outcome) {
  inner_.WorkbookFinished(g, outcome);
  FillWritten(g);
  // A workbook of the folder that is no report is passed over; one that
  // could not be opened is named, with the reason.
  if (outcome.hyo_id.empty() && outcome.result != run::WorkbookResult::Unreadable) {
    areas_.clear();
    bumon_.clear();
    pending_.clear();
    return;
  }

  // Findings raised after the last recorded area come from an area whose
  // checks the run ended: that is the area's last state.
  for (ReportInterTable& f : pending_) {
    ReportArea& area = areas_[{f.sheet_no, f.area_no}];
    if (area.finished) {
      area = ReportArea{};
      area.sheet_no = f.sheet_no;
      area.area_no = f.area_no;
      area.sheet_name = f.sheet_name;
      area.finished = false;
    }
    area.inter.push_back(std::move(f));
  }
  pending_.clear();

  ReportWorkbook wb;
  wb.file = outcome.file;
  wb.hyo_id = outcome.hyo_id;
  // The identifier and the code as the workbook gives them: the second part
  // of a table is checked under the first part's identifier, and a refused
  // workbook may carry another institution's code.
  wb.sheet_id = outcome.sheet_id.empty() ? outcome.hyo_id : outcome.sheet_id;
  wb.table_name = TableName(g.gHyo_ID);
  wb.kinyu_cd = outcome.kinyu_cd;
  wb.kinyu_name = g.gKinyu_Name;
  wb.kijun_bi = g.gKijun_Bi;
  if (g.now) wb.checked_at = db::CheckTimeText(g.now());
  wb.result = run::ResultName(outcome.result);
  wb.result_ja = run::OutcomeWordJa(outcome);
  wb.verified = outcome.Verified();
  wb.reason = outcome.reason;
  wb.notes = run::OutcomeNotesJa(outcome, false);  // the save has its own line
  switch (outcome.save) {
    case run::SaveOutcome::Unchanged:
      wb.saved = ReportSave::NotChanged;
      break;
    case run::SaveOutcome::Saved:
      wb.saved = ReportSave::Saved;
      break;
    case run::SaveOutcome::Declined:
    case run::SaveOutcome::NotSaved:
      wb.saved = ReportSave::NotSaved;
      break;
    case run::SaveOutcome::SaveFailed:
      wb.saved = ReportSave::Failed;
      break;
  }
  wb.errors = outcome.errors;
  wb.warnings = outcome.warnings;
  wb.bumon = outcome.bumon;
  for (auto& [key, area] : areas_) wb.areas.push_back(std::move(area));
  wb.bumon_findings = std::move(bumon_);
  wb.corrections = std::move(corrections_);
  workbooks_.push_back(std::move(wb));
  areas_.clear();
  bumon_.clear();
  corrections_.clear();
  save_answer_.reset();
}

std::unique_ptr<ReportRecorder> MakeReportRecorder(run::Interaction& inner) {
  return std::make_unique<ReportRecorder>(inner);
}

}  // namespace tally::ui
