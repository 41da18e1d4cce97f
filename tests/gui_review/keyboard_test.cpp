// The run's windows as a clerk uses them all day: real key events on the
// windows (QTest::keyClick), and the state the keys leave behind; windows
// owned by the window they open over; message boxes sized to their text; an
// edit made in the workbook window while the error list is open.
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "db/rules.h"
#include "gui_support.h"
#include "run/xl_app.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_text.h"
#include "ui/review/qt_ui.h"
#include "ui/review/workbook_window.h"
#include "workbook/cell_ref.h"
#include "workbook/workbook.h"

using namespace tally;
using test::Robot;

namespace {

// Three rows (codes 1, 2, 3, sheet rows 10..12) and two value columns C, D
// (report numbers 5, 6) of sheet "全店", held by the front end so that the
// workbook window shows it; row 2 is flagged by the one row rule.
struct Fixture {
  // Keys 1, 2, 3 become sheet rows 10 to 12. Numbers "5" and "6" map to columns C and D, so row 2
  // holds -1234.5 in C11 and 7 in D11. The 1, 1 sizes the finding tables for one column rule and
  // one row rule.
  Fixture()
      : area({1, 2, 3}, {"1", "5", "6"},
             {{run::Variant(1200.0), run::Variant(30.0)},
              {run::Variant(-1234.5), run::Variant(7.0)},
              {run::Variant(38.0), run::Variant(5.0)}},
             1, 1) {
    run::RunState& g = area.g;
    g.ui = &ui;
    // The workbook repeats row 2's values in C11 and D11, so the sheet and the area's matrix agree
    // before any edit.
    auto book = workbook::Workbook::Create();
    workbook::Sheet& sheet = book->AddSheet("全店");
    sheet.SetText(workbook::CellAt("A10"), "資金運用収益");
    sheet.SetText(workbook::CellAt("A11"), "貸出金利息");
    sheet.SetText(workbook::CellAt("A12"), "有価証券利息");
    sheet.SetNumber(workbook::CellAt("C11"), -1234.5);
    sheet.SetNumber(workbook::CellAt("D11"), 7.0);
    // The XlApp is adopted with the front end as its owner, which is what puts the workbook window
    // on screen for these tests.
    g.gXlApp = run::XlApp::Adopt(std::move(book), area.home / "book.xlsx", &ui);
    g.gKoumoku_Retu = "A,";
    db::RuleTables t;
    // One row rule for this table. Its message "行の合計が合いません" is what the detail window is expected
    // to show for the flagged row.
    t.gyo_chk = {db::RuleRow{1.0, g.gHyo_ID, 1.0, 1.0, "1,5,6,", "0,1,-1,", "D", "", "", "行の合計が合いません", "",
                             "当期＝前期"}};
    t.retu_mei = {{5.0, "当期"}, {6.0, "前期"}};
    db::UseRuleTables(g, std::move(t));
    // The mark and difference are written directly, so no check runs. The error list reads them as
    // the finding on row 2.
    g.gGyo_Err.at(1, 2) = 1;
    g.gGyo_Diff.at(1, 2) = 3;
  }

  // ui is declared before area, so it is built first and destroyed last. area.g points at it
  // through g.ui and through the XlApp adopted with &ui.
  ui::QtUi ui;
  test::Area area;
};

QTableWidget* Grid(QWidget* form2) { return test::Child<QTableWidget>(form2, "MSFlexGrid1"); }
QLineEdit* Box(QWidget* form2) { return test::Child<QLineEdit>(form2, "Text1"); }

// Activates a window, as the window system does when it opens.
void Activate(QWidget* w) {
  // Key events go to the active window, so the tests wait until it really is active. A failed
  // QVERIFY here returns only from this helper, but the failure is still recorded.
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w));
}

