// The run's message boxes, prompts, wait notice, save question and tips
// window, through the desktop front end (QtUi). The save question is asked
// as a corrected workbook is released, and the file read back afterwards.
#include "ui/prompts.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>
#include <filesystem>

#include "gui_support.h"
#include "run/xl_app.h"
#include "support/xlsx_fixture.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_text.h"
#include "ui/review/qt_ui.h"
#include "ui/tips.h"
#include "workbook/workbook.h"

using namespace tally;
using test::Robot;

// Each slot builds its own QtUi, so no window or beep count carries over between slots; QtTest
// runs every slot named with _data first and then runs the matching slot once per row.
class PromptsTest : public QObject {
  Q_OBJECT

 private slots:
  void MessageBoxShowsTitleIconTextAndAnswers_data();
  void MessageBoxShowsTitleIconTextAndAnswers();
  void Form7AnswersWithItsButtonsAndClosesAsOnlyThisOne_data();
  void Form7AnswersWithItsButtonsAndClosesAsOnlyThisOne();
  void Form8AnswersWithItsButtonsAndClosesAsEnd_data();
  void Form8AnswersWithItsButtonsAndClosesAsEnd();
  void NoticeStaysUntilClosed();
  void SaveQuestionAnswers_data();
  void SaveQuestionAnswers();
  void TipsWindowWalksTheAdviceAndReportsAMissingFile();
};

void PromptsTest::MessageBoxShowsTitleIconTextAndAnswers_data() {
  QTest::addColumn<int>("buttons");
  QTest::addColumn<int>("icon");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("press");  // a button's object name, or "close"
  QTest::addColumn<int>("result");
  QTest::addColumn<QString>("shown_title");
  QTest::addColumn<int>("shown_icon");
  using run::Buttons;
  using run::Icon;
  using run::MsgResult;
  QTest::newRow("ok, critical") << int(Buttons::Ok) << int(Icon::Critical) << "シート相違"
                                << "MsgBoxOk" << int(MsgResult::Ok) << "シート相違" << int(QMessageBox::Critical);
  // An empty title falls back to the program name, and closing a box that has only OK answers Ok.
  QTest::newRow("ok, no title, closed") << int(Buttons::Ok) << int(Icon::None) << ""
                                        << "close" << int(MsgResult::Ok) << "Tallyscope" << int(QMessageBox::NoIcon);
  // Exclamation shows as Qt's Warning icon, and the title keeps its run of spaces exactly as
  // given.
  QTest::newRow("ok/cancel, ok") << int(Buttons::OkCancel) << int(Icon::Exclamation) << "表1   Area 1"
                                 << "MsgBoxOk" << int(MsgResult::Ok) << "表1   Area 1" << int(QMessageBox::Warning);
  QTest::newRow("ok/cancel, cancel") << int(Buttons::OkCancel) << int(Icon::Information) << "t"
                                     << "MsgBoxCancel" << int(MsgResult::Cancel) << "t"
                                     << int(QMessageBox::Information);
  // When a Cancel button is present, the close box answers Cancel instead of Ok.
  QTest::newRow("ok/cancel, close box") << int(Buttons::OkCancel) << int(Icon::Critical) << "t"
                                        << "close" << int(MsgResult::Cancel) << "t" << int(QMessageBox::Critical);
}

