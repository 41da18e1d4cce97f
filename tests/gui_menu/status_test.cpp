// The checked-status window: the grid of Hyo_Kanri (headings, rows in query
// order, widths, 40 rows), the institution name, the end button and the
// close box answering "OWARI", and the wait of ShowCheckedStatus.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "menu_fixture.h"
#include "ui/menu/form6_window.h"

using tally::test::MenuHome;
using tally::ui::Form6;

namespace {

// Q lets QCOMPARE set the std::string gAnswer against a QStringLiteral, so a failure prints both
// sides as text.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A cell that was never given an item and a cell holding an empty text both come back as "", so
// the row checks below need not tell the two apart.
QString Cell(const Form6& w, int row, int col) {
  const QTableWidgetItem* item = w.MSFlexGrid1->item(row, col);
  return item == nullptr ? QString() : item->text();
}

// A home whose results database holds two checked tables.
void TwoCheckedTables(MenuHome& home) {
  // The rules come first and the results database is made next, because the OnResults updates need
  // it; missingResultsDatabaseIsReported leaves out MakeResults and gets a message instead of a
  // filled grid.
  home.BuildRules();
  home.MakeResults();
  // The bank name is passed as a bound parameter; Form6 later shows it in Text1, and two tests
  // expect it there.
  home.OnResults("UPDATE USER SET KINYU_CD = '0123', KINYU_NAME = ? WHERE ID = 1", {"テスト銀行"});
  // QTRV002001 is updated before QTRV001001 and checked a day earlier, yet the grid lists
  // QTRV001001 first, which shows the rows follow the table's order, not the update or check time.
  home.OnResults(
      "UPDATE Hyo_Kanri SET チェック結果 = 'Failed', 表内 = 3, Warning = 1, 部門間 = 0, "
      "チェック日時 = '2002-05-20 10:11:12', ファイル名 = '/data/第2表.xlsx' WHERE 表の番号 = 'QTRV002001'");
  home.OnResults(
      "UPDATE Hyo_Kanri SET チェック結果 = 'Verified', 表内 = 0, Warning = 0, 部門間 = 2, "
      "チェック日時 = '2002-05-21 09:00:00', ファイル名 = '/data/第1表.xlsx' WHERE 表の番号 = 'QTRV001001'");
}

}  // namespace

class StatusTest : public QObject {
  Q_OBJECT

 private slots:
  // Opening Form6 must sound exactly one beep and show no message when both databases are present.
  void gridShowsHyoKanri() {
    MenuHome home;
    TwoCheckedTables(home);
    Form6 w(home.g);

    QCOMPARE(w.windowTitle(), QStringLiteral("チェック済み情報の表示"));
    QCOMPARE(w.Label1->text(), QStringLiteral("   現在までのチェック済み状況一覧表"));
    QCOMPARE(w.Command1->text(), QStringLiteral("表示の終了"));
    QCOMPARE(w.Text1->text(), QStringLiteral("テスト銀行"));
    QCOMPARE(home.ui.beeps, 1);
    QVERIFY(home.ui.msgs.empty());

    // The grid always has 40 rows: rows past the last table (22 and 39 below) exist but stay
    // empty. It has 10 columns although only 8 carry headings.
    QCOMPARE(w.MSFlexGrid1->rowCount(), 40);
    QCOMPARE(w.MSFlexGrid1->columnCount(), 10);
    const QStringList headings = {"表の番号", "表名",         "チェック結果", "表内", "Warning",
                                  "部門間",   "チェック日時", "ファイル名",   "",     ""};
    for (int c = 0; c < 10; ++c) QCOMPARE(Cell(w, 0, c), headings[c]);

    // Rows in table order (as made), not sorted; nulls are empty cells.
    struct Row {
      int row;
      QStringList cells;
    };
    // Rows 1 and 2 hold the two checked tables; rows 3, 8 and 21 keep their number and name with
    // empty result cells; rows 22 and 39 lie past the tables.
    const Row rows[] = {
        {1, {"QTRV001001", "1.総括表", "Verified", "0", "0", "2", "2002-05-21 09:00:00", "/data/第1表.xlsx"}},
        {2, {"QTRV002001", "2.利益の内訳", "Failed", "3", "1", "0", "2002-05-20 10:11:12", "/data/第2表.xlsx"}},
        {3, {"QTRV003001", "3.損失の内訳", "", "", "", "", "", ""}},
        {8, {"QTRV005002", "5.特定取引勘定収支内訳表", "", "", "", "", "", ""}},
        {21, {"QTRV104000", "連結　有価証券等の状況", "", "", "", "", "", ""}},
        {22, {"", "", "", "", "", "", "", ""}},
        {39, {"", "", "", "", "", "", "", ""}},
    };
    for (const Row& r : rows) {
      for (int c = 0; c < r.cells.size(); ++c) {
        QVERIFY2(Cell(w, r.row, c) == r.cells[c],
                 qPrintable(QStringLiteral("row %1 column %2: '%3'").arg(r.row).arg(c).arg(Cell(w, r.row, c))));
      }
    }

    // Widths in twips: 700 each; 1100, 2500, 1000 for columns 0, 1, 2 and
    // 1800 for column 6, as the least; wider where the texts need it.
    const int dpi = w.logicalDpiX();
    // A width in pixels is twips × dpi / 1440: at 96 dpi, 1100 twips gives 73 px and 700 twips
    // gives 46 px, with integer division.
    const int twips[] = {1100, 2500, 1000, 700, 700, 700, 1800, 700, 700, 700};
    for (int c = 0; c < 10; ++c) QVERIFY(w.MSFlexGrid1->columnWidth(c) >= twips[c] * dpi / 1440);
    // Column 8 has no heading and no values, so equality (not >=) shows nothing widened it.
    QCOMPARE(w.MSFlexGrid1->columnWidth(8), 700 * dpi / 1440);  // an empty column keeps its design
    const QFontMetrics metrics(w.MSFlexGrid1->font());
    for (const auto& [col, text] :
         {std::pair{0, "QTRV001001"}, std::pair{1, "5.特定取引勘定収支内訳表"}, std::pair{6, "2002-05-21 09:00:00"}}) {
      // Each of these texts is measured in the grid's own font, so a column whose design width is
      // too narrow for its longest text must have been widened to fit it.
      QVERIFY2(w.MSFlexGrid1->columnWidth(col) >= metrics.horizontalAdvance(QString::fromUtf8(text)), text);
    }
  }

