// The error list (Form2) and the detail view (Form3) through QtUi::ErrorList:
// what the grid shows, what its buttons decide, and the walk of a cell's
// findings with the detail view's buttons.
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "db/rules.h"
#include "gui_support.h"
#include "run/xl_app.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/review/form2_window.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_text.h"
#include "ui/review/qt_ui.h"
#include "ui/tips.h"
#include "workbook/workbook.h"

using namespace tally;
using test::Robot;

namespace {

// The programs the tool buttons started.
struct Started {
  // programs[i] and arguments[i] belong to the same start, in the order the buttons were pressed.
  QStringList programs;
  QList<QStringList> arguments;
};

// Three rows (codes 1, 2, 3) with item names in column A of sheet "全店", and
// three value columns C, D, E with the report numbers 4 (growth rate), 5, 7;
// column rules 1..3 and one row rule with their texts.
struct Fixture {
  // The last two arguments are passed to ClearMarks as retu and gyo; they match the three column
  // rules and one row rule set below. The empty string in the first row becomes an empty cell.
  Fixture()
      : area({1, 2, 3}, {"1", "4", "5", "7"},
             {{run::Variant(1234.0), run::Variant(1234.5), run::Variant(std::string())},
              {run::Variant(0.125), run::Variant(-1234.0), run::Variant(7.0)},
              {run::Variant(38.0), run::Variant(30.0), run::Variant(5.0)}},
             3, 1) {
    run::RunState& g = area.g;
    g.ui = &ui;
    // The starter records each start instead of running a program, and returns true as though it
    // succeeded.
    ui.SetProgramStarter([this](const QString& program, const QStringList& arguments) {
      started.programs << program;
      started.arguments << arguments;
      return true;
    });
    // The item names sit in A10..A12, one row per code, so grid row r is sheet row 9 + r;
    // gKoumoku_Retu names column A as the item column.
    auto book = workbook::Workbook::Create();
    workbook::Sheet& sheet = book->AddSheet("全店");
    sheet.SetText(workbook::CellAt("A10"), "資金運用収益");
    sheet.SetText(workbook::CellAt("A11"), "貸出金利息");
    sheet.SetText(workbook::CellAt("A12"), "有価証券利息");
    g.gXlApp = run::XlApp::Adopt(std::move(book), area.home / "book.xlsx", nullptr);
    g.gKoumoku_Retu = "A,";

    db::RuleTables t;
    // Every column rule shares the table id and the fixed fields; only number, codes,
    // coefficients, advice, reason, note and formula vary.
    const auto retu = [&](double no, const char* codes, const char* coef, const char* advice, const char* reason,
                          const char* note, const char* formula) {
      return db::RuleRow{no, g.gHyo_ID, 1.0, 1.0, "A", codes, coef, "D", "G", advice, reason, note, formula};
    };
    // Only rule 1 has an advice number, which makes the detail view's advice button visible for it
    // alone; rules 2 and 3 have no note.
    t.retu_chk = {retu(1, "1,2,3,", "D", "3", "合計と内訳の不一致", "内訳を確認", "合計＝内訳"),
                  retu(2, "3,1,", "1,-1,", "", "二", "", "式二"), retu(3, "1,2,", "D", "", "三", "", "式三")};
    // The row rule spans report numbers 1, 4, 5, 7 with coefficients 0, 1, −1, −1.
    t.gyo_chk = {db::RuleRow{1.0, g.gHyo_ID, 1.0, 1.0, "1,4,5,7,", "0,1,-1,-1,", "D", "", "", "行", "", "行式"}};
    // These names become the column headings for report numbers 4, 5 and 7.
    t.retu_mei = {{4.0, "増減率"}, {5.0, "当期"}, {7.0, "利回り"}};
    db::UseRuleTables(g, std::move(t));
  }

  // Row 2 flagged by row rule 1 (whole row), a calculation shown in column 1
  // and column rule 1 failed in column 2: levels 2, 2, 1 on row 2.
  void FlagRow2() {
    run::RunState& g = area.g;
    // Each finding on a cell adds a level: column 1 gets row rule plus calculation (2), column 2
    // row rule plus column rule (2), column 3 the row rule alone (1).
    g.gGyo_Err.at(1, 2) = 1;
    g.gCalc_Err.at(1, 2) = 1;
    g.gCalc_Col = 1;
    g.gRetu_Row.at(1, 0) = 2;
    g.gRetu_Col.at(1, 2) = 1;
  }

