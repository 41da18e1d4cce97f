// Saving the findings report after a desktop check run. The sample's table 2
// with its transposed figure is checked through the Qt windows with the
// report recorder around them: the user opens the error list, reads the
// detail of the failing row and goes on without correcting it, so the run
// ends with the finding in the record. The report is then offered with the
// save dialog answered by the test: a chosen path gets the report of what
// the windows showed, a cancelled dialog writes nothing, a path that cannot
// be written shows the reason. The real save dialog is driven once on its
// own.
#include "ui/review/report_save.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "driver/check_main.h"
#include "gui_support.h"
#include "report/report.h"
#include "run/settings.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_ui.h"

using namespace tally;
using test::Robot;
namespace fs = std::filesystem;

namespace {

bool MessageTitled(const char* title) {
  QWidget* box = test::MessageBox();
  return box != nullptr && box->windowTitle() == QString::fromUtf8(title);
}

void DoubleClickCell(QWidget* form2, int row, int col) {
  auto* grid = test::Child<QTableWidget>(form2, "MSFlexGrid1");
  if (grid == nullptr) return;  // the robot then reports the detail as not reached
  const QPoint at = grid->visualRect(grid->model()->index(row - 1, col - 1)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// Every path under root.
std::set<fs::path> Listing(const fs::path& root) {
  std::set<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path());
  return out;
}

// What the save dialog was asked with.
struct Asked {
  int times = 0;
  QString title;
  fs::path proposed;
  QString filter;
};

// An asker that records its question and answers with `answer`.
ui::ReportPathAsker Answering(Asked& asked, std::optional<fs::path> answer) {
  return [&asked, answer](const QString& title, const fs::path& proposed, const QString& filter) {
    ++asked.times;
    asked.title = title;
    asked.proposed = proposed;
    asked.filter = filter;
    return answer;
  };
}

}  // namespace

class ReportSaveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void ChosenPathGetsTheFindingsTheRunShowed();
  void CancelledDialogWritesNothing();
  void UnwritablePathShowsTheReason();
  void NoWorkbookAsksNothing();
  void SaveDialogProposesTheReportBesideTheWorkbook();

 private:
  std::unique_ptr<test::TempDir> dir_;
  std::unique_ptr<ui::QtUi> front_;
  std::unique_ptr<ui::ReportRecorder> recorder_;
  run::RunState g_;
  QString shown_reason_;  // the detail view's reason line, as the run showed it
};

