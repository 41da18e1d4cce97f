// The inter-table check view (FormQ) and the checked-status list (Form6)
// through QtUi::InterTable and QtUi::CheckedStatus.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "gui_support.h"
#include "ui/formq.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_text.h"
#include "ui/review/qt_ui.h"
#include "ui/tips.h"

using namespace tally;
using test::Robot;

namespace {

// A finding comparing tables 2 and 5, with two table buttons and advice tip 2.
void FillFinding(run::RunState& g, const std::string& title) {
  // The message breaks its line with "\r"; the first test expects the view to show it as "\n".
  // Captions and values fill six slots, one per label line, and the unused slots stay empty
  // strings. The two entries of gQ_TableBtn show table buttons 0 and 1 only. Advice number "2"
  // selects the second line of ADVOFDAY.TXT.
  g.gQ_Title = title;
  g.gQ_Message = "表2と表5の経常収益が一致しません。\r確認してください。";
  g.gQ_Caption = {"表2 経常収益", "表5 経常収益", "差額", "", "", ""};
  g.gQ_Value = {run::Variant(6080.0),        run::Variant(6800.5),        run::Variant(-720.5),
                run::Variant(std::string()), run::Variant(std::string()), run::Variant(std::string())};
  g.gQ_Note = {"単位は百万円", "表2－表5＝０"};
  g.gQ_Tables = {"QTRV002001", "QTRV005001"};
  g.gQ_TableBtn = {true, true};
  g.gAdvice_No = "2";
}

// Reads the six label lines prefix_0 to prefix_5 in order; a missing label comes back as "", so
// the list always has six entries.
QStringList Lines(QWidget* w, const char* prefix) {
  QStringList out;
  for (int i = 0; i < 6; ++i)
    out << test::LabelText(w, QStringLiteral("%1_%2").arg(prefix).arg(i).toLatin1().constData());
  return out;
}

// Goes through the QPointer, which turns null once the widget is deleted, so a destroyed window
// counts as not visible instead of being dereferenced.
bool Visible(const QPointer<QWidget>& p) {
  const QWidget* w = p.data();
  return w != nullptr && w->isVisible();
}

// Uses isVisibleTo(w) rather than isVisible(), so the answer depends only on whether the button is
// shown within the form, not on the form's own state.
bool Shown(QWidget* w, const char* button) {
  auto* b = test::Child<QWidget>(w, button);
  return b != nullptr && b->isVisibleTo(w);
}

}  // namespace

class InterTableTest : public QObject {
  Q_OBJECT

 private slots:
  void ViewShowsTheFindingAndClearsItAfterwards();
  void AnswersAndCounts_data();
  void AnswersAndCounts();
  void SecondDisplayStartsWithEmptyLines();
  void TableButtonsOpenOneRelatedWindowAtATime();
  void PlainStatusListShowsTheTablesUntilItsEndButton();
  void StatusWindowOfTheMenuEndsTheWait_data();
  void StatusWindowOfTheMenuEndsTheWait();
};