void PromptsTest::MessageBoxShowsTitleIconTextAndAnswers() {
  QFETCH(int, buttons);
  QFETCH(int, icon);
  QFETCH(QString, title);
  QFETCH(QString, press);
  QFETCH(int, result);
  QFETCH(QString, shown_title);
  QFETCH(int, shown_icon);

  ui::QtUi ui;
  QString text, window_title, ok_text, cancel_text;
  int box_icon = -1;
  Robot robot;
  // The handler runs while the modal box is up. It records what the box shows before pressing
  // anything, because the box is gone by the time MsgBox returns.
  robot.OnMessage([&](QWidget* box) {
    auto* m = qobject_cast<QMessageBox*>(box);
    text = m->text();
    window_title = m->windowTitle();
    box_icon = m->icon();
    if (auto* b = test::Child<QAbstractButton>(box, ui::kMsgBoxOk)) ok_text = b->text();
    if (auto* b = test::Child<QAbstractButton>(box, ui::kMsgBoxCancel)) cancel_text = b->text();
    if (press == QLatin1String("close")) {
      box->close();
    } else {
      test::Click(box, press.toLatin1().constData());
    }
  });
  const run::MsgResult answer = ui.MsgBox("一行目\r二行目\r\n三行目", static_cast<run::Buttons>(buttons),
                                          static_cast<run::Icon>(icon), title.toStdString());
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QCOMPARE(int(answer), result);
  QCOMPARE(text, QStringLiteral("一行目\n二行目\n三行目"));
  QCOMPARE(window_title, shown_title);
  QCOMPARE(box_icon, shown_icon);
  QCOMPARE(ok_text, QStringLiteral("OK"));
  // Only an OK/Cancel box has the Cancel child. With OK alone, the lookup finds nothing and
  // cancel_text stays empty.
  QCOMPARE(cancel_text, buttons == int(run::Buttons::OkCancel) ? QStringLiteral("キャンセル") : QString());
}

void PromptsTest::Form7AnswersWithItsButtonsAndClosesAsOnlyThisOne_data() {
  QTest::addColumn<QString>("press");
  QTest::addColumn<QString>("answer");
  QTest::newRow("すべてチェックする") << "Command1"
                                      << "1";
  QTest::newRow("一枚だけチェックする") << "Command2"
                                        << "0";
  // The close box gives the same answer, "0", as Command2.
  QTest::newRow("close box") << "close"
                             << "0";
}

void PromptsTest::Form7AnswersWithItsButtonsAndClosesAsOnlyThisOne() {
  QFETCH(QString, press);
  QFETCH(QString, answer);
  ui::QtUi ui;
  QStringList seen;
  Robot robot;
  robot.OnWindow("Form7", [&](QWidget* w) {
    // The title, labels, file-name box and both button captions are collected in window order, so
    // one list comparison covers the whole layout.
    seen << w->windowTitle() << test::LabelText(w, "Label1") << test::Child<QLineEdit>(w, "Text1")->text()
         << test::LabelText(w, "Label2") << test::LabelText(w, "Label3")
         << test::Child<QAbstractButton>(w, "Command1")->text() << test::Child<QAbstractButton>(w, "Command2")->text();
    if (press == QLatin1String("close")) {
      w->close();
    } else {
      test::Click(w, press.toLatin1().constData());
    }
  });
  // AskRunMode blocks until the robot's handler presses or closes Form7. RunModeText then turns
  // the answer into "1" or "0" for comparison with the row.
  QCOMPARE(QString::fromStdString(std::string(run::RunModeText(ui.AskRunMode("QTRV002001.xlsx")))), answer);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  using namespace tally::ui;
  QCOMPARE(seen, (QStringList{Q(kForm7Caption), Q(kForm7Label1), "QTRV002001.xlsx", Q(kForm7Label2), Q(kForm7Label3),
                              Q(kForm7Command1), Q(kForm7Command2)}));
  // One beep is expected for the whole prompt, whichever way it was answered.
  QCOMPARE(ui.Beeps(), 1);
  // After answering, no window named Form7 can be found any more.
  QVERIFY(test::Window("Form7") == nullptr);
}

void PromptsTest::Form8AnswersWithItsButtonsAndClosesAsEnd_data() {
  QTest::addColumn<QString>("press");
  QTest::addColumn<QString>("answer");
  QTest::newRow("チェックする") << "Command1"
                                << "ON";
  QTest::newRow("チェックしない") << "Command2"
                                  << "OFF";
  QTest::newRow("終了") << "Command3"
                        << "END";
  // Like Command3, the close box leads to END, but only after the stop question registered below
  // is answered Yes.
  QTest::newRow("close box") << "close"
                             << "END";
}