void ReportSaveTest::initTestCase() {
  const fs::path built(TALLYSCOPE_BINARY_DIR);
  QVERIFY2(fs::exists(built / "sample-home" / "VuzivarI.mdb"), "the sample target lays out the sample home");
  dir_ = std::make_unique<test::TempDir>();
  const test::TempDir& dir = *dir_;
  fs::copy(built / "sample-home", dir / "home", fs::copy_options::recursive);
  fs::create_directory(dir / "books");
  fs::copy_file(built / "samples" / "faults" / "QTRV002001.xlsx", dir / "books" / "QTRV002001.xlsx");

  front_ = std::make_unique<ui::QtUi>();
  recorder_ = ui::MakeReportRecorder(*front_);
  g_.settings = run::LoadSettings(dir / "home");
  g_.ui = recorder_.get();
  g_.gKinyu_CD = "0123";
  g_.gData_DB = g_.settings.results_stem + ".mdb";
  g_.gFolder = (dir / "books").string();
  g_.gFile_Name = "QTRV002001.xlsx";

  Robot robot;
  robot.OnWindow("Form7", [](QWidget* w) { test::Click(w, "Command2"); })
      .Then(
          "the error question", [] { return MessageTitled("表紙   Area 1"); },
          [] { test::AnswerMessage(ui::kMsgBoxOk); })
      .OnWindow("Form2", [](QWidget* w) { DoubleClickCell(w, 1, 1); })
      .Then(
          "the detail of D18", [] { return test::Window("Form3") != nullptr; },
          [this] {
            QWidget* w = test::Window("Form3");
            shown_reason_ = test::LabelText(w, "Label1");
            test::Click(w, "Command2");
          })
      .Then(
          "the list after the walk", [] { return test::Window("Form3") == nullptr; },
          [] {
            // The clicked cell's number is in the correction box: Enter
            // writes it back (a correction that changes nothing).
            QTest::keyClick(test::Child<QLineEdit>(test::Window("Form2"), "Text1"), Qt::Key_Return);
          })
      .Then(
          "the error question again", [] { return MessageTitled("表紙   Area 1"); },
          [] { test::AnswerMessage(ui::kMsgBoxOk); })
      .OnWindow("Form2", [](QWidget* w) { test::Click(w, "Command4"); })  // on
      .Then(
          "the totals", [] { return MessageTitled("全シートのエラー、警告トータル"); },
          [] { test::AnswerMessage(ui::kMsgBoxOk); })
      .OnWindow("Form6", [](QWidget* w) { test::Click(w, "Command1"); })
      .OnMessage([](QWidget*) { test::AnswerMessage(ui::kMsgBoxNo); });  // the save question

  const run::RunSummary summary = run::Check_Main(g_);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(summary.workbooks.size(), std::size_t{1});
  QCOMPARE(summary.workbooks[0].result, run::WorkbookResult::Failed);
  QVERIFY(shown_reason_.contains(QStringLiteral("当期と前期の差が増減額と一致しません。")));
  QCOMPARE(recorder_->Workbooks().size(), std::size_t{1});
  // The audit trail: the one correction, and the save question's "いいえ".
  const ui::ReportWorkbook& wb = recorder_->Workbooks().front();
  QCOMPARE(wb.corrections.size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(wb.corrections[0].address), QStringLiteral("D18"));
  QVERIFY(!wb.corrections[0].erased && !wb.corrections[0].in_workbook_window);
  QVERIFY(!wb.corrections[0].old_value.empty());
  QCOMPARE(wb.corrections[0].new_value, wb.corrections[0].old_value);
  QCOMPARE(QString::fromStdString(wb.corrections[0].time).left(10), QString::fromStdString(wb.checked_at).left(10));
  QVERIFY(wb.saved == ui::ReportSave::NotSaved);
}

void ReportSaveTest::ChosenPathGetsTheFindingsTheRunShowed() {
  const fs::path file = *dir_ / "chosen.html";
  Asked asked;
  QCOMPARE(ui::OfferReport(g_, *recorder_, Answering(asked, file)), ui::ReportSaved::Written);

  QCOMPARE(asked.times, 1);
  QCOMPARE(asked.title, QStringLiteral("チェック結果報告書の保存"));
  // Beside the workbook, named after the table, the institution and the time.
  const QString proposed = QString::fromStdString(asked.proposed.string());
  const QString folder = QString::fromStdString((*dir_ / "books").string());
  QVERIFY2(proposed.startsWith(folder + QStringLiteral("/チェック結果報告書_QTRV002001_0123_")), qPrintable(proposed));
  const QString checked = QString::fromStdString(recorder_->Workbooks().front().checked_at);
  QCOMPARE(proposed.mid(folder.size() + 1),
           QStringLiteral("チェック結果報告書_QTRV002001_0123_%1%2%3-%4%5.html")
               .arg(checked.mid(0, 4), checked.mid(5, 2), checked.mid(8, 2), checked.mid(11, 2), checked.mid(14, 2)));
  QCOMPARE(asked.filter, QStringLiteral("HTML (*.html)"));
  const QString html = QString::fromStdString(test::ReadFile(file));
  QVERIFY2(html.startsWith(QStringLiteral("<!DOCTYPE html>")), qPrintable(html.left(80)));
  QVERIFY(html.contains(QStringLiteral("QTRV002001")));
  QVERIFY2(html.contains(shown_reason_), qPrintable(shown_reason_));
  // The audit trail as a reviewer reads it.
  QVERIFY(html.contains(QStringLiteral("訂正・消去の記録")));
  QVERIFY(html.contains(QStringLiteral("<td>D18</td>")));
  QVERIFY(html.contains(QStringLiteral("保存していません")));
}

