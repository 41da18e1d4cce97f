// `tallyscope-desktop`: the desktop program.
//
//   tallyscope-desktop [--home DIR]
//
// Start-up (frmLogin1) learns the institution code from the profile or asks
// for it and opens the main menu (Form1). The menu's check button chooses a
// workbook; the menu then goes, the check run (Check_Main) runs with the Qt
// windows of the review part, and the program ends when the run returns: a
// new check is a new program start.
//
// The run is started after the application's main event loop has ended, so
// no window of the menu is left behind it and every wait of the run is a
// local event loop of its own.
//
// The run's front end is the findings report's recorder around the Qt
// windows. When the run is over, however it ended, the user may save the
// report of what the windows showed (ui::OfferReport); the report never
// changes the exit status. The report's audit trail lists every correction
// and erasure, those chosen in the error list and those typed into the
// workbook window alike.
//
// Exit status: 0 after a run or when the user ends the program; 1 when the
// run was stopped by a fault in the rule data; 2 when the program cannot
// start (bad arguments, no home folder).
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "driver/check_main.h"
#include "report/report.h"
#include "run/errors.h"
#include "run/settings.h"
#include "run/state.h"
#include "ui/menu/form1.h"
#include "ui/menu/form6_window.h"
#include "ui/menu/form_s.h"
#include "ui/menu/frm_login1.h"
#include "ui/review/qt_translations.h"
#include "ui/review/qt_ui.h"
#include "ui/review/report_save.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitStopped = 1;
constexpr int kExitCannotStart = 2;

constexpr const char* kUsage = "Usage: tallyscope-desktop [--home DIR]\n";

// The home folder given on the command line ("--home DIR" or "--home=DIR").
// Returns false for any other argument.
bool ParseArguments(const QStringList& args, std::optional<std::filesystem::path>& home) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--home") && i + 1 < args.size()) {
      home = args[++i].toStdString();
    } else if (a.startsWith(QLatin1String("--home="))) {
      home = a.mid(7).toStdString();
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt gave the C library the user's locale; numbers stay in the C form the
  // workbooks and databases hold (a decimal comma would misread "1.5").
  std::setlocale(LC_NUMERIC, "C");
  tally::ui::InstallQtJapanese(app);
  QApplication::setApplicationName(QStringLiteral("Tallyscope"));
  // The program ends when start-up or the menu says so, not when a window
  // happens to be the last one open.
  QApplication::setQuitOnLastWindowClosed(false);

  std::optional<std::filesystem::path> home_arg;
  if (!ParseArguments(QApplication::arguments(), home_arg)) {
    std::fputs(kUsage, stderr);
    return kExitCannotStart;
  }

  tally::run::RunState g;
  try {
    g.settings = tally::run::LoadSettings(tally::run::ResolveHome(home_arg));
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Tallyscope"),
                          QStringLiteral("Tallyscope を起動できませんでした。\n") + QString::fromStdString(e.what()));
    return kExitCannotStart;
  }

  tally::ui::QtUi front;
  front.SetStatusWindowFactory(tally::ui::MakeStatusWindow);
  front.SetRelatedWindowFactory(tally::ui::MakeRelatedWindow);
  g.ui = &front;

  tally::ui::frmLogin1 login(g);
  std::unique_ptr<tally::ui::Form1> menu;
  bool run_check = false;

  QObject::connect(&login, &tally::ui::frmLogin1::endRequested, &app, [] { QCoreApplication::exit(kExitOk); });
  QObject::connect(&login, &tally::ui::frmLogin1::menuRequested, &app, [&] {
    menu = std::make_unique<tally::ui::Form1>(g);
    menu->SetTools([&front] { front.ToolPrograms().Memo(); }, [&front] { front.ToolPrograms().CheckCalculator({}); },
                   [&front] { front.ToolPrograms().Calculator(); });
    QObject::connect(menu.get(), &tally::ui::Form1::endRequested, &app, [] { QCoreApplication::exit(kExitOk); });
    QObject::connect(menu.get(), &tally::ui::Form1::checkRequested, &app, [&] {
      run_check = true;
      menu->hide();
      QCoreApplication::exit(kExitOk);
    });
    menu->Form_Load();
    menu->show();
  });
  QTimer::singleShot(0, &login, [&login] { login.Form_Load(); });

  const int status = QApplication::exec();
  // The menu goes before the run (its unload took the chosen file).
  menu.reset();
  login.hide();
  if (!run_check) return status;

  const std::unique_ptr<tally::ui::ReportRecorder> recorder = tally::ui::MakeReportRecorder(front);
  g.ui = recorder.get();
  front.SetEditListener([&g, &recorder](const tally::ui::WorkbookEdit& edit) {
    tally::ui::ReportCorrection correction;
    correction.sheet_no = edit.sheet;
    correction.address = edit.address;
    correction.old_value = edit.old_text;
    correction.new_value = edit.new_text;
    correction.erased = edit.new_text.empty();
    correction.in_workbook_window = true;
    correction.rechecked = edit.rechecked;
    recorder->RecordCorrection(g, std::move(correction));
  });
  int run_status = kExitOk;
  try {
    // A bug was told and the workbook released; the run ended there.
    if (!tally::run::Check_Main(g).internal_error.empty()) run_status = kExitStopped;
  } catch (const tally::run::EndProgram&) {
    run_status = kExitStopped;  // the reason was shown; the workbook was released
  }
  // What was recorded until the run stopped is worth keeping too.
  tally::ui::OfferReport(g, *recorder, tally::ui::ReportFileDialog());
  return run_status;
}