void PromptsTest::Form8AnswersWithItsButtonsAndClosesAsEnd() {
  QFETCH(QString, press);
  QFETCH(QString, answer);
  ui::QtUi ui;
  QStringList seen;
  Robot robot;
  robot.OnWindow("Form8", [&](QWidget* w) {
    seen << w->windowTitle() << test::Child<QLineEdit>(w, "Text1")->text() << test::LabelText(w, "Label1")
         << test::LabelText(w, "Label2");
    if (press == QLatin1String("close")) {
      w->close();
    } else {
      test::Click(w, press.toLatin1().constData());
    }
  });
  // Closing ends the run: asked first.
  if (press == QLatin1String("close")) {
    // When the close box is used, a second box asks whether to stop. Answering Yes there is what
    // turns the close into "END".
    robot.Then("the question", test::StopQuestionShown, [] { test::AnswerMessage(ui::kMsgBoxYes); });
  }
  QCOMPARE(QString::fromStdString(std::string(run::NextWorkbookText(ui.AskNextWorkbook("QTRV003001.xlsx")))), answer);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  using namespace tally::ui;
  // Form8's title is the program name rather than a caption constant, and the file name is shown
  // in an edit box, not a label.
  QCOMPARE(seen, (QStringList{"Tallyscope", "QTRV003001.xlsx", Q(kForm8Label1), Q(kForm8Label2)}));
  QCOMPARE(ui.Beeps(), 1);
}

void PromptsTest::NoticeStaysUntilClosed() {
  ui::QtUi ui;
  // ShowNotice returns without waiting for the user, so the window can be looked up straight away.
  ui.ShowNotice(ui::kForm4Text);
  QWidget* notice = test::Window("Form4");
  QVERIFY(notice != nullptr);
  QCOMPARE(notice->windowTitle(), ui::Q(ui::kForm4Caption));
  // The leading spaces and the two trailing newlines are part of the expected label text.
  QCOMPARE(test::LabelText(notice, "Label1"),
           QStringLiteral("          しばらくお待ちください。\nデータをプログラム中に保存しています。\n\n"));
  // CloseNotice removes the window itself, so a lookup by name finds nothing.
  ui.CloseNotice();
  QVERIFY(test::Window("Form4") == nullptr);
}

void PromptsTest::SaveQuestionAnswers_data() {
  // The answers given to the question in turn: a button, "close" (the close
  // box) or "escape".
  QTest::addColumn<QStringList>("answers");
  QTest::addColumn<bool>("saved");
  QTest::newRow("はい") << QStringList{ui::kMsgBoxYes} << true;
  QTest::newRow("いいえ") << QStringList{ui::kMsgBoxNo} << false;
  // The close box and Escape answer neither: the user is told, then asked
  // again, until はい or いいえ is chosen.
  QTest::newRow("close box, then はい") << QStringList{"close", ui::kMsgBoxYes} << true;
  // This row gives three questions and two notices, because each answer that is neither はい nor いいえ
  // is followed by one notice.
  QTest::newRow("Escape, close box, then いいえ") << QStringList{"escape", "close", ui::kMsgBoxNo} << false;
}