// The vertical middle of a child in its window's coordinates.
int MiddleY(QWidget* child) { return child->mapTo(child->window(), child->rect().center()).y(); }

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void ErrorListArrowsTabAndEnterCorrect();
  void ReCheckKeepsTheCorrectedCellAndEscapeAsksFirst();
  void EnterOnAGridCellWalksItsFindings();
  void InterTableEnterEscapeAndAlignedButtons_data();
  void InterTableEnterEscapeAndAlignedButtons();
  void PromptsAnswerToEnterAndEscape_data();
  void PromptsAnswerToEnterAndEscape();
  void TipsAndStatusListCloseWithEscape();
  void WindowsBelongToTheWorkbookWindowAndOpenOverIt();
  void WorkbookEditInTheListsAreaIsCheckedAgain();
  void MessageBoxesFitTheirTextAndTitle();
  void BalancedLinesLeaveNoStragglers_data();
  void BalancedLinesLeaveNoStragglers();
};

void KeyboardTest::ErrorListArrowsTabAndEnterCorrect() {
  Fixture f;
  QString after_down, after_right;
  bool grid_kept_focus = false;
  bool tab_left_grid = false;
  Robot robot;
  robot.OnWindow("Form2", [&](QWidget* w) {
    Activate(w);
    QTableWidget* grid = Grid(w);
    grid->setFocus();
    // Moving to a new cell refills the box with that cell's value: Down shows C11's -1234.5, and
    // Right shows D11's 7.
    QTest::keyClick(grid, Qt::Key_Down);  // (1, 1) to (2, 1)
    after_down = Box(w)->text();
    // Arrow keys must move the current cell without taking focus away from the grid.
    grid_kept_focus = QApplication::focusWidget() == grid;
    QTest::keyClick(grid, Qt::Key_Right);  // (2, 2)
    after_right = Box(w)->text();
    QTest::keyClick(grid, Qt::Key_Tab);
    tab_left_grid = QApplication::focusWidget() == Box(w);
    // The box holds "7"; a new value typed there and Enter correct the cell.
    Box(w)->selectAll();
    QTest::keyClicks(Box(w), "12,000");
    QTest::keyClick(Box(w), Qt::Key_Return);
  });
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(after_down, QStringLiteral("-1234.5"));  // refilled as a click refills it
  QVERIFY(grid_kept_focus);
  QCOMPARE(after_right, QStringLiteral("7"));
  QVERIFY(tab_left_grid);
  const run::RunState& g = f.area.g;
  QCOMPARE(g.gAnswer, std::string("HENKOU"));
  QCOMPARE(g.gNew_Cell, std::string("D11"));
  // The new value is passed on exactly as typed, thousands comma included.
  QCOMPARE(g.gNew_Value, std::string("12,000"));
}