  // Cell (3, 1) flagged by column rules 1 and 2, row rule 1 and a calculation.
  void FlagCell31() {
    run::RunState& g = area.g;
    // Column rule 1 runs over rows 1, 2, 3, matching its codes "1,2,3,", and column 1 is where it
    // failed.
    g.gRetu_Row.at(1, 0) = 1;
    g.gRetu_Row.at(1, 1) = 2;
    g.gRetu_Row.at(1, 2) = 3;
    g.gRetu_Col.at(1, 1) = 1;
    g.gRetu_Diff.at(1, 1) = 2;  // 1234 - 0.125 - 38, as the rule saw it
    // Column rule 2 lists rows 3 then 1, as in its codes "3,1,", so cell (3, 1) is covered by it
    // too.
    g.gRetu_Row.at(2, 0) = 3;
    g.gRetu_Row.at(2, 1) = 1;
    g.gRetu_Col.at(2, 1) = 1;
    g.gRetu_Diff.at(2, 1) = -62;
    // Row rule 1 and a calculation also flag row 3, giving cell (3, 1) four findings and the
    // detail walk four steps.
    g.gGyo_Err.at(1, 3) = 1;
    g.gGyo_Diff.at(1, 3) = 3;
    g.gCalc_Err.at(1, 3) = 1;
    g.gCalc_Val.at(1, 3) = 12.5;
    g.gCalc_Col = 1;
  }