  // The end button sets gAnswer, emits answered once, and empties the grid, heading row included.
  void endButtonAnswersAndClearsTheGrid() {
    MenuHome home;
    TwoCheckedTables(home);
    Form6 w(home.g);
    QSignalSpy answered(&w, &Form6::answered);
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    QCOMPARE(Q(home.g.gAnswer), QStringLiteral("OWARI"));
    QCOMPARE(answered.count(), 1);
    QCOMPARE(Cell(w, 0, 0), QString());
    QCOMPARE(Cell(w, 1, 1), QString());
  }

  // The window is shown first, so close() acts on an open window; it must give the same answer and
  // the same single signal as the end button.
  void closeBoxAnswersToo() {
    MenuHome home;
    TwoCheckedTables(home);
    Form6 w(home.g);
    QSignalSpy answered(&w, &Form6::answered);
    w.show();
    w.close();
    QCOMPARE(Q(home.g.gAnswer), QStringLiteral("OWARI"));
    QCOMPARE(answered.count(), 1);
  }

  // With Hyo_Kanri emptied the grid has 0 rows, not 40 padded rows, while the institution name
  // still comes from USER and no message is raised.
  void emptyTableListLeavesTheGridEmpty() {
    MenuHome home;
    TwoCheckedTables(home);
    home.OnResults("DELETE FROM Hyo_Kanri");
    Form6 w(home.g);
    QCOMPARE(w.MSFlexGrid1->rowCount(), 0);
    QCOMPARE(w.Text1->text(), QStringLiteral("テスト銀行"));
    QVERIFY(home.ui.msgs.empty());
  }

  // Without MakeResults there is no results database: the grid stays at 0 rows and one message
  // names the results file.
  void missingResultsDatabaseIsReported() {
    MenuHome home;
    home.BuildRules();
    Form6 w(home.g);
    QCOMPARE(w.MSFlexGrid1->rowCount(), 0);
    QCOMPARE(home.ui.msgs.size(), std::size_t{1});
    QVERIFY2(home.ui.msgs[0].text.find("UWYI555134.mdb") != std::string::npos, home.ui.msgs[0].text.c_str());
  }

  // MakeStatusWindow builds the window without beeping and calls the callback once per end-button
  // click, besides setting gAnswer.
  void runFrontEndsWindowCallsBackWithoutItsOwnBeep() {
    MenuHome home;
    TwoCheckedTables(home);
    int calls = 0;
    std::unique_ptr<QWidget> window = tally::ui::MakeStatusWindow(home.g, [&] { ++calls; });
    // The window comes back as a plain QWidget; the cast reaches Form6's grid and button and fails
    // the test if the type is different.
    auto* form6 = qobject_cast<Form6*>(window.get());
    QVERIFY(form6 != nullptr);
    QCOMPARE(home.ui.beeps, 0);  // the front end sounds it
    QCOMPARE(form6->MSFlexGrid1->rowCount(), 40);
    QTest::mouseClick(form6->Command1, Qt::LeftButton);
    QCOMPARE(calls, 1);
    QCOMPARE(Q(home.g.gAnswer), QStringLiteral("OWARI"));
  }

  void showCheckedStatusWaitsForTheAnswer() {
    MenuHome home;
    TwoCheckedTables(home);
    // "stale" is seeded so that an empty answer seen during the wait proves ShowCheckedStatus
    // cleared gAnswer before waiting.
    home.g.gAnswer = "stale";
    QPointer<Form6> seen;
    bool visible_during_wait = false;
    std::string answer_during_wait = "not seen";
    // A zero timer fires only once events are processed, that is inside ShowCheckedStatus's wait,
    // when the window is already shown.
    QTimer::singleShot(0, [&] {
      Form6* shown = nullptr;
      // Every top-level widget is scanned; the last Form6 found is the one answered.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<Form6*>(w)) shown = f;
      }
      // Returning leaves visible_during_wait false and seen null-free only by chance of never
      // being set, so the checks after ShowCheckedStatus fail.
      if (shown == nullptr) return;  // the checks below then fail
      seen = shown;
      visible_during_wait = shown->isVisible();
      answer_during_wait = home.g.gAnswer;
      // This click is what answers the wait and lets ShowCheckedStatus return.
      QTest::mouseClick(shown->Command1, Qt::LeftButton);
    });
    tally::ui::ShowCheckedStatus(home.g);
    QVERIFY(visible_during_wait);
    QVERIFY(answer_during_wait.empty());  // emptied before the wait
    QCOMPARE(Q(home.g.gAnswer), QStringLiteral("OWARI"));
    // A QPointer turns null when its object is deleted, so this proves the window is destroyed by
    // the time ShowCheckedStatus returns.
    QVERIFY(seen.isNull());  // deleted once answered
  }
};

// QTEST_MAIN creates the application object and runs each private slot as a test.
QTEST_MAIN(StatusTest)
#include "status_test.moc"
