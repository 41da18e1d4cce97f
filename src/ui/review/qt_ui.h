// The desktop front end of the interaction interface: every message box,
// prompt and view of the check run as a Qt window.
//
// A call returns when the system's answer is known: QtUi shows the window and
// runs a local event loop (Waiter) until the window has written its answer.
// Message boxes and the save question are modal dialogs; the prompts, the
// error list with its detail view, the inter-table view and the checked-status
// list are modeless windows, so the workbook window stays usable while the
// run waits. The tips window and the wait notice do not wait.
//
// Every window of the run belongs to the window it is shown over (the
// workbook window while a workbook is held, else the active window): it
// stays above that window and opens over its middle. After a correction the
// error list of the same area opens again with the corrected cell selected.
//
// The clerk may edit the workbook in the workbook window while the run
// waits. An edit of a value cell of the area in the open error list is
// taken as that list's correction (or erasure) of the cell, so the area is
// checked again; any other edit is kept but not checked by this run, and
// the clerk is told so (at the first such edit of each workbook). Every edit goes to the edit listener (the audit
// trail of the findings report).
//
// Two windows belong to the start-up and menu part of the program and come
// from it through factories: the checked-status list (Form6) and the
// related-information window (FormS). Without a factory QtUi shows a plain
// grid of the checked-status model and a plain related-information window.
//
// Usage (the desktop program):
//   tally::ui::QtUi ui;                       // after QApplication exists
//   ui.SetStatusWindowFactory(...);           // Form6 of the menu part
//   ui.SetRelatedWindowFactory(...);          // FormS of the menu part
//   g.ui = &ui;
//   tally::run::Check_Main(g);
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "run/interaction.h"
#include "run/state.h"
#include "ui/form6.h"
#include "ui/review/formq_window.h"
#include "ui/review/tools.h"
#include "ui/review/waiter.h"

class QWidget;

namespace tally::ui {

class Form4Window;
class WorkbookWindow;

//! One edit the clerk made in the workbook window.
struct WorkbookEdit {
  int sheet = 0;           //!< worksheet, from 1
  std::string address;     //!< cell address ("F12")
  std::string old_text;    //!< the cell's displayed text before the edit
  std::string new_text;    //!< and after it ("" when emptied)
  bool rechecked = false;  //!< taken by the open error list: its area is checked again
};

//! Makes the checked-status window (Form6), loaded and not yet shown. The
//! window calls answered() once it has set gAnswer = "OWARI" (closing the
//! window counts as that too). QtUi shows it, waits, and deletes it.
using StatusWindowFactory = std::function<std::unique_ptr<QWidget>(run::RunState& g, std::function<void()> answered)>;

class QtUi : public run::Interaction {
 public:
  //! program_dir: where our tools (tallyscope-memo, tallyscope-calc) lie; by
  //! default the folder of the running program. Needs a QApplication.
  explicit QtUi(QString program_dir = {});
  ~QtUi() override;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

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
  void Beep() override;
  void WorkbookShown(run::XlApp* app) override;
  void WorkbookChanged() override;

  //! The Form6 window of the menu part (none: the plain grid).
  void SetStatusWindowFactory(StatusWindowFactory factory) { status_factory_ = std::move(factory); }
  //! The FormS window of the menu part (none: the plain window).
  void SetRelatedWindowFactory(RelatedWindowFactory factory) { related_factory_ = std::move(factory); }
  //! The reader of the plain checked-status grid's data (default: the
  //! results database gData_DB).
  void SetStatusReader(std::function<CheckedStatusData(run::RunState&)> reader) { status_reader_ = std::move(reader); }
  //! Told of every edit the clerk makes in the workbook window.
  void SetEditListener(std::function<void(const WorkbookEdit&)> listener) { edit_listener_ = std::move(listener); }
  //! The window the run's windows are shown over: the workbook window while
  //! it is shown, else the active window (null when none).
  QWidget* OwnerWindow() const;
  //! How the tool buttons start programs (default: detached processes).
  void SetProgramStarter(StartProgram start);

  //! The workbook window (made on first use).
  WorkbookWindow& Workbook();
  const Tools& ToolPrograms() const { return *tools_; }
  Waiter& Waits() { return waiter_; }
  //! The number of beeps sounded.
  int Beeps() const { return beeps_; }

 private:
  QString program_dir_;
  Waiter waiter_;
  std::unique_ptr<Tools> tools_;
  StatusWindowFactory status_factory_;
  RelatedWindowFactory related_factory_;
  std::function<CheckedStatusData(run::RunState&)> status_reader_;
  std::unique_ptr<WorkbookWindow> workbook_;
  std::unique_ptr<Form4Window> notice_;
  std::function<void(const WorkbookEdit&)> edit_listener_;
  //! While an error list is open: offers it an edit of the workbook window.
  std::function<bool(const WorkbookEdit&)> edit_taker_;
  //! The corrected cell of the last error list (worksheet, area, address),
  //! selected again when the same area's list comes back.
  struct Corrected {
    int sheet = 0;
    int area = 0;
    std::string cell;
  };
  std::optional<Corrected> corrected_;
  //! The clerk was told that edits outside the open error list's area are
  //! not checked (once per workbook).
  bool told_unchecked_ = false;
  int beeps_ = 0;

  void OnWorkbookEdit(WorkbookEdit edit);
};

}  // namespace tally::ui