  // ui is declared before area, so it is destroyed after area, whose run state holds a pointer to
  // it.
  ui::QtUi ui;
  test::Area area;
  Started started;
};

// The grid is found by its object name, not by type.
QTableWidget* Grid(QWidget* form2) { return test::Child<QTableWidget>(form2, "MSFlexGrid1"); }

// Row and column are 1-based, as in the rule tables, and become a 0-based model index; the click
// goes to the viewport, which receives the table's mouse events.
void ClickCell(QWidget* form2, int row, int col) {
  QTableWidget* grid = Grid(form2);
  const QRect rect = grid->visualRect(grid->model()->index(row - 1, col - 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

void DoubleClickCell(QWidget* form2, int row, int col) {
  QTableWidget* grid = Grid(form2);
  const QRect rect = grid->visualRect(grid->model()->index(row - 1, col - 1));
  // As a mouse does it: a click, then the double-click event.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

// The label is read from whichever Form3 is visible at the moment of the call.
QString Form3Line(const char* label) { return test::LabelText(test::Window("Form3"), label); }

}  // namespace

class ErrorListTest : public QObject {
  Q_OBJECT

 private slots:
  void GridShowsTheAreaWithLevelColoursAndLegend();
  // The _data slot supplies the rows; CorrectionButtonDecides runs once per row with the columns
  // fetched by name.
  void CorrectionButtonDecides_data();
  void CorrectionButtonDecides();
  void CloseBoxEndsTheRunUnlessDecided();
  void DetailWalksTheCellsFindingsInOrder();
  void DetailOfAnotherCellReplacesTheWalk();
  void ListClosedDuringAWalkEndsBoth();
  void ToolButtonsStartTheToolsAndAutoCorrectOnlyTells();
};

void ErrorListTest::GridShowsTheAreaWithLevelColoursAndLegend() {
  Fixture f;
  f.FlagRow2();
  QStringList headings, items, texts, tips;
  QList<QColor> colours;
  QStringList legend;
  QList<QColor> squares;
  QString corner, sheet, title, box;
  Robot robot;
  // Everything is read inside the robot's step, because Command4 closes Form2 before ErrorList
  // returns.
  robot.OnWindow("Form2", [&](QWidget* w) {
    QTableWidget* grid = Grid(w);
    title = w->windowTitle();
    sheet = test::LabelText(w, "Label5");
    for (int c = 0; c < grid->columnCount(); ++c) headings << grid->horizontalHeaderItem(c)->text();
    for (int r = 0; r < grid->rowCount(); ++r) {
      items << grid->verticalHeaderItem(r)->text();
      for (int c = 0; c < grid->columnCount(); ++c) {
        texts << grid->item(r, c)->text();
        const QBrush background = grid->item(r, c)->background();
        // An unset background has NoBrush and maps to an invalid QColor, so it compares equal to
        // none below.
        colours << (background.style() == Qt::NoBrush ? QColor() : background.color());
      }
    }
    corner = test::Child<QAbstractButton>(grid, "ItemHeading")->text();
    for (int i = 0; i < 5; ++i) {
      legend << test::LabelText(w, QStringLiteral("Label1_%1").arg(i).toLatin1().constData());
      squares << test::Child<QLabel>(w, QStringLiteral("Shape1_%1").arg(i).toLatin1().constData())
                     ->palette()
                     .color(QPalette::Window);
    }
    legend << test::LabelText(w, "Label3") << test::LabelText(w, "Label2");
    tips << grid->toolTip() << test::Child<QLineEdit>(w, "Text1")->toolTip();
    for (const char* b : {"Command1", "Command2", "Command4"}) tips << test::Child<QAbstractButton>(w, b)->toolTip();
    box = test::Child<QLineEdit>(w, "Text1")->text();
    test::Click(w, "Command4");
  });
  // ErrorList blocks until answered; the robot's timer drives the window from inside that wait.
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(f.area.g.gAnswer, std::string("Owari"));
  QVERIFY(test::Window("Form2") == nullptr);

  QCOMPARE(title, QStringLiteral("エラー確率表"));
  QCOMPARE(sheet, QStringLiteral("全店"));
  QCOMPARE(corner, QStringLiteral("科目名"));
  // The spare column at the right has no heading and no values.
  QCOMPARE(headings, (QStringList{"増減率", "当期", "利回り", ""}));
  QCOMPARE(items, (QStringList{"資金運用収益", "貸出金利息", "有価証券利息"}));
  // Numbers get thousands separators and at most two decimals: 1234.0 shows "1,234", 0.125 shows
  // "0.13", 7.0 shows "7".
  QCOMPARE(texts, (QStringList{"1,234", "1,234.5", "", "", "0.13", "-1,234", "7", "", "38", "30", "5", ""}));
  const QColor none = QColor();  // no background set
  const QColor level1(128, 255, 255);
  const QColor level2(0, 255, 0);
  // Only row 2 (entries 4..7) is coloured, with the levels 2, 2, 1 set by FlagRow2 and the spare
  // column left plain.
  QCOMPARE(colours, (QList<QColor>{none, none, none, none, level2, level2, level1, none, none, none, none, none}));
  QCOMPARE(legend,
           (QStringList{"Level 1", "Level 2", "Level 3", "Level 4", "Level 5", "エラー確率の分布図", " エラー確率"}));
  // The legend's level-1 square differs from the level-1 cell background set above.
  QCOMPARE(squares, (QList<QColor>{QColor(0, 255, 255), QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 128, 0),
                                   QColor(255, 0, 0)}));
  QCOMPARE(tips, (QStringList{"エラーの部分をダブルクリック", "このボックスに訂正値を入れて、右のボタンを押す",
                              "左の空欄に数字を入れて、このボタンを押してください", "エラーの詳細を表示します",
                              "Tallyscopeを終了します"}));
  QCOMPARE(box, QString());
}

void ErrorListTest::CorrectionButtonDecides_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("answer_box");  // the button pressed in the box the correction raises, "" for none
  QTest::addColumn<QString>("box_text");
  QTest::addColumn<QString>("box_title");
  QTest::addColumn<QString>("answer");  // gAnswer ("Owari": the window stayed and 次へ進む was pressed)
  QTest::addColumn<QString>("new_cell");
  QTest::addColumn<QString>("new_value");
  // Grid cell (2, 2) is sheet cell D11: row 9 + 2, and value columns start at C. A number is
  // accepted as typed and answers HENKOU.
  QTest::newRow("a number") << "-1200"
                            << ""
                            << ""
                            << ""
                            << "HENKOU"
                            << "D11"
                            << "-1200";
  // Separators are kept verbatim in gNew_Value.
  QTest::newRow("a number with separators") << "12,000"
                                            << ""
                                            << ""
                                            << ""
                                            << "HENKOU"
                                            << "D11"
                                            << "12,000";
  // An empty box asks to erase the cell, quoting its formatted value; OK answers Syoukyo with the
  // cell and an empty value.
  QTest::newRow("empty box, erase OK") << "" << ui::kMsgBoxOk << "このセルの値 -1,234 を消去します｡"
                                       << "データの消去"
                                       << "Syoukyo"
                                       << "D11"
                                       << "";
  // Cancelling the erase keeps the window open, so the answer comes from the later Command4 and no
  // cell is named.
  QTest::newRow("empty box, erase cancelled") << "" << ui::kMsgBoxCancel << "このセルの値 -1,234 を消去します｡"
                                              << "データの消去"
                                              << "Owari"
                                              << ""
                                              << "";
  // A non-number raises an error box and keeps the window open; gNew_Value still holds the refused
  // text.
  QTest::newRow("not a number") << "12a" << ui::kMsgBoxOk << "数値が選択されていません。"
                                << "選択してない"
                                << "Owari"
                                << ""
                                << "12a";
}

void ErrorListTest::CorrectionButtonDecides() {
  QFETCH(QString, typed);
  QFETCH(QString, answer_box);
  QFETCH(QString, box_text);
  QFETCH(QString, box_title);
  QFETCH(QString, answer);
  QFETCH(QString, new_cell);
  QFETCH(QString, new_value);
  Fixture f;
  f.FlagRow2();
  QString clicked_text, shown_text, shown_title, box_after;
  Robot robot;
  robot.OnWindow("Form2", [&](QWidget* w) {
    // Clicking cell (2, 2) puts its value into Text1 as plain text.
    ClickCell(w, 2, 2);
    clicked_text = test::Child<QLineEdit>(w, "Text1")->text();
    test::Child<QLineEdit>(w, "Text1")->setText(typed);
    test::Click(w, "Command1");
  });
  // The message step is added only when a box is expected; otherwise the robot would wait for one
  // and report a step not reached.
  if (!answer_box.isEmpty()) {
    robot.OnMessage([&](QWidget* box) {
      shown_text = test::MessageText(box);
      shown_title = box->windowTitle();
      test::Click(box, answer_box.toLatin1().constData());
    });
  }
  // Only rows whose window stays open get a second Form2 step that ends with Command4.
  if (answer == QLatin1String("Owari")) {
    robot.OnWindow("Form2", [&](QWidget* w) {
      // The window stayed open: the refused text is gone, the erased cell kept.
      box_after = test::Child<QLineEdit>(w, "Text1")->text();
      test::Click(w, "Command4");
    });
  }
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  const run::RunState& g = f.area.g;
  QCOMPARE(clicked_text, QStringLiteral("-1234"));  // the number put back as plain text
  QCOMPARE(QString::fromStdString(g.gAnswer), answer);
  QCOMPARE(QString::fromStdString(g.gNew_Cell), new_cell);
  QCOMPARE(QString::fromStdString(g.gNew_Value), new_value);
  QCOMPARE(shown_text, box_text);
  QCOMPARE(shown_title, box_title);
  // Only the refused non-number is checked to have emptied the box.
  if (answer == QLatin1String("Owari") && typed == QLatin1String("12a")) QCOMPARE(box_after, QString());
  QVERIFY(test::Window("Form2") == nullptr);
}

void ErrorListTest::CloseBoxEndsTheRunUnlessDecided() {
  Fixture f;
  f.FlagRow2();
  Robot robot;
  // Closing Form2 raises the stop question; answering yes ends the run with Final_End and sets
  // gForm3_Mode.
  robot.OnWindow("Form2", [](QWidget* w) { w->close(); }).Then("the question", test::StopQuestionShown, [] {
    test::AnswerMessage(ui::kMsgBoxYes);
  });
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(f.area.g.gAnswer, std::string("Final_End"));
  QCOMPARE(f.area.g.gForm3_Mode, std::string("Owari"));
}

void ErrorListTest::DetailWalksTheCellsFindingsInOrder() {
  Fixture f;
  f.FlagCell31();
  struct Step {
    QString reason, note, formula, reference;
    bool advice;
  };
  QList<Step> steps;
  bool on_top = false;
  QString caption;
  // The step's advice flag is whether Command4 would be visible inside Form3.
  const auto capture = [&] {
    QWidget* w = test::Window("Form3");
    on_top = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    caption = w->windowTitle();
    steps.push_back({Form3Line("Label1"), Form3Line("Label2"), Form3Line("Label4"), Form3Line("Label5"),
                     test::Child<QWidget>(w, "Command4")->isVisibleTo(w)});
  };
  // Each step waits until Form3 shows the given reason, so an act runs only after Command1 has
  // moved the walk on.
  const auto showing = [](const char* reason) {
    return [reason] { return test::Window("Form3") != nullptr && Form3Line("Label1") == QString::fromUtf8(reason); };
  };
  Robot robot;
  // Cell (3, 1)'s findings come in this order: column rules by number, then the row rule, then the
  // growth-rate calculation.
  robot.OnWindow("Form2", [](QWidget* w) { DoubleClickCell(w, 3, 1); })
      .Then("column rule 1", showing("(エラー理由） 合計と内訳の不一致"),
            [&] {
              capture();
              QWidget* w = test::Window("Form3");
              // Command3 records the single program start checked at the end; Command4 opens
              // frmTip, which the next step closes.
              test::Click(w, "Command3");  // the check calculator with the rule's terms
              test::Click(w, "Command4");  // the advice tip of the rule
              test::Click(w, "Command1");
            })
      .Then(
          "the advice tip", [] { return test::Window("frmTip") != nullptr; }, [] { test::Window("frmTip")->close(); })
      .Then("column rule 2", showing("(エラー理由） 二"),
            [&] {
              capture();
              test::Click(test::Window("Form3"), "Command1");
            })
      .Then("row rule 1", showing("(エラー理由）   行"),
            [&] {
              capture();
              test::Click(test::Window("Form3"), "Command1");
            })
      .Then("the growth rate", showing("(エラー理由） 前（中間）期と増減額から算出される増減率に不整合あり"),
            [&] {
              capture();
              test::Click(test::Window("Form3"), "Command1");
            })
      .Then(
          "the walk's end", [] { return test::Window("Form3") == nullptr; },
          [] { test::Click(test::Window("Form2"), "Command4"); });
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(caption, QStringLiteral("エラー詳細"));
  QVERIFY(on_top);
  QCOMPARE(steps.size(), 4);
  QCOMPARE(steps[0].note, QStringLiteral("(注意)  内訳を確認"));
  QCOMPARE(steps[0].formula, QStringLiteral("(計算式)  合計＝内訳"));
  QCOMPARE(steps[0].reference, QStringLiteral("（参考値）  40"));  // 38 - (-1) x 2
  QVERIFY(steps[0].advice);
  // A rule without a note keeps the note line of the step before.
  QCOMPARE(steps[1].note, steps[0].note);
  QCOMPARE(steps[1].formula, QStringLiteral("(計算式)  式二"));
  QVERIFY(!steps[1].advice);
  QCOMPARE(steps[2].formula, QStringLiteral("(計算式)  行式"));
  // The fourth step comes from the growth-rate calculation, not a rule, and its reference shows
  // gCalc_Val, 12.5.
  QCOMPARE(steps[3].formula, QStringLiteral("(計算式） 増減率＝増減額／前（中間）期×１００"));
  QCOMPARE(steps[3].reference, QStringLiteral("（参考値）  12.5"));
  // The calculator got the terms of column rule 1 (D: +1, -1, -1 over rows 1..3).
  QCOMPARE(f.started.programs.size(), 1);
  QVERIFY(f.started.programs[0].endsWith(QLatin1String("/tallyscope-calc")));
  QCOMPARE(f.started.arguments[0], (QStringList{"F1234", "D-0.125", "D-38"}));
  QCOMPARE(f.area.g.gAnswer, std::string("Owari"));
  QCOMPARE(f.area.g.gForm3_Mode, std::string("Owari"));
}

// A double-click on another cell while a walk is open replaces that walk; the wait depth of 0 at
// the end shows no wait was left open.
void ErrorListTest::DetailOfAnotherCellReplacesTheWalk() {
  Fixture f;
  f.FlagCell31();
  f.FlagRow2();
  QString second;
  Robot robot;
  robot.OnWindow("Form2", [](QWidget* w) { DoubleClickCell(w, 3, 1); })
      .Then(
          "the walk of (3, 1)", [] { return test::Window("Form3") != nullptr; },
          [] { DoubleClickCell(test::Window("Form2"), 2, 3); })
      .Then(
          "the walk of (2, 3)",
          [] {
            // Cell (2, 3) has only the row rule, so its walk starts with the row rule's reason.
            return test::Window("Form3") != nullptr && Form3Line("Label1") == QStringLiteral("(エラー理由）   行");
          },
          [&] {
            second = Form3Line("Label1");
            // Command2 ends the detail view at once, without stepping through the rest of the
            // walk.
            test::Click(test::Window("Form3"), "Command2");  // 表示終了
          })
      .Then(
          "the walk's end", [] { return test::Window("Form3") == nullptr; },
          [] { test::Click(test::Window("Form2"), "Command4"); });
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(f.area.g.gAnswer, std::string("Owari"));
  QCOMPARE(f.ui.Waits().Depth(), std::size_t{0});
}

// Closing the list mid-walk and answering yes ends both windows, with no wait left open.
void ErrorListTest::ListClosedDuringAWalkEndsBoth() {
  Fixture f;
  f.FlagCell31();
  Robot robot;
  robot.OnWindow("Form2", [](QWidget* w) { DoubleClickCell(w, 3, 1); })
      .Then(
          "the walk", [] { return test::Window("Form3") != nullptr; }, [] { test::Window("Form2")->close(); })
      .Then("the question", test::StopQuestionShown, [] { test::AnswerMessage(ui::kMsgBoxYes); });
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(f.area.g.gAnswer, std::string("Final_End"));
  QVERIFY(test::Window("Form3") == nullptr);
  QCOMPARE(f.ui.Waits().Depth(), std::size_t{0});
}

void ErrorListTest::ToolButtonsStartTheToolsAndAutoCorrectOnlyTells() {
  Fixture f;
  f.FlagRow2();
  QString text, title;
  int icon = -1;
  QString tips_heading;
  Robot robot;
  robot
      .OnWindow("Form2",
                [](QWidget* w) {
                  // All three buttons are pressed in one act; only Command8 raises a box, which
                  // the OnMessage step answers.
                  test::Click(w, "Command5");
                  test::Click(w, "Command6");
                  test::Click(w, "Command8");
                })
      .OnMessage([&](QWidget* box) {
        text = test::MessageText(box);
        title = box->windowTitle();
        // The box arrives as a QWidget; the cast reads its icon, which must be Critical.
        icon = qobject_cast<QMessageBox*>(box)->icon();
        test::AnswerMessage(ui::kMsgBoxOk);
      })
      .OnWindow("Form2", [](QWidget* w) { test::Click(w, "Command9"); })
      .Then(
          "the operation tips", [] { return test::Window("frmTip") != nullptr; },
          [&] {
            tips_heading = test::LabelText(test::Window("frmTip"), "Label1");
            test::Window("frmTip")->close();
            test::Click(test::Window("Form2"), "Command4");
          });
  // gAdvice_No is seeded so the final check shows it was emptied during the run.
  f.area.g.gAdvice_No = "5";
  f.ui.ErrorList(f.area.g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(f.started.programs.size(), 2);
  QVERIFY(f.started.programs[0].endsWith(QLatin1String("/tallyscope-memo")));
  QVERIFY(f.started.programs[1].endsWith(QLatin1String("/tallyscope-calc")));
  // The calculator started from Command6 gets no arguments, unlike the one started from the detail
  // view.
  QCOMPARE(f.started.arguments[1], QStringList());
  QCOMPARE(text, QStringLiteral("一般金融機関は使用不可"));
  QCOMPARE(title, QStringLiteral("自動訂正機能"));
  QCOMPARE(icon, int(QMessageBox::Critical));
  // The value at (2, 2) is unchanged, so auto-correct only showed its message.
  QCOMPARE(f.area.g.gData.get(2, 2), run::Variant(-1234.0));  // nothing corrected
  QCOMPARE(tips_heading, ui::Q(ui::kTipsHeading));
  QCOMPARE(f.area.g.gAdvice_No, std::string());
}

// QTEST_MAIN creates the application object and runs each private slot as a test.
QTEST_MAIN(ErrorListTest)
#include "error_list_test.moc"