void InterTableTest::ViewShowsTheFindingAndClearsItAfterwards() {
  test::TempDir home;
  // Two lines, so advice number "2" from FillFinding must pick "two"; the tip check near the end
  // traces this.
  test::WriteFile(home / "ADVOFDAY.TXT", "one\r\ntwo\r\n");
  ui::QtUi ui;
  run::RunState g;
  g.settings.home = home.path();
  g.ui = &ui;
  FillFinding(g, "クロスチェック");

  QStringList seen, captions, values;
  QList<bool> buttons;
  QString tip;
  // The first step records the view and clicks Command4, the advice button. The second step waits
  // for the tip window, closes it and then clicks Command1 on the still open view, which answers
  // "Next".
  Robot robot;
  robot
      .OnWindow(
          "FormQ",
          [&](QWidget* w) {
            seen << w->windowTitle() << test::LabelText(w, "Label1")
                 << test::Child<QPlainTextEdit>(w, "Text1")->toPlainText() << test::LabelText(w, "Label4")
                 << test::LabelText(w, "Label5");
            captions = Lines(w, "Label2");
            values = Lines(w, "Label3");
            // Five table buttons and the advice button. Only as many table buttons as gQ_TableBtn
            // has true entries should show, so the expected pattern is true, true, false, false,
            // false, true.
            for (const char* b : {"Command3_0", "Command3_1", "Command3_2", "Command3_3", "Command3_4", "Command4"}) {
              buttons << Shown(w, b);
            }
            seen << test::Child<QAbstractButton>(w, "Command3_0")->text()
                 << test::Child<QAbstractButton>(w, "Command1")->text()
                 << test::Child<QAbstractButton>(w, "Command2")->text();
            test::Click(w, "Command4");
          })
      .Then(
          "the advice tip", [] { return test::Window("frmTip") != nullptr; },
          [&] {
            tip = test::LabelText(test::Window("frmTip"), "lblTipText");
            test::Window("frmTip")->close();
            test::Click(test::Window("FormQ"), "Command1");
          });
  // Blocks in the engine's wait until the view is answered; the robot's steps run inside that
  // wait.
  ui.InterTable(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(seen, (QStringList{"クロスチェック", "Warning", "表2と表5の経常収益が一致しません。\n確認してください。",
                              "（注意）　単位は百万円", "（計算式） 表2－表5＝０", "左表表示", "チェック続行",
                              "チェック終了"}));
  QCOMPARE(captions, (QStringList{"表2 経常収益", "表5 経常収益", "差額", "", "", ""}));
  // Traces the number format: 6080.0 gets a thousands separator ("6,080"), 6800.5 keeps its
  // fraction ("6,800.5"), and -720.5 is too small for a separator.
  QCOMPARE(values, (QStringList{"6,080", "6,800.5", "-720.5", "", "", ""}));
  QCOMPARE(buttons, (QList<bool>{true, true, false, false, false, true}));
  QCOMPARE(tip, QStringLiteral("two"));
  // One display sounds exactly one beep.
  QCOMPARE(ui.Beeps(), 1);
  // The view is gone and the finding record cleared.
  QVERIFY(test::Window("FormQ") == nullptr);
  // After the view closes, the answer stays set and the finding record is emptied, so a later
  // check that fills only some fields does not inherit these.
  QCOMPARE(g.gQ_Answer, std::string("Next"));
  QCOMPARE(g.gQ_Caption[0], std::string());
  QVERIFY(g.gQ_Tables.empty());
  QVERIFY(g.gQ_TableBtn.empty());
  QCOMPARE(g.gAdvice_No, std::string());
}

void InterTableTest::AnswersAndCounts_data() {
  QTest::addColumn<QString>("title");
  // q_answer is checked against gQ_Answer and answer against gAnswer. The last two columns are the
  // expected gWarn_Count and gBumon_Count after one display.
  QTest::addColumn<QString>("press");  // a button, or "close"
  QTest::addColumn<QString>("q_answer");
  QTest::addColumn<QString>("answer");
  QTest::addColumn<int>("warnings");
  QTest::addColumn<int>("bumon");
  QTest::newRow("continue") << "クロスチェック"
                            << "Command1"
                            << "Next"
                            << "" << 1 << 0;
  QTest::newRow("end") << "クロスチェック"
                       << "Command2"
                       << "Final_End"
                       << "Final_End" << 1 << 0;
  QTest::newRow("close box") << "クロスチェック"
                             << "close"
                             << "Final_End"
                             << "Final_End" << 1 << 0;
  // A finding titled with kBumonTitle is counted as inter-department (bumon 1) instead of as a
  // warning. Continuing leaves gAnswer empty, while ending or closing sets both answers to
  // "Final_End".
  QTest::newRow("inter-department") << ui::Q(ui::kBumonTitle) << "Command1"
                                    << "Next"
                                    << "" << 0 << 1;
}

void InterTableTest::AnswersAndCounts() {
  QFETCH(QString, title);
  QFETCH(QString, press);
  QFETCH(QString, q_answer);
  QFETCH(QString, answer);
  QFETCH(int, warnings);
  QFETCH(int, bumon);
  ui::QtUi ui;
  run::RunState g;
  g.ui = &ui;
  FillFinding(g, title.toStdString());
  Robot robot;
  // Closing the window with its close box does not end the view at once: the stop question
  // follows, which is why the close row queues one more step that answers "はい".
  robot.OnWindow("FormQ", [&](QWidget* w) {
    if (press == QLatin1String("close")) {
      w->close();
    } else {
      test::Click(w, press.toLatin1().constData());
    }
  });
  if (press == QLatin1String("close")) {
    robot.Then("the question", test::StopQuestionShown, [] { test::AnswerMessage(ui::kMsgBoxYes); });
  }
  ui.InterTable(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(QString::fromStdString(g.gQ_Answer), q_answer);
  QCOMPARE(QString::fromStdString(g.gAnswer), answer);
  QCOMPARE(g.gWarn_Count, warnings);
  QCOMPARE(g.gBumon_Count, bumon);
}

void InterTableTest::SecondDisplayStartsWithEmptyLines() {
  ui::QtUi ui;
  run::RunState g;
  g.ui = &ui;
  QStringList notes;
  Robot robot;
  // Two identical steps are queued before either display. Each runs once and leaves the queue, so
  // the second waits for the second window.
  for (int i = 0; i < 2; ++i) {
    robot.OnWindow("FormQ", [&](QWidget* w) {
      notes << test::LabelText(w, "Label4") << test::LabelText(w, "Label5") << Lines(w, "Label2")[0];
      test::Click(w, "Command1");
    });
  }
  FillFinding(g, "マルチチェック");
  ui.InterTable(g);
  // The first display cleared the record, so the second view's note lines show only their prefixes
  // and caption 0 is empty, as the expected list shows.
  g.gQ_Title = "マルチチェック";  // the second check fills only its title and message
  g.gQ_Message = "二件目";
  ui.InterTable(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(notes, (QStringList{"（注意）　単位は百万円", "（計算式） 表2－表5＝０", "表2 経常収益", "（注意）　",
                               "（計算式） ", ""}));
  // Both displays count as warnings because neither title is the inter-department title.
  QCOMPARE(g.gWarn_Count, 2);
}

void InterTableTest::TableButtonsOpenOneRelatedWindowAtATime() {
  ui::QtUi ui;
  run::RunState g;
  g.ui = &ui;
  QStringList opened;
  QList<QPointer<QWidget>> windows;
  // The factory gets the run state with gQ_TableIdx set to the pressed button, so button 1 opens
  // "QTRV005001" and button 0 opens "QTRV002001".
  ui.SetRelatedWindowFactory([&](run::RunState& state) {
    opened << QString::fromStdString(state.gQ_Tables.at(static_cast<std::size_t>(state.gQ_TableIdx)));
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QStringLiteral("FormS"));
    windows << QPointer<QWidget>(w.get());
    return w;
  });
  QList<bool> alive;
  FillFinding(g, "クロスチェック");
  Robot robot;
  robot.OnWindow("FormQ", [&](QWidget* w) {
    test::Click(w, "Command3_1");
    alive << Visible(windows.last());
    test::Click(w, "Command3_0");
    // A null first pointer proves the earlier related window was destroyed, not merely hidden,
    // when the second opened.
    alive << windows.first().isNull() << Visible(windows.last());
    test::Click(w, "Command1");
    alive << windows.last().isNull();
  });
  ui.InterTable(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(opened, (QStringList{"QTRV005001", "QTRV002001"}));
  QCOMPARE(alive, (QList<bool>{true, true, true, true}));
  // The table index is back to 0 once the view ends.
  QCOMPARE(g.gQ_TableIdx, 0);

  // Without a factory: the plain window names the table.
  ui.SetRelatedWindowFactory({});
  FillFinding(g, "クロスチェック");
  QString named;
  // The robot's queue is empty after Done, so this step is the only one pending for the second
  // display.
  robot.OnWindow("FormQ", [&](QWidget* w) {
    test::Click(w, "Command3_1");
    named = test::LabelText(test::Window("FormS"), "Text1");
    test::Click(w, "Command2");
  });
  ui.InterTable(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(named, QStringLiteral("QTRV005001"));
  QVERIFY(test::Window("FormS") == nullptr);
}

void InterTableTest::PlainStatusListShowsTheTablesUntilItsEndButton() {
  ui::QtUi ui;
  run::RunState g;
  g.ui = &ui;
  // The first record is complete. In the second, every column after the name holds an empty
  // Variant, which the grid is expected to show as "".
  ui.SetStatusReader([](run::RunState&) {
    ui::CheckedStatusData data;
    data.institution = "みなと中央銀行";
    data.fields = {"表の番号", "表名", "チェック結果", "表内", "Warning", "部門間", "チェック日時", "ファイル名"};
    data.records = {{"QTRV001001", "損益状況", "Verified", 0.0, 0.0, 0.0, "2002/05/10", "/b/QTRV001001.xlsx"},
                    {"QTRV002001", "表紙", run::Variant(), run::Variant(), run::Variant(), run::Variant(),
                     run::Variant(), run::Variant()}};
    return data;
  });
  QStringList seen;
  int rows = 0;
  Robot robot;
  robot.OnWindow("Form6", [&](QWidget* w) {
    auto* grid = test::Child<QTableWidget>(w, "MSFlexGrid1");
    rows = grid->rowCount();
    seen << w->windowTitle() << test::LabelText(w, "Label1") << test::Child<QLineEdit>(w, "Text1")->text();
    // For columns 0 to 2 it records row 0 (the field headers) and then the two records. With only
    // two records the grid still reports 40 rows.
    for (int c = 0; c < 3; ++c)
      seen << grid->item(0, c)->text() << grid->item(1, c)->text() << grid->item(2, c)->text();
    test::Click(w, "Command1");
  });
  ui.CheckedStatus(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(g.gAnswer, std::string("OWARI"));
  QCOMPARE(rows, 40);
  QCOMPARE(seen,
           (QStringList{"チェック済み情報の表示", "   現在までのチェック済み状況一覧表", "みなと中央銀行", "表の番号",
                        "QTRV001001", "QTRV002001", "表名", "損益状況", "表紙", "チェック結果", "Verified", ""}));
  QVERIFY(test::Window("Form6") == nullptr);
  QCOMPARE(ui.Beeps(), 1);
}

void InterTableTest::StatusWindowOfTheMenuEndsTheWait_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("its end button") << "answered";
  QTest::newRow("its close box") << "closed";
  QTest::newRow("deleted on closing") << "deleted";
}

void InterTableTest::StatusWindowOfTheMenuEndsTheWait() {
  QFETCH(QString, how);
  ui::QtUi ui;
  run::RunState g;
  g.ui = &ui;
  QPointer<QWidget> made;
  // The factory receives the run state and a callback that ends the engine's wait. Only the end
  // button sets "OWARI" and calls it, yet every row expects "OWARI", so closing the window must
  // end the wait with the same answer.
  ui.SetStatusWindowFactory([&](run::RunState& state, std::function<void()> answered) {
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QStringLiteral("Form6"));
    auto* end = new QPushButton(QStringLiteral("表示の終了"), w.get());
    end->setObjectName(QStringLiteral("Command1"));
    QObject::connect(end, &QPushButton::clicked, [&state, answered] {
      state.gAnswer = "OWARI";
      answered();
    });
    // In this row Qt deletes the window on close, so the front end must cope with the widget
    // disappearing while it waits.
    if (how == QLatin1String("deleted")) w->setAttribute(Qt::WA_DeleteOnClose);
    made = w.get();
    return w;
  });
  Robot robot;
  robot.OnWindow("Form6", [&](QWidget* w) {
    if (how == QLatin1String("answered")) {
      test::Click(w, "Command1");
    } else {
      w->close();
    }
  });
  ui.CheckedStatus(g);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(g.gAnswer, std::string("OWARI"));
  // QTRY_VERIFY keeps processing events until the pointer turns null, so a deferred deletion also
  // passes.
  QTRY_VERIFY(made.isNull());
}

QTEST_MAIN(InterTableTest)
#include "inter_table_test.moc"