void KeyboardTest::ReCheckKeepsTheCorrectedCellAndEscapeAsksFirst() {
  Fixture f;
  run::RunState& g = f.area.g;
  // The first display: D11 is corrected.
  Robot first;
  first.OnWindow("Form2", [](QWidget* w) {
    Activate(w);
    QTest::keyClick(Grid(w), Qt::Key_Down);
    QTest::keyClick(Grid(w), Qt::Key_Right);
    Box(w)->setText(QStringLiteral("8"));
    QTest::keyClick(Box(w), Qt::Key_Return);
  });
  f.ui.ErrorList(g);
  QVERIFY2(first.Done(), qPrintable(first.Failure()));
  QCOMPARE(g.gAnswer, std::string("HENKOU"));
  // The list records only the answer and cell. Writing the value into the workbook is left to the
  // caller, so the test does it here.
  g.gXlApp->SetValue(1, "D11", run::Variant(8.0));  // as the driver writes it

  // The area checked again: the list comes back at D11; Escape asks, "いいえ"
  // keeps the list, a second Escape and "はい" end the run.
  int row = -1, col = -1;
  QString box;
  bool stayed = false;
  std::string answer_while_open = "unset";
  Robot second;
  second
      .OnWindow("Form2",
                [&](QWidget* w) {
                  Activate(w);
                  // Reopened on the same area, the list comes back at the corrected cell (row 1,
                  // column 1). The box still shows 7 because the area's matrix was not re-read.
                  row = Grid(w)->currentRow();
                  col = Grid(w)->currentColumn();
                  box = Box(w)->text();
                  QTest::keyClick(Grid(w), Qt::Key_Escape);
                })
      .Then("the question", test::StopQuestionShown, [] { test::AnswerMessage(ui::kMsgBoxNo); })
      .Then(
          "the list again", [] { return test::MessageBox() == nullptr; },
          [&] {
            QWidget* w = test::Window("Form2");
            stayed = w != nullptr;
            // After "いいえ" the list stays open and gAnswer is still empty; the run's answer is set
            // only when the list ends.
            answer_while_open = g.gAnswer;
            if (w != nullptr) QTest::keyClick(w, Qt::Key_Escape);
          })
      .Then("the question again", test::StopQuestionShown, [] { test::AnswerMessage(ui::kMsgBoxYes); });
  f.ui.ErrorList(g);
  QVERIFY2(second.Done(), qPrintable(second.Failure()));
  QCOMPARE(row, 1);
  QCOMPARE(col, 1);
  QCOMPARE(box, QStringLiteral("7"));  // the grid shows the area as it was read
  QVERIFY(stayed);
  QCOMPARE(answer_while_open, std::string());
  QCOMPARE(g.gAnswer, std::string("Final_End"));

  // Another area's list starts at the first cell again.
  g.gArea_No = 2;
  Robot third;
  third.OnWindow("Form2", [&](QWidget* w) {
    row = Grid(w)->currentRow();
    col = Grid(w)->currentColumn();
    test::Click(w, "Command4");
  });
  f.ui.ErrorList(g);
  QVERIFY2(third.Done(), qPrintable(third.Failure()));
  QCOMPARE(row, 0);
  QCOMPARE(col, 0);
}

void KeyboardTest::EnterOnAGridCellWalksItsFindings() {
  Fixture f;
  QString reason;
  Robot robot;
  robot
      .OnWindow("Form2",
                [](QWidget* w) {
                  Activate(w);
                  QTest::keyClick(Grid(w), Qt::Key_Down);
                  // Enter on a grid cell opens the detail window for that cell's findings.
                  QTest::keyClick(Grid(w), Qt::Key_Return);
                })
      .Then(
          "the detail", [] { return test::Window("Form3") != nullptr; },
          [&] {
            QWidget* w = test::Window("Form3");
            reason = test::LabelText(w, "Label1");
            // The cell has one finding, so advancing to the next error ends the walk and closes
            // Form3, returning to the list.
            QTest::keyClick(w, Qt::Key_Return);  // "次のエラー表示": the cell's only finding was shown
          })
      .Then(
          "the walk's end", [] { return test::Window("Form3") == nullptr; },
          [] { test::Click(test::Window("Form2"), "Command4"); });
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QVERIFY2(reason.contains(QStringLiteral("行の合計が合いません")), qPrintable(reason));
  QCOMPARE(f.area.g.gAnswer, std::string("Owari"));
  // No engine wait is left open once the list has ended.
  QCOMPARE(f.ui.Waits().Depth(), std::size_t{0});
}

void KeyboardTest::InterTableEnterEscapeAndAlignedButtons_data() {
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QString>("answer");
  QTest::newRow("Enter continues") << QStringList{"Enter"} << "Next";
  QTest::newRow("Escape, いいえ, Enter") << QStringList{"Escape", "いいえ", "Enter"} << "Next";
  QTest::newRow("Escape, はい ends the run") << QStringList{"Escape", "はい"} << "Final_End";
}