// The question as a corrected workbook is released; the file on disk
// afterwards holds the correction exactly when はい was chosen.
void PromptsTest::SaveQuestionAnswers() {
  QFETCH(QStringList, answers);
  QFETCH(bool, saved);
  test::TempDir dir;
  const std::filesystem::path file = dir / "QTRV002001.xlsx";
  test::XlsxFixture fixture;
  // The fixture stores 6800 in D18, and the correction below writes 6080 over it.
  fixture.Sheet("表紙").Number("D18", 6800);
  fixture.Write(file);
  // The raw bytes are kept so that a declined save can be shown to leave the file byte for byte
  // unchanged.
  const std::string before = test::ReadFile(file);

  ui::QtUi ui;
  auto app = run::XlApp::Open(file, &ui);
  // The change to D18 gives Quit an unsaved edit, which is when the save question is asked.
  app->SetValue(1, "D18", run::Variant(6080.0));
  QStringList questions;
  QStringList told;
  Robot robot;
  // Handlers are queued in the order the boxes appear. Each answer gets one handler for the
  // question, and close or Escape also gets a handler for the notice that follows.
  for (const QString& answer : answers) {
    // The answer is captured by value because each handler must keep its own answer after the loop
    // moves on.
    robot.OnMessage([&questions, answer](QWidget* box) {
      questions << test::MessageText(box);
      if (answer == QLatin1String("close")) {
        box->close();
      } else if (answer == QLatin1String("escape")) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        test::Click(box, answer.toLatin1().constData());
      }
    });
    if (answer == QLatin1String("close") || answer == QLatin1String("escape")) {
      // The notice is acknowledged with OK, after which the question is asked again.
      robot.OnMessage([&told](QWidget* box) {
        told << test::MessageText(box);
        test::Click(box, ui::kMsgBoxOk);
      });
    }
  }
  // Quit returns true only when the file was written, which the row's "saved" column predicts.
  QCOMPARE(app->Quit(), saved);
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));

  QCOMPARE(questions, QStringList(answers.size(), QStringLiteral("'QTRV002001.xlsx' への変更を保存しますか?")));
  // Only the last answer is はい or いいえ, so every earlier answer produced one notice. For example,
  // three answers give two notices.
  QCOMPARE(told.size(), answers.size() - 1);
  for (const QString& t : told) QVERIFY2(t.contains(QStringLiteral("「いいえ」を選ぶと")), qPrintable(t));
  QCOMPARE(app->LastSave(), saved ? run::SaveResult::Saved : run::SaveResult::Declined);
  // The file is reopened from disk, so the value checked is the one actually saved, not the one
  // held in memory.
  QCOMPARE(workbook::Workbook::Open(file)->At(0).Value(workbook::CellAt("D18")).number, saved ? 6080.0 : 6800.0);
  if (!saved) QVERIFY(test::ReadFile(file) == before);
}

void PromptsTest::TipsWindowWalksTheAdviceAndReportsAMissingFile() {
  test::TempDir home;
  // Five advice tips in code page 932; the third reads テスト.
  test::WriteFile(home / "ADVOFDAY.TXT", "one\r\ntwo\r\n\x83\x65\x83\x58\x83\x67\r\nfour\r\nfive\r\n");
  run::RunState g;
  g.settings.home = home.path();
  ui::QtUi ui;

  // The advice number is held as a string; "3" makes the window open on the third tip.
  g.gAdvice_No = std::to_string(3);
  ui.Tips(g, run::TipsMode::Advice);
  QWidget* tips = test::Window("frmTip");
  QVERIFY(tips != nullptr);
  QCOMPARE(tips->windowTitle(), ui::Q(ui::kTipsCaption));
  QCOMPARE(test::LabelText(tips, "Label1"), ui::Q(ui::kAdviceHeading));
  QStringList shown{test::LabelText(tips, "lblTipText")};
  // Three clicks on cmdNextTip step from the third tip to the fourth and fifth, then wrap around
  // to the first.
  for (int i = 0; i < 3; ++i) {
    test::Click(tips, "cmdNextTip");
    shown << test::LabelText(tips, "lblTipText");
  }
  QCOMPARE(shown, (QStringList{"テスト", "four", "five", "one"}));
  // The QPointer becomes null once the window is deleted, which lets the test watch for the
  // deletion after cmdOK.
  QPointer<QWidget> gone(tips);
  test::Click(tips, "cmdOK");
  QTRY_VERIFY(gone.isNull());  // the window deletes itself

  // With no advice number and Operation mode, the window reads the tips file, which the temporary
  // home does not contain.
  g.gAdvice_No.clear();
  ui.Tips(g, run::TipsMode::Operation);
  tips = test::Window("frmTip");
  QVERIFY(tips != nullptr);
  QCOMPARE(test::LabelText(tips, "Label1"), ui::Q(ui::kTipsHeading));
  // The expected message is built by the same helpers the window uses, so the test compares
  // against exactly that text.
  QCOMPARE(test::LabelText(tips, "lblTipText"), ui::Lines(ui::TipFileNotFound(ui::kTipsFile)));
  // This window is closed directly, because nothing else in the test dismisses it.
  tips->close();
}

QTEST_MAIN(PromptsTest)
#include "prompts_test.moc"
