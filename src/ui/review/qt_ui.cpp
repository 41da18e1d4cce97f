// The desktop front end of the interaction interface (see qt_ui.h).
#include "ui/review/qt_ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>

#include "run/answers.h"
#include "run/errors.h"
#include "ui/qt/window_keys.h"
#include "ui/review/form2_window.h"
#include "ui/review/message_box.h"
#include "ui/review/prompt_windows.h"
#include "ui/review/qt_text.h"
#include "ui/review/status_window.h"
#include "ui/review/tip_window.h"
#include "ui/review/workbook_window.h"

namespace tally::ui {
namespace {

// Pokes the waiter when the watched window closes, hides or is deleted: a
// window of another part that answers by going away ends the wait too.
class GoneWatch : public QObject {
 public:
  // Parenting the watch to the window makes Qt delete it along with the window, so a window that
  // is deleted outright still sets gone and pokes the waiter through the destructor.
  GoneWatch(QWidget* window, Waiter& waiter, bool& gone) : QObject(window), waiter_(waiter), gone_(gone) {
    window->installEventFilter(this);
  }
  // This can run after Gone() already did the same; setting gone twice and poking again is
  // harmless, because the wait only checks the flag.
  ~GoneWatch() override {
    gone_ = true;
    waiter_.Poke();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Closing or hiding is how a window unloads (a minimised window also
    // hides, but on the window system's account: that is no unload).
    if (event->type() == QEvent::Close || (event->type() == QEvent::Hide && !event->spontaneous())) {
      // The check is queued so that it runs after the close has been handled: a close handler may
      // ignore the event and keep the window, and Gone() then still sees it visible. If the window
      // is deleted first, the watch goes with it and the queued call is dropped.
      QMetaObject::invokeMethod(
          this, [this] { Gone(); }, Qt::QueuedConnection);
    }
    // The filter only watches, and the base result (false) lets every event still reach the
    // window.
    return QObject::eventFilter(watched, event);
  }

 private:
  void Gone() {
    // A window that refused to close is still there.
    if (static_cast<QWidget*>(parent())->isVisible()) return;
    gone_ = true;
    waiter_.Poke();
  }
  Waiter& waiter_;
  bool& gone_;
};

}  // namespace

// The program_dir_ member is declared before tools_, so it is already set, including the fallback
// to the application folder, when Tools is built from it.
QtUi::QtUi(QString program_dir)
    : program_dir_(program_dir.isEmpty() ? QCoreApplication::applicationDirPath() : std::move(program_dir)),
      tools_(std::make_unique<Tools>(program_dir_)),
      status_reader_([](run::RunState& g) { return ReadCheckedStatus(g); }) {}

QtUi::~QtUi() = default;

// This rebuilds Tools over the same folder with the new starter; the previous Tools object is
// destroyed.
void QtUi::SetProgramStarter(StartProgram start) { tools_ = std::make_unique<Tools>(program_dir_, std::move(start)); }

// A hidden workbook window is passed over. The result is null when the application has no active
// window.
QWidget* QtUi::OwnerWindow() const {
  if (workbook_ && workbook_->isVisible()) return workbook_.get();
  return QApplication::activeWindow();
}

run::MsgResult QtUi::MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title) {
  return ShowMessageBox(nullptr, text, buttons, icon, title);
}

// Until returns false when the application quits. Either that or an answer RunModeOf does not
// recognise ends as ThisWorkbook.
run::RunMode QtUi::AskRunMode(std::string_view file_name) {
  Beep();
  Form7Window prompt(waiter_, file_name);
  OwnAndPlace(&prompt, OwnerWindow());
  prompt.show();
  prompt.activateWindow();
  // The application quitting counts as the close box.
  if (!waiter_.Until([&] { return !prompt.Answer().empty(); })) return run::RunMode::ThisWorkbook;
  return run::RunModeOf(prompt.Answer()).value_or(run::RunMode::ThisWorkbook);
}

// This follows the same pattern as AskRunMode: quitting, or an answer NextWorkbookOf does not
// recognise, gives End.
run::NextWorkbook QtUi::AskNextWorkbook(std::string_view file_name) {
  Beep();
  Form8Window prompt(waiter_, file_name);
  OwnAndPlace(&prompt, OwnerWindow());
  prompt.show();
  prompt.activateWindow();
  if (!waiter_.Until([&] { return !prompt.Answer().empty(); })) return run::NextWorkbook::End;
  return run::NextWorkbookOf(prompt.Answer()).value_or(run::NextWorkbook::End);
}

// Assigning notice_ deletes any notice still shown, so at most one exists. User input is excluded
// while events are processed, so no click is handled before the run reaches a wait.
void QtUi::ShowNotice(std::string_view text) {
  notice_ = std::make_unique<Form4Window>(text);
  PlaceOver(notice_.get(), OwnerWindow());
  notice_->show();
  // The run goes on working at once: let the notice paint before it does.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Deleting the window closes it. When no notice is open this does nothing.
void QtUi::CloseNotice() { notice_.reset(); }

// The last correction is reapplied only to the same sheet and area, and it is dropped either way.
// For example, after F12 on sheet 2, area 3 is corrected, the next list for sheet 2, area 3 opens
// with F12 selected; a list for area 4 selects nothing and forgets F12.
void QtUi::ErrorList(run::RunState& g) {
  Form2Window window(g, waiter_, *tools_);
  if (corrected_ && corrected_->sheet == g.gSheet_No && corrected_->area == g.gArea_No) {
    window.SelectCell(corrected_->cell);
  }
  corrected_.reset();
  OwnAndPlace(&window, OwnerWindow());
  window.show();
  window.activateWindow();
  // The taker holds the window by reference. The Release guard, destroyed before the window,
  // clears it on every way out, including the rethrow below, so OnWorkbookEdit never reaches a
  // destroyed list.
  edit_taker_ = [&window](const WorkbookEdit& edit) {
    return window.TakeWorkbookEdit(edit.sheet, edit.address, edit.new_text);
  };
  struct Release {
    std::function<bool(const WorkbookEdit&)>& taker;
    ~Release() { taker = nullptr; }
  } release{edit_taker_};
  if (!waiter_.Until([&] { return window.Model().Closed(); })) {
    // The application is quitting: the list closes without a decision.
    window.CloseQuietly();
  }
  window.hide();
  // The correction is read from g only after the list has closed, when the run has written its
  // decision.
  if (g.gAnswer == run::answer::kCorrect || g.gAnswer == run::answer::kErase)
    corrected_ = Corrected{g.gSheet_No, g.gArea_No, g.gNew_Cell};
  // A failure caught inside the window's handlers is rethrown here, outside Qt's event handling,
  // after the window is hidden and corrected_ is updated.
  if (window.Failure()) std::rethrow_exception(window.Failure());
}

// The rechecked flag is true only when a list is open and takes the edit. The listener sees that
// final value. The notice then stays silent until WorkbookShown gets a new workbook.
void QtUi::OnWorkbookEdit(WorkbookEdit edit) {
  edit.rechecked = edit_taker_ && edit_taker_(edit);
  if (edit_listener_) edit_listener_(edit);
  if (!edit.rechecked && !told_unchecked_) {
    // Once per workbook: the clerk knows it from then on.
    told_unchecked_ = true;
    ShowMessageBox(workbook_.get(),
                   "セル " + edit.address +
                       " の変更はブックに書き込みましたが、今回のチェックでは確認されません。\r"
                       "エラー確率表に表示中のエリアのセルを変更すると、そのエリアをもう一度チェックします。"
                       "それ以外の変更は、次回のチェックで確認されます。",
                   run::Buttons::Ok, run::Icon::Information, run::kDefaultTitle);
  }
}

void QtUi::InterTable(run::RunState& g) {
  Beep();
  const InterTableView view = FormQ_Load(g);
  FormQWindow window(g, waiter_, related_factory_, view);
  OwnAndPlace(&window, OwnerWindow());
  window.show();
  window.activateWindow();
  // The run waits until the window writes gQ_Answer. When the application quits, the Command2
  // handler is run in its place.
  if (!waiter_.Until([&] { return !g.gQ_Answer.empty(); })) FormQ_Command2_Click(g);
  window.Unload();
  if (window.Failure()) std::rethrow_exception(window.Failure());
}

// A factory that returns null ends the display at once.
void QtUi::CheckedStatus(run::RunState& g) {
  Beep();
  bool gone = false;
  const auto answered = [this] { waiter_.Poke(); };
  std::unique_ptr<QWidget> window;
  if (status_factory_) {
    window = status_factory_(g, answered);
  } else {
    CheckedStatusData data;
    try {
      // If reading fails, the clerk is told, and the plain window still opens over
      // default-constructed data.
      data = status_reader_(g);
    } catch (const run::Error& e) {
      MsgBox(std::string("チェック済み情報を読み込めませんでした。\r") + e.what(), run::Buttons::Ok,
             run::Icon::Exclamation, run::kDefaultTitle);
    }
    window = std::make_unique<PlainStatusWindow>(g, data, answered);
  }
  if (!window) {
    g.gAnswer = run::answer::kStatusDone;
    return;
  }
  QPointer<QWidget> alive(window.get());
  new GoneWatch(window.get(), waiter_, gone);
  OwnAndPlace(window.get(), OwnerWindow());
  window->show();
  window->activateWindow();
  // The wait ends on the window's answer or on its disappearance. A quitting application, where
  // Until's result is ignored, takes the same path.
  waiter_.Until([&] { return g.gAnswer == run::answer::kStatusDone || gone; });
  // However the list went, its display is over.
  g.gAnswer = run::answer::kStatusDone;
  // The QPointer shows whether Qt already deleted the window. Resetting a live window here runs
  // GoneWatch's destructor while the local gone still exists.
  if (alive) {
    window->hide();
    window.reset();
  } else {
    (void)window.release();  // it deleted itself
  }
}

void QtUi::Tips(run::RunState& g, run::TipsMode mode) {
  // Nothing waits on this window; Qt owns it from here on.
  auto* window = new FrmTipWindow(g, mode);  // deletes itself on closing
  // It belongs to the window whose button opened it.
  QWidget* active = QApplication::activeWindow();
  OwnAndPlace(window, active != nullptr ? active : OwnerWindow());
  window->show();
  window->raise();
}

bool QtUi::AskSave(std::string_view file_path) { return AskSaveQuestion(nullptr, file_path); }

std::optional<std::string> QtUi::AskSaveAs(std::string_view file_path) { return AskSaveAsFile(nullptr, file_path); }

void QtUi::Beep() {
  // The count is what Beeps() reports.
  ++beeps_;
  QApplication::beep();
}

WorkbookWindow& QtUi::Workbook() {
  if (!workbook_) {
    // The window is made lazily. The callbacks capture this, and workbook_ is owned by QtUi, so
    // they cannot outlive it.
    workbook_ = std::make_unique<WorkbookWindow>([this](const std::string& message) {
      ShowMessageBox(workbook_.get(), message, run::Buttons::Ok, run::Icon::Exclamation, run::kDefaultTitle);
    });
    workbook_->Model()->SetEdited(
        [this](int sheet, const std::string& address, const std::string& old_text, const std::string& new_text) {
          OnWorkbookEdit(WorkbookEdit{sheet, address, old_text, new_text, false});
        });
  }
  return *workbook_;
}

void QtUi::WorkbookShown(run::XlApp* app) {
  // A new workbook re-arms the once-per-workbook notice. A null app with no window yet does
  // nothing, so no window is made just to clear it.
  if (app != nullptr) told_unchecked_ = false;
  if (app == nullptr && !workbook_) return;
  Workbook().SetApp(app);
}

void QtUi::WorkbookChanged() {
  // This does nothing before the workbook window first exists.
  if (workbook_) workbook_->ScheduleRefresh();
}

}  // namespace tally::ui