void KeyboardTest::InterTableEnterEscapeAndAlignedButtons() {
  QFETCH(QStringList, keys);
  QFETCH(QString, answer);
  ui::QtUi ui;
  run::RunState g;
  g.ui = &ui;
  g.gQ_Title = "クロスチェック";
  g.gQ_Message = "表2と表5が一致しません。";
  g.gQ_Caption = {"表2 経常収益", "表5 経常収益", "差額", "", "", ""};
  g.gQ_Value = {run::Variant(6080.0),        run::Variant(6800.0),        run::Variant(-720.0),
                run::Variant(std::string()), run::Variant(std::string()), run::Variant(std::string())};
  g.gQ_Tables = {"QTRV002001", "QTRV005001"};
  g.gQ_TableBtn = {false, true};  // button 0 hidden

  int button_y = 0, line0_y = 0, line1_y = 0;
  bool hidden0 = false;
  Robot robot;
  robot.OnWindow("FormQ", [&](QWidget* w) {
    Activate(w);
    auto* button1 = test::Child<QPushButton>(w, "Command3_1");
    button_y = MiddleY(button1);
    line0_y = MiddleY(test::Child<QLabel>(w, "Label2_0"));
    line1_y = MiddleY(test::Child<QLabel>(w, "Label2_1"));
    hidden0 = !test::Child<QPushButton>(w, "Command3_0")->isVisible();
  });
  // Each key step waits until no message box is up and the view exists, so a key never lands on
  // the stop question. Each answer step waits for that question.
  for (const QString& key : keys) {
    if (key == QLatin1String("Enter")) {
      robot.Then(
          "Enter", [] { return test::MessageBox() == nullptr && test::Window("FormQ") != nullptr; },
          [] { QTest::keyClick(test::Window("FormQ"), Qt::Key_Return); });
    } else if (key == QLatin1String("Escape")) {
      robot.Then(
          "Escape", [] { return test::MessageBox() == nullptr && test::Window("FormQ") != nullptr; },
          [] { QTest::keyClick(test::Window("FormQ"), Qt::Key_Escape); });
    } else {
      const char* button = key == QStringLiteral("はい") ? ui::kMsgBoxYes : ui::kMsgBoxNo;
      robot.Then("the question", test::StopQuestionShown, [button] { test::AnswerMessage(button); });
    }
  }
  ui.InterTable(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(QString::fromStdString(g.gQ_Answer), answer);
  // gAnswer is set only when the run ends; continuing leaves it empty.
  QCOMPARE(g.gAnswer, answer == QLatin1String("Final_End") ? std::string("Final_End") : std::string());
  // Button 1 stands beside line 1 (table 5), not beside line 0.
  QVERIFY(hidden0);
  QVERIFY2(std::abs(button_y - line1_y) <= 4, qPrintable(QStringLiteral("%1 / %2").arg(button_y).arg(line1_y)));
  QVERIFY(std::abs(button_y - line0_y) > 8);
}

void KeyboardTest::PromptsAnswerToEnterAndEscape_data() {
  QTest::addColumn<QString>("prompt");
  QTest::addColumn<QString>("focus");  // the button focused first ("" for none)
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QString>("answer");
  // In Form7, Enter gives "0" and Escape also gives "0" without any question, while Enter with
  // Command1 focused gives "1". In Form8, Enter gives "ON" and Command2 gives "OFF", and Escape
  // asks first: "いいえ" keeps the prompt, "はい" gives "END".
  QTest::newRow("Form7 Enter: only this one") << "Form7"
                                              << "" << QStringList{"Enter"} << "0";
  QTest::newRow("Form7 Enter on すべて") << "Form7"
                                         << "Command1" << QStringList{"Enter"} << "1";
  QTest::newRow("Form7 Escape") << "Form7"
                                << "" << QStringList{"Escape"} << "0";
  QTest::newRow("Form8 Enter: check it") << "Form8"
                                         << "" << QStringList{"Enter"} << "ON";
  QTest::newRow("Form8 Enter on チェックしない") << "Form8"
                                                 << "Command2" << QStringList{"Enter"} << "OFF";
  QTest::newRow("Form8 Escape, いいえ, Enter") << "Form8"
                                               << "" << QStringList{"Escape", "いいえ", "Enter"} << "ON";
  QTest::newRow("Form8 Escape, はい") << "Form8"
                                      << "" << QStringList{"Escape", "はい"} << "END";
}

void KeyboardTest::PromptsAnswerToEnterAndEscape() {
  QFETCH(QString, prompt);
  QFETCH(QString, focus);
  QFETCH(QStringList, keys);
  QFETCH(QString, answer);
  ui::QtUi ui;
  const QByteArray name = prompt.toLatin1();
  Robot robot;
  robot.OnWindow(name.constData(), [&](QWidget* w) {
    Activate(w);
    if (!focus.isEmpty()) test::Child<QPushButton>(w, focus.toLatin1().constData())->setFocus();
  });
  for (const QString& key : keys) {
    if (key == QLatin1String("Enter") || key == QLatin1String("Escape")) {
      const Qt::Key k = key == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Escape;
      robot.Then(
          key, [&name] { return test::MessageBox() == nullptr && test::Window(name.constData()) != nullptr; },
          [&name, k] {
            // The key goes to the focused widget when there is one, so the focused button decides
            // what Enter does.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : test::Window(name.constData()),
                            k);
          });
    } else {
      const char* button = key == QStringLiteral("はい") ? ui::kMsgBoxYes : ui::kMsgBoxNo;
      robot.Then("the question", test::StopQuestionShown, [button] { test::AnswerMessage(button); });
    }
  }
  // Both prompts return enum values, which are turned into text so that one data column covers
  // both.
  const std::string got(prompt == QLatin1String("Form7")
                            ? run::RunModeText(ui.AskRunMode("QTRV002001.xlsx"))
                            : run::NextWorkbookText(ui.AskNextWorkbook("QTRV003001.xlsx")));
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(QString::fromStdString(got), answer);
}

