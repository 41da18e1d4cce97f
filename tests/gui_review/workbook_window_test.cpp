// The workbook window: a workbook written by libxlsxwriter, shown while the
// run holds it, following the run's selection and changes, and edited by the
// user through the facade.
#include "ui/review/workbook_window.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QtTest>

#include "gui_support.h"
#include "run/xl_app.h"
#include "support/xlsx_fixture.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_ui.h"
#include "workbook/cell_ref.h"

using namespace tally;
using test::Robot;

namespace {

// Sheet 全店 is protected, its input cells D10:D12 unlocked; sheet 国内 is not.
std::filesystem::path WriteBook(const test::TempDir& dir) {
  // Used by most tests below. D11 has no number format and D12 is blank but formatted. Sheet 国内's
  // B2 uses a format that shows negatives with ▲ instead of a minus sign.
  test::XlsxFixture f;
  f.Sheet("全店")
      .Text("A3", "QTRV")
      .Text("A4", "002001")
      .Number("E3", 123, "0000")
      .Text("E4", "みなと中央銀行")
      .Text("C10", "資金運用収益")
      .Number("D10", 1234.5, "#,##0")
      .Number("D11", 10)
      .Blank("D12", "#,##0")
      .Unlocked("D10")
      .Unlocked("D11")
      .Unlocked("D12")
      .Protect("Tarmin");
  f.Sheet("国内").Text("A1", "国内").Number("B2", -5, "#,##0;▲#,##0");
  const auto file = dir / "QTRV002001.xlsx";
  f.Write(file);
  return file;
}

// Takes a 1-based row and column like a cell address and reads the model's 0-based index. The
// result is the formatted display text, so Shown(w, 3, 5) reads E3 as the sheet shows it.
QString Shown(ui::WorkbookWindow& w, int row, int col) {
  return w.Model()->data(w.Model()->index(row - 1, col - 1), Qt::DisplayRole).toString();
}

}  // namespace

class WorkbookWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowsTheSheetsAsDisplayed();
  void FollowsTheRunsSelectionAndChanges();
  void UserEditsGoThroughTheFacade_data();
  void UserEditsGoThroughTheFacade();
  void TypingIntoALockedCellIsRefusedAtOnce();
  void AnEditInsideAnArrayFormulaIsRefusedWithOneMessage();
  void ReleaseAsksToSaveAChangedWorkbookAndHides_data();
  void ReleaseAsksToSaveAChangedWorkbookAndHides();
};

