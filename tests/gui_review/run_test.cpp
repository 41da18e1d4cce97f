// A whole check run through the desktop front end on the bundled sample
// institution: table 2's cover carries a figure with two digits transposed.
// The user checks the one workbook, sees the failing row coloured in the
// error list, reads the detail with its reference value, types the right
// figure; the workbook window shows the corrected cell, the area checks
// again clean, the status list shows the table verified and the workbook is
// saved, stamped "Verified001".
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>

#include "driver/check_main.h"
#include "gui_support.h"
#include "run/settings.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_ui.h"
#include "ui/review/workbook_window.h"

using namespace tally;
using test::Robot;
namespace fs = std::filesystem;

namespace {

QTableWidget* Grid(QWidget* form2) { return test::Child<QTableWidget>(form2, "MSFlexGrid1"); }

void DoubleClickCell(QWidget* form2, int row, int col) {
  QTableWidget* grid = Grid(form2);
  const QPoint at = grid->visualRect(grid->model()->index(row - 1, col - 1)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

bool MessageTitled(const char* title) {
  QWidget* box = test::MessageBox();
  return box != nullptr && box->windowTitle() == QString::fromUtf8(title);
}

}  // namespace

class RunTest : public QObject {
  Q_OBJECT

 private slots:
  void TypicalRequestIsCorrectedInTheWindowsAndVerified();
};

void RunTest::TypicalRequestIsCorrectedInTheWindowsAndVerified() {
  const fs::path built(TALLYSCOPE_BINARY_DIR);
  QVERIFY2(fs::exists(built / "sample-home" / "VuzivarI.mdb"), "the sample target lays out the sample home");
  test::TempDir dir;
  fs::copy(built / "sample-home", dir / "home", fs::copy_options::recursive);
  fs::create_directory(dir / "books");
  fs::copy_file(built / "samples" / "faults" / "QTRV002001.xlsx", dir / "books" / "QTRV002001.xlsx");

  ui::QtUi ui;
  run::RunState g;
  g.settings = run::LoadSettings(dir / "home");
  g.ui = &ui;
  g.gKinyu_CD = "0123";
  g.gData_DB = g.settings.results_stem + ".mdb";
  g.gFolder = (dir / "books").string();
  g.gFile_Name = "QTRV002001.xlsx";

  ui::WorkbookWindow& book = ui.Workbook();
  const auto d18 = [&book] { return book.Model()->data(book.Model()->index(17, 3), Qt::DisplayRole).toString(); };
  QString question, shown_before, detail_reason, detail_reference, shown_after, status_row, totals;
  QStringList headings, row1;
  QList<int> coloured;  // per value cell of the first two rows: 1 when coloured
  Robot robot;
  robot.OnWindow("Form7", [](QWidget* w) { test::Click(w, "Command2"); })
      .Then(
          "the error question", [] { return MessageTitled("表紙   Area 1"); },
          [&] {
            question = test::MessageText(test::MessageBox());
            shown_before = book.isVisible() ? d18() : QStringLiteral("(workbook window hidden)");
            test::AnswerMessage(ui::kMsgBoxOk);
          })
      .OnWindow("Form2",
                [&](QWidget* w) {
                  QTableWidget* grid = Grid(w);
                  for (int c = 0; c < grid->columnCount() - 1; ++c) {
                    headings << grid->horizontalHeaderItem(c)->text();
                    row1 << grid->item(0, c)->text();
                    for (int r = 0; r < 2; ++r) coloured << (grid->item(r, c)->background().style() != Qt::NoBrush);
                  }
                  DoubleClickCell(w, 1, 1);
                })
      .Then(
          "the detail of D18", [] { return test::Window("Form3") != nullptr; },
          [&] {
            QWidget* w = test::Window("Form3");
            detail_reason = test::LabelText(w, "Label1");
            detail_reference = test::LabelText(w, "Label5");
            test::Click(w, "Command2");
          })
      .Then(
          "the list after the walk", [] { return test::Window("Form3") == nullptr; },
          [] {
            QWidget* w = test::Window("Form2");
            test::Child<QLineEdit>(w, "Text1")->setText(QStringLiteral("6080"));
            test::Click(w, "Command1");
          })
      .Then(
          "the totals", [] { return MessageTitled("エラー状況"); },
          [&] {
            totals = test::MessageText(test::MessageBox());
            book.Tabs()->setCurrentIndex(0);  // the cover, where the correction went
            shown_after = d18();
            test::AnswerMessage(ui::kMsgBoxOk);
          })
      .OnWindow("Form6",
                [&](QWidget* w) {
                  auto* grid = test::Child<QTableWidget>(w, "MSFlexGrid1");
                  for (int r = 1; r < grid->rowCount(); ++r) {
                    if (grid->item(r, 0)->text() == QLatin1String("QTRV002001")) status_row = grid->item(r, 2)->text();
                  }
                  test::Click(w, "Command1");
                })
      .OnMessage([](QWidget*) { test::AnswerMessage(ui::kMsgBoxYes); });

  const run::RunSummary summary = run::Check_Main(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));

  QCOMPARE(question,
           QStringLiteral("このシート内のエラー数：　1 "
                          "回\n\nエラーを表示・訂正する場合は「ＯＫ」、チェックを終了する場合は「キャンセル」"));
  QCOMPARE(shown_before, QStringLiteral("6800"));  // as the cell shows it (General)
  QCOMPARE(headings, (QStringList{"当期", "前期", "増減額", "増減率"}));
  QCOMPARE(row1, (QStringList{"6,800", "6,111", "-31", "-0.5"}));
  QCOMPARE(coloured, (QList<int>{1, 0, 1, 0, 1, 0, 1, 0}));  // the row rule colours row 1 only
  QCOMPARE(detail_reason, QStringLiteral("(エラー理由）   当期と前期の差が増減額と一致しません。"));
  QCOMPARE(detail_reference, QStringLiteral("（参考値）  6,080"));
  QCOMPARE(shown_after, QStringLiteral("6080"));
  QVERIFY(totals.contains(QStringLiteral("提出可能です")));
  QCOMPARE(status_row, QStringLiteral("Verified"));
  QVERIFY(!book.isVisible());  // released

  QCOMPARE(summary.workbooks.size(), std::size_t{1});
  QCOMPARE(summary.workbooks[0].result, run::WorkbookResult::Verified);
  // The saved workbook, read back by openpyxl (Debian's interpreter has it).
  std::string out;
  const int status = test::RunCommand("/usr/bin/python3 -c \"import openpyxl; ws = openpyxl.load_workbook('" +
                                          (dir / "books" / "QTRV002001.xlsx").string() +
                                          "').worksheets[0]; print(ws['D18'].value, ws['A15'].value)\"",
                                      &out);
  QCOMPARE(status, 0);
  QCOMPARE(QString::fromStdString(out), QStringLiteral("6080 Verified001\n"));
}

QTEST_MAIN(RunTest)
#include "run_test.moc"