void KeyboardTest::TipsAndStatusListCloseWithEscape() {
  test::TempDir home;
  test::WriteFile(home / "TIPOFDAY.TXT", "first tip\r\nsecond tip\r\n");
  ui::QtUi ui;
  run::RunState g;
  g.settings.home = home.path();
  g.ui = &ui;

  // Tips: Enter on "次を表示" shows the next tip, Escape closes.
  ui.Tips(g, run::TipsMode::Operation);
  QPointer<QWidget> tips = test::Window("frmTip");
  QVERIFY(tips);
  Activate(tips);
  QCOMPARE(test::LabelText(tips, "lblTipText"), QStringLiteral("first tip"));
  auto* next = test::Child<QPushButton>(tips, "cmdNextTip");
  next->setFocus();
  // Enter on the focused "次を表示" button advances to the second line of TIPOFDAY.TXT.
  QTest::keyClick(next, Qt::Key_Return);
  QCOMPARE(test::LabelText(tips, "lblTipText"), QStringLiteral("second tip"));
  QTest::keyClick(next, Qt::Key_Escape);
  // Escape closes the tips window and it is deleted; QTRY_VERIFY waits out a deferred deletion.
  QTRY_VERIFY(tips.isNull());

  // The checked-status list: Tab leaves the grid for the button, Escape ends the display.
  ui.SetStatusReader([](run::RunState&) {
    ui::CheckedStatusData data;
    data.institution = "みなと中央銀行";
    return data;
  });
  bool tab_left_grid = false;
  Robot robot;
  robot.OnWindow("Form6", [&](QWidget* w) {
    Activate(w);
    auto* grid = test::Child<QTableWidget>(w, "MSFlexGrid1");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Tab);
    tab_left_grid = QApplication::focusWidget() == test::Child<QPushButton>(w, "Command1");
    // Escape from the end button ends the display with "OWARI", the same answer as clicking it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  ui.CheckedStatus(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QVERIFY(tab_left_grid);
  QCOMPARE(g.gAnswer, std::string("OWARI"));
  QVERIFY(test::Window("Form6") == nullptr);
}

void KeyboardTest::WindowsBelongToTheWorkbookWindowAndOpenOverIt() {
  Fixture f;
  // The fixture's adopted workbook puts the workbook window on screen. The prompts opened later
  // must have it as their parent.
  QWidget* owner = &f.ui.Workbook();
  QVERIFY(owner->isVisible());
  QWidget* parent = nullptr;
  QPoint centre, owner_centre;
  Robot robot;
  robot.OnWindow("Form8", [&](QWidget* w) {
    parent = w->parentWidget();
    centre = w->frameGeometry().center();
    owner_centre = owner->frameGeometry().center();
    test::Click(w, "Command2");
  });
  QCOMPARE(f.ui.AskNextWorkbook("QTRV003001.xlsx"), run::NextWorkbook::Skip);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(parent, owner);
  // The prompt's centre may be at most 6 pixels (Manhattan distance) from the workbook window's
  // centre.
  QVERIFY2((centre - owner_centre).manhattanLength() <= 6, qPrintable(QStringLiteral("(%1, %2) / (%3, %4)")
                                                                          .arg(centre.x())
                                                                          .arg(centre.y())
                                                                          .arg(owner_centre.x())
                                                                          .arg(owner_centre.y())));
}

void KeyboardTest::WorkbookEditInTheListsAreaIsCheckedAgain() {
  Fixture f;
  ui::WorkbookWindow& book = f.ui.Workbook();
  std::vector<ui::WorkbookEdit> edits;
  f.ui.SetEditListener([&](const ui::WorkbookEdit& e) { edits.push_back(e); });
  // Types text into a cell of the workbook window with the keys, and Enter.
  const auto type_into = [&book](const char* cell, const char* text) {
    const auto ref = *workbook::ParseCellRef(cell);
    // ParseCellRef counts rows and columns from 1, while the model indexes from 0, hence the minus
    // ones.
    book.View()->setCurrentIndex(book.Model()->index(static_cast<int>(ref.row) - 1, static_cast<int>(ref.col) - 1));
    book.View()->setFocus();
    // Only the first character is sent to the view; that key press opens the cell editor and is
    // placed in it. The rest are typed into the editor once it exists.
    QTest::keyClicks(book.View(), QByteArray(text, 1).constData());  // the first key opens the editor with it
    QLineEdit* editor = nullptr;
    // The last visible line edit under the view is taken as the open cell editor.
    for (auto* e : book.View()->findChildren<QLineEdit*>()) {
      if (e->isVisible()) editor = e;
    }
    QVERIFY(editor != nullptr);
    QTest::keyClicks(editor, text + 1);
    QTest::keyClick(editor, Qt::Key_Return);
  };
  QString notice;
  Robot robot;
  robot
      .OnWindow("Form2",
                [&](QWidget*) {
                  Activate(&book);
                  // F30 lies outside the area (rows 10 to 12, columns B to D). The edit is kept
                  // and reported with rechecked false, and a notice says it is not checked this
                  // time, while the list stays open.
                  type_into("F30", "5");  // outside the area: kept, not checked
                })
      .OnMessage([&](QWidget* box) {
        notice = test::MessageText(box);
        test::AnswerMessage(ui::kMsgBoxOk);
      })
      .Then(
          "the list still open", [] { return test::MessageBox() == nullptr && test::Window("Form2") != nullptr; },
          [&] { type_into("D11", "99"); });  // in the area: the list's correction
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QVERIFY2(notice.contains(QStringLiteral("今回のチェックでは確認されません")), qPrintable(notice));
  const run::RunState& g = f.area.g;
  QCOMPARE(g.gAnswer, std::string("HENKOU"));
  QCOMPARE(g.gNew_Cell, std::string("D11"));
  QCOMPARE(g.gNew_Value, std::string("99"));
  QCOMPARE(g.gXlApp->Value(1, "D11"), run::Variant(99.0));
  QCOMPARE(edits.size(), std::size_t{2});
  QCOMPARE(edits[0].address, std::string("F30"));
  QVERIFY(!edits[0].rechecked);
  QCOMPARE(edits[1].address, std::string("D11"));
  QCOMPARE(edits[1].old_text, std::string("7"));
  QCOMPARE(edits[1].new_text, std::string("99"));
  QVERIFY(edits[1].rechecked);
}

void KeyboardTest::MessageBoxesFitTheirTextAndTitle() {
  ui::QtUi ui;
  const std::string text =
      "チェック結果報告書を保存できませんでした。\r"
      "保存先のフォルダーが見つからないか、書き込みが許可されていません。別の場所を選んでもう一度保存してください。";
  const std::string title = "チェック済み情報の消去（確認）";
  QStringList lines;
  int box_width = 0;
  QString shown_title;
  Robot robot;
  robot.OnMessage([&](QWidget* box) {
    lines = test::ShownMessageText(box).split(QLatin1Char('\n'));
    box_width = box->width();
    shown_title = box->windowTitle();
    test::AnswerMessage(ui::kMsgBoxOk);
  });
  // The text has a short lead line, then after the "\r" a sentence too long for one line.
  ui.MsgBox(text, run::Buttons::Ok, run::Icon::Critical, title);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(shown_title, ui::Q(title));
  QCOMPARE(lines.first(), QStringLiteral("チェック結果報告書を保存できませんでした。"));  // the lead line
  QVERIFY2(lines.size() >= 3, qPrintable(lines.join(QLatin1Char('|'))));                  // the long line broken
  // Every line after the lead keeps at least 10 characters, so the long sentence is split evenly
  // rather than leaving a short tail.
  for (const QString& line : lines.mid(1)) QVERIFY2(line.size() >= 10, qPrintable(lines.join(QLatin1Char('|'))));
  // The font Qt uses for the title bar of QMdiSubWindow approximates the title font. The box must
  // be at least 100 pixels wider than the title.
  const QFontMetrics title_metrics(QApplication::font("QMdiSubWindowTitleBar"));
  QVERIFY(box_width >= title_metrics.horizontalAdvance(shown_title) + 100);
}

void KeyboardTest::BalancedLinesLeaveNoStragglers_data() {
  QTest::addColumn<QString>("text");
  // The width in multiples of "あ", so the cases do not depend on the font size.
  QTest::addColumn<int>("width_chars");  // the width, in widths of "あ"
  // 32 characters into a width of 30: a greedy wrap gives 30 and 2. Two characters times three is
  // below 30, so that fails the check; an even 16 and 16 passes.
  QTest::newRow("two characters over") << QString(32, QChar(u'あ')) << 30;
  // 16 characters, "、", then 22: the break is expected right after the comma, giving 17 and 22,
  // both within 24.
  QTest::newRow("after punctuation") << QString(16, QChar(u'あ')) + QChar(u'、') + QString(22, QChar(u'あ')) << 24;
  QTest::newRow("a short line stays") << QStringLiteral("数値が選択されていません。") << 30;
  // Text that already fits is returned unchanged, including its own line break.
  QTest::newRow("lines kept apart") << QStringLiteral("一行目\n二行目") << 30;
}

void KeyboardTest::BalancedLinesLeaveNoStragglers() {
  QFETCH(QString, text);
  QFETCH(int, width_chars);
  const QFontMetrics metrics(QApplication::font());
  const int width = metrics.horizontalAdvance(QString(width_chars, QChar(u'あ')));
  const QString shown = ui::BalancedLines(text, metrics, width);
  // Only line breaks may be added; with them removed both texts must match character for
  // character.
  QCOMPARE(QString(shown).remove(QLatin1Char('\n')), QString(text).remove(QLatin1Char('\n')));  // nothing lost
  const QStringList lines = shown.split(QLatin1Char('\n'));
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  QVERIFY(widest <= width);
  if (metrics.horizontalAdvance(text) <= width) {
    QCOMPARE(shown, text);
    return;
  }
  // No line may be shorter than a third of the first line.
  for (const QString& line : lines) QVERIFY2(line.size() * 3 >= lines.first().size(), qPrintable(shown));
  if (text.contains(QChar(u'、'))) QVERIFY2(lines.first().endsWith(QChar(u'、')), qPrintable(shown));
}

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