void WorkbookWindowTest::ShowsTheSheetsAsDisplayed() {
  test::TempDir dir;
  ui::QtUi ui;
  auto xl = run::XlApp::Open(WriteBook(dir), &ui);
  ui::WorkbookWindow& w = ui.Workbook();
  QVERIFY(w.isVisible());
  QVERIFY(w.windowTitle().endsWith(QLatin1String("QTRV002001.xlsx")));
  QCOMPARE(w.Tabs()->count(), 2);
  QCOMPARE(w.Tabs()->tabText(0), QStringLiteral("全店"));
  QCOMPARE(w.Tabs()->tabText(1), QStringLiteral("国内"));
  // Header sections are 0-based. Column section 27 is the 28th column, "AB", and row section 9 is
  // labelled "10".
  QCOMPARE(w.Model()->headerData(27, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("AB"));
  QCOMPARE(w.Model()->headerData(9, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("10"));
  QCOMPARE(Shown(w, 3, 5), QStringLiteral("0123"));  // E3 through its format 0000
  // D10 holds 1234.5, which its #,##0 format shows rounded as "1,235". The edit role below still
  // gives the stored 1234.5.
  QCOMPARE(Shown(w, 10, 4), QStringLiteral("1,235"));
  QCOMPARE(Shown(w, 10, 3), QStringLiteral("資金運用収益"));
  const QModelIndex d10 = w.Model()->index(9, 3);
  QCOMPARE(w.Model()->data(d10, Qt::EditRole).toString(), QStringLiteral("1234.5"));
  QCOMPARE(w.Model()->data(d10, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  // The input cells of the protected sheet are tinted, the others are not.
  QVERIFY(w.Model()->data(d10, Qt::BackgroundRole).isValid());
  QVERIFY(!w.Model()->data(w.Model()->index(9, 2), Qt::BackgroundRole).isValid());
  w.Tabs()->setCurrentIndex(1);
  QCOMPARE(Shown(w, 2, 2), QStringLiteral("▲5"));
  // Switching tabs in the window changes only what is displayed. The run's active sheet stays 1.
  QCOMPARE(xl->ActiveSheet(), 1);  // looking at a sheet does not activate it for the run
  // While the run holds the workbook, the window stays.
  QVERIFY(!w.close());
  QVERIFY(w.isVisible());
}

void WorkbookWindowTest::FollowsTheRunsSelectionAndChanges() {
  test::TempDir dir;
  ui::QtUi ui;
  auto xl = run::XlApp::Open(WriteBook(dir), &ui);
  ui::WorkbookWindow& w = ui.Workbook();

  // The window follows the selection on the event loop, hence the QTRY waits. Selecting H140 on
  // sheet 2 switches to tab 1 and index (139, 7). The model grows to at least 140 rows, and the
  // cell is scrolled into view.
  xl->Select(2, "H140");
  QTRY_COMPARE(w.Tabs()->currentIndex(), 1);
  QTRY_COMPARE(w.View()->currentIndex(), w.Model()->index(139, 7));
  QVERIFY(w.Model()->rowCount() >= 140);
  QVERIFY(w.View()->visualRect(w.View()->currentIndex()).intersects(w.View()->viewport()->rect()));

  // A correction the run writes shows once it yields, on the sheet it selects.
  xl->SetValue(1, "D11", run::Variant(6080.0));
  xl->ClearContents(1, "D10");
  xl->Select(1, "D11");
  QTRY_COMPARE(w.Tabs()->currentIndex(), 0);
  QTRY_COMPARE(Shown(w, 11, 4), QStringLiteral("6080"));
  QCOMPARE(Shown(w, 10, 4), QString());
  QCOMPARE(w.View()->currentIndex(), w.Model()->index(10, 3));
}

void WorkbookWindowTest::UserEditsGoThroughTheFacade_data() {
  QTest::addColumn<int>("sheet");
  QTest::addColumn<QString>("cell");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("shown");
  QTest::newRow("a number into an input cell") << 1 << "D12"
                                               << "1,500" << true << "1,500";
  QTest::newRow("an empty text empties the cell") << 1 << "D10"
                                                  << "" << true << "";
  QTest::newRow("a locked cell of a protected sheet") << 1 << "E4"
                                                      << "他行" << false << "みなと中央銀行";
  QTest::newRow("a text on an unprotected sheet") << 2 << "C3"
                                                  << "メモ" << true << "メモ";
}

// The cell address is parsed to 1-based row and column, and then converted to the model's 0-based
// index. Every edit, accepted or refused, brings exactly one message box. For a refusal that box
// says the cell is protected; for an accepted edit it says this check will not verify the change.
void WorkbookWindowTest::UserEditsGoThroughTheFacade() {
  QFETCH(int, sheet);
  QFETCH(QString, cell);
  QFETCH(QString, typed);
  QFETCH(bool, accepted);
  QFETCH(QString, shown);
  test::TempDir dir;
  ui::QtUi ui;
  auto xl = run::XlApp::Open(WriteBook(dir), &ui);
  ui::WorkbookWindow& w = ui.Workbook();
  w.Tabs()->setCurrentIndex(sheet - 1);
  const auto ref = *workbook::ParseCellRef(cell.toStdString());
  const QModelIndex index = w.Model()->index(static_cast<int>(ref.row) - 1, static_cast<int>(ref.col) - 1);

  QString refusal;
  QString notice;
  Robot robot;
  robot.OnMessage([&](QWidget* box) {
    (accepted ? notice : refusal) = test::MessageText(box);
    test::AnswerMessage(ui::kMsgBoxOk);
  });
  QCOMPARE(w.Model()->setData(index, typed, Qt::EditRole), accepted);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  // Both the run's view of the cell and the window's display must show the expected text.
  // Changed() becomes true only when the edit was accepted.
  QCOMPARE(QString::fromStdString(xl->Text(sheet, cell.toStdString())), shown);
  QCOMPARE(Shown(w, static_cast<int>(ref.row), static_cast<int>(ref.col)), shown);
  QCOMPARE(xl->Changed(), accepted);
  if (!accepted) {
    QVERIFY(refusal.startsWith(QStringLiteral("変更しようとしているセルは保護されているシート上にあります。")));
    QVERIFY(refusal.contains(cell));
  } else {
    // No error list is open: the clerk is told the edit is not checked.
    QVERIFY2(notice.startsWith(QStringLiteral("セル ") + cell), qPrintable(notice));
    QVERIFY(notice.contains(QStringLiteral("今回のチェックでは確認されません")));
  }
  // The typed "1,500" is stored as the number 1500, not as text.
  if (typed == QLatin1String("1,500")) QCOMPARE(xl->Value(1, "D12"), run::Variant(1500.0));
}

void WorkbookWindowTest::TypingIntoALockedCellIsRefusedAtOnce() {
  test::TempDir dir;
  ui::QtUi ui;
  auto xl = run::XlApp::Open(WriteBook(dir), &ui);
  ui::WorkbookWindow& w = ui.Workbook();
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  QTableView* view = w.View();
  const QModelIndex e4 = w.Model()->index(3, 4);
  view->setCurrentIndex(e4);
  view->setFocus();
  QStringList refusals;
  Robot robot;
  robot.OnMessage([&](QWidget* box) {
    refusals << test::MessageText(box);
    test::AnswerMessage(ui::kMsgBoxOk);
  });
  // The refusal comes with the key press itself, before any editor opens. Exactly one message
  // appears, no line editor becomes visible, E4 keeps its text, and the workbook stays unchanged.
  QTest::keyClick(view, Qt::Key_X);  // the refusal comes with the key
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(refusals.size(), 1);
  QVERIFY(refusals[0].contains(QLatin1String("E4")));
  for (auto* e : view->findChildren<QLineEdit*>()) QVERIFY(!e->isVisible());  // no editor opened
  QCOMPARE(QString::fromStdString(xl->Text(1, "E4")), QStringLiteral("みなと中央銀行"));
  QVERIFY(!xl->Changed());

  // The next click is a click: it selects the input cell D11, which takes typing.
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  const QModelIndex d11 = w.Model()->index(10, 3);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(d11).center());
  QCOMPARE(view->currentIndex(), d11);
  Robot notice;
  notice.OnMessage([](QWidget*) { test::AnswerMessage(ui::kMsgBoxOk); });  // not checked by this run
  // The first key opens the editor already holding "4". Adding "2" and pressing Return commits 42
  // to D11.
  QTest::keyClicks(view, "4");                                             // the first key opens the editor with it
  QLineEdit* editor = nullptr;
  for (auto* e : view->findChildren<QLineEdit*>()) {
    if (e->isVisible()) editor = e;
  }
  QVERIFY(editor != nullptr);
  QTest::keyClicks(editor, "2");
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_VERIFY2(notice.Done(), qPrintable(notice.Failure()));  // the editor commits on the event loop
  QCOMPARE(xl->Value(1, "D11"), run::Variant(42.0));
}

void WorkbookWindowTest::AnEditInsideAnArrayFormulaIsRefusedWithOneMessage() {
  test::TempDir dir;
  test::XlsxFixture f;
  f.Sheet("国内").ArrayFormula("C2:C3", "{=C5:C6*2}", 2).Number("C3", 4).Number("C5", 1).Number("C6", 2);
  f.Write(dir / "array.xlsx");
  ui::QtUi ui;
  auto xl = run::XlApp::Open(dir / "array.xlsx", &ui);
  ui::WorkbookWindow& w = ui.Workbook();
  // Every message box is answered and counted, however many come.
  QStringList told;
  QTimer answer;
  // The timer answers every message box every 20 ms and records its text. A second message would
  // therefore be counted instead of leaving setData blocked.
  QObject::connect(&answer, &QTimer::timeout, [&told] {
    if (QWidget* box = test::MessageBox()) {
      told << test::MessageText(box);
      test::AnswerMessage(ui::kMsgBoxOk);
    }
  });
  answer.start(20);
  // Editing C3, which lies inside the array formula C2:C3, is refused. The refusal names the
  // formula's range, and C3 keeps its value 4.
  QVERIFY(!w.Model()->setData(w.Model()->index(2, 2), QStringLiteral("5"), Qt::EditRole));  // C3
  answer.stop();
  QCOMPARE(told.size(), 1);
  QVERIFY2(told[0].contains(QStringLiteral("配列数式（C2:C3）")), qPrintable(told[0]));
  QCOMPARE(xl->Value(1, "C3"), run::Variant(4.0));
  QVERIFY(!xl->Changed());
}

void WorkbookWindowTest::ReleaseAsksToSaveAChangedWorkbookAndHides_data() {
  QTest::addColumn<QString>("press");
  QTest::addColumn<bool>("saved");
  QTest::newRow("yes") << ui::kMsgBoxYes << true;
  QTest::newRow("no") << ui::kMsgBoxNo << false;
}

void WorkbookWindowTest::ReleaseAsksToSaveAChangedWorkbookAndHides() {
  QFETCH(QString, press);
  QFETCH(bool, saved);
  test::TempDir dir;
  const auto file = WriteBook(dir);
  ui::QtUi ui;
  auto xl = run::XlApp::Open(file, &ui);
  ui::WorkbookWindow& w = ui.Workbook();
  Robot robot;
  // Answers the notice that the edit will not be checked, so that setData can return. The workbook
  // is then changed, with D11 set to 77.
  robot.OnMessage([&](QWidget*) { test::AnswerMessage(ui::kMsgBoxOk); });  // not checked by this run
  QVERIFY(w.Model()->setData(w.Model()->index(10, 3), QStringLiteral("77"), Qt::EditRole));
  // The next message is the save question from Quit, and it is answered with the row's button.
  robot.OnMessage([&](QWidget*) { test::AnswerMessage(press.toLatin1().constData()); });
  // Quit returns whether the file was saved. Afterwards the window is hidden and its model is
  // emptied. Reopening the file without a window shows 77 if it was saved, and the original 10 if
  // it was not.
  QCOMPARE(xl->Quit(), saved);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QVERIFY(!w.isVisible());
  QCOMPARE(w.Model()->rowCount(), 0);
  QCOMPARE(run::XlApp::Open(file, nullptr)->Value(1, "D11"), run::Variant(saved ? 77.0 : 10.0));
}

QTEST_MAIN(WorkbookWindowTest)
#include "workbook_window_test.moc"