void ReportSaveTest::CancelledDialogWritesNothing() {
  const std::set<fs::path> before = Listing(dir_->path());
  QString told;
  Robot robot;
  robot.OnMessage([&](QWidget* box) {
    told = test::MessageText(box);
    test::AnswerMessage(ui::kMsgBoxOk);
  });
  Asked asked;
  QCOMPARE(ui::OfferReport(g_, *recorder_, Answering(asked, std::nullopt)), ui::ReportSaved::Cancelled);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(asked.times, 1);
  QCOMPARE(told, QString::fromUtf8(ui::kReportNotSaved));  // never a silent quit
  QVERIFY(Listing(dir_->path()) == before);
}

void ReportSaveTest::UnwritablePathShowsTheReason() {
  const fs::path file = *dir_ / "no-such-folder" / "report.html";
  QString title, text;
  Robot robot;
  robot.OnMessage([&](QWidget* box) {
    title = box->windowTitle();
    text = test::MessageText(box);
    test::AnswerMessage(ui::kMsgBoxOk);
  });
  Asked asked;
  ui::ReportSaved saved = ui::ReportSaved::Nothing;
  try {
    saved = ui::OfferReport(g_, *recorder_, Answering(asked, file));
  } catch (...) {
    QFAIL("a report that cannot be written must not throw");
  }
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(saved, ui::ReportSaved::Failed);
  QCOMPARE(title, QStringLiteral("チェック結果報告書の保存"));
  QVERIFY2(text.startsWith(QStringLiteral("チェック結果報告書を保存できませんでした。\n")), qPrintable(text));
  QVERIFY2(text.contains(QString::fromStdString(file.string())), qPrintable(text));
  QVERIFY(!fs::exists(file.parent_path()));
}

void ReportSaveTest::NoWorkbookAsksNothing() {
  // A run that ended before any workbook was identified: nothing to report.
  ui::ReportRecorder empty(*front_);
  Asked asked;
  QCOMPARE(ui::OfferReport(g_, empty, Answering(asked, *dir_ / "empty.html")), ui::ReportSaved::Nothing);
  QCOMPARE(asked.times, 0);
  QVERIFY(!fs::exists(*dir_ / "empty.html"));
}

void ReportSaveTest::SaveDialogProposesTheReportBesideTheWorkbook() {
  const QString folder = QString::fromStdString((*dir_ / "books").string());
  const ui::ReportPathAsker ask = ui::ReportFileDialog();
  // Plays the user in the dialog once it is up: notes what it shows, then
  // cancels or types a name without a suffix and accepts.
  QString title, selected;
  QStringList filters;
  QTimer player;
  player.setInterval(5);
  bool accept = false;
  QObject::connect(&player, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    player.stop();
    title = dialog->windowTitle();
    selected = dialog->selectedFiles().value(0);
    filters = dialog->nameFilters();
    if (accept) {
      dialog->selectFile(QStringLiteral("mine"));
      static_cast<QDialog*>(dialog)->accept();  // as the save button does
    } else {
      dialog->reject();
    }
  });
  const auto run_dialog = [&](bool accept_it) {
    accept = accept_it;
    player.start();
    return ask(QStringLiteral("チェック結果報告書の保存"), ui::ProposedReportPath(g_, *recorder_),
               QStringLiteral("HTML (*.html)"));
  };

  QVERIFY(!run_dialog(false).has_value());
  QCOMPARE(title, QStringLiteral("チェック結果報告書の保存"));
  QCOMPARE(selected, QString::fromStdString(ui::ProposedReportPath(g_, *recorder_).string()));
  QCOMPARE(filters, QStringList{QStringLiteral("HTML (*.html)")});

  const std::optional<fs::path> chosen = run_dialog(true);
  QVERIFY(chosen.has_value());
  QCOMPARE(QString::fromStdString(chosen->string()), folder + QStringLiteral("/mine.html"));
}

QTEST_MAIN(ReportSaveTest)
#include "report_save_test.moc"
