// Start-up and main menu: the institution code from the profile or typed,
// the edition check, the documents, the check button's file choice, clearing
// the checked status, and the home-page window's clipboard text.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "db/engine.h"
#include "menu_fixture.h"
#include "ui/menu/form1.h"
#include "ui/menu/form_r.h"
#include "ui/menu/frm_login1.h"
#include "ui/menu/rich_text_box.h"

using tally::run::Buttons;
using tally::run::Icon;
using tally::run::MsgResult;
using tally::test::MenuHome;
using tally::test::RuleProfile;
using tally::ui::Form1;
using tally::ui::frmLogin1;

namespace {

// Converts a UTF-8 std::string so it can be compared against the QString values in the data rows.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Whether any fragment of the document is bold.
bool HasBold(const QTextDocument& doc) {
  // Walks every block and every fragment in it. The function returns true at the first fragment
  // whose weight is at least QFont::Bold, and false only after all of them have been checked.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().fontWeight() >= QFont::Bold) return true;
    }
  }
  return false;
}

}  // namespace

// Each private slot is one test. A slot ending in _data supplies rows for the slot of the same
// name without that suffix.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  // --- frmLogin1 ---

  void startsFromTheProfile_data() {
    QTest::addColumn<bool>("has_code");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QString>("results_db");
    // With code 9999, multi mode is on, and the results database name gets the code appended
    // before ".mdb": UWYI555134 plus 9999 gives UWYI5551349999.mdb.
    QTest::newRow("profile 0123: menu at once") << true << "0123" << false << "UWYI555134.mdb";
    QTest::newRow("profile 9999: several institutions") << true << "9999" << true << "UWYI5551349999.mdb";
    // With no profile code, gKinyu_CD stays empty, no menu is requested, and the entry window
    // stays visible to ask.
    QTest::newRow("no profile: the entry window asks") << false << "" << false << "UWYI555134.mdb";
  }
  void startsFromTheProfile() {
    QFETCH(bool, has_code);
    QFETCH(QString, code);
    QFETCH(bool, multi);
    QFETCH(QString, results_db);
    MenuHome home;
    RuleProfile profile;
    // nullopt is written as NULL into the profile's code column.
    profile.code = has_code ? std::optional<std::string>(code.toStdString()) : std::nullopt;
    home.BuildRules(profile);
    // The name is cleared, so the test sees Form_Load set the results database name itself.
    home.g.gData_DB.clear();

    frmLogin1 login(home.g);
    // The spies are created before Form_Load, because the menu request is emitted during the load
    // when the profile has a code.
    QSignalSpy menu(&login, &frmLogin1::menuRequested);
    QSignalSpy end(&login, &frmLogin1::endRequested);
    login.Form_Load();

    QCOMPARE(Q(home.g.gKinyu_CD), code);
    QCOMPARE(home.g.gMulti_Mode, multi);
    QCOMPARE(Q(home.g.gData_DB), results_db);
    QCOMPARE(menu.count(), has_code ? 1 : 0);
    QCOMPARE(login.isVisible(), !has_code);
    QCOMPARE(end.count(), 0);
    QVERIFY(home.ui.msgs.empty());
    QCOMPARE(login.lblLabels->text(), QStringLiteral("金融機関コード:"));
    QCOMPARE(login.Label1->text(), QStringLiteral("（複数金融機関をチェックする場合は、９９９９　を指定）"));
    QCOMPARE(login.cmdCancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
  }

  void typedCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QString>("kept");  // the code the run keeps
    // The rule is length only: exactly four characters after full-width digits are turned into
    // half-width ones.
    QTest::newRow("four digits") << "0456" << true << false << "0456";
    QTest::newRow("9999: several institutions") << "9999" << true << true << "9999";
    // The full-width ０４５６ is converted and kept as 0456, which passes the four-character rule.
    QTest::newRow("four full-width digits are read as half-width") << "０４５６" << true << false << "0456";
    // abcd is accepted, because only the count of characters is checked.
    QTest::newRow("four non-digits pass the length rule") << "abcd" << true << false << "abcd";
    QTest::newRow("three characters") << "045" << false << false << "";
    QTest::newRow("five characters") << "04567" << false << false << "";
    QTest::newRow("nothing typed") << "" << false << false << "";
  }
  void typedCode() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(bool, multi);
    QFETCH(QString, kept);
    MenuHome home;
    RuleProfile profile;
    // The profile has no code, so Form_Load leaves the entry window open for typing.
    profile.code = std::nullopt;
    home.BuildRules(profile);
    frmLogin1 login(home.g);
    QSignalSpy menu(&login, &frmLogin1::menuRequested);
    QSignalSpy end(&login, &frmLogin1::endRequested);
    login.Form_Load();
    QVERIFY(login.isVisible());

    login.txtUserName->setText(typed);
    // Pressing OK either requests the menu or, for a rejected code, ends the program after one
    // message. It does not ask again.
    QTest::mouseClick(login.cmdOK, Qt::LeftButton);

    QCOMPARE(menu.count(), accepted ? 1 : 0);
    QCOMPARE(end.count(), accepted ? 0 : 1);
    // In both cases the entry window is hidden afterwards.
    QVERIFY(!login.isVisible());
    if (accepted) {
      QCOMPARE(Q(home.g.gKinyu_CD), kept);
      QCOMPARE(home.g.gMulti_Mode, multi);
      QVERIFY(home.ui.msgs.empty());
      // The results database's name is the one start-up set before the entry.
      QCOMPARE(Q(home.g.gData_DB), QStringLiteral("UWYI555134.mdb"));
    } else {
      QCOMPARE(home.ui.msgs.size(), std::size_t{1});
      // The single rejection message uses the OK button only.
      QCOMPARE(Q(home.ui.msgs[0].text), QStringLiteral("金融機関コードは4桁の数字です。"));
      QCOMPARE(home.ui.msgs[0].buttons, Buttons::Ok);
    }
  }

  void cancelEndsTheProgram() {
    MenuHome home;
    RuleProfile profile;
    profile.code = std::nullopt;
    home.BuildRules(profile);
    frmLogin1 login(home.g);
    QSignalSpy menu(&login, &frmLogin1::menuRequested);
    QSignalSpy end(&login, &frmLogin1::endRequested);
    login.Form_Load();
    QTest::mouseClick(login.cmdCancel, Qt::LeftButton);
    QCOMPARE(end.count(), 1);
    QCOMPARE(menu.count(), 0);
    QVERIFY(!login.isVisible());

    // A second load shows the window again, so the Escape key reaches it and cancels a second
    // time.
    login.Form_Load();
    QTest::keyClick(&login, Qt::Key_Escape);  // Escape cancels as the button does
    QCOMPARE(end.count(), 2);
  }

  // Without BuildRules, Form_Load cannot read the rule database. It ends the program at once and
  // names the rule database file in a critical message.
  void unreadableRuleDatabaseEndsWithAMessage() {
    MenuHome home;  // no rule database at all
    frmLogin1 login(home.g);
    QSignalSpy menu(&login, &frmLogin1::menuRequested);
    QSignalSpy end(&login, &frmLogin1::endRequested);
    login.Form_Load();
    QCOMPARE(end.count(), 1);
    QCOMPARE(menu.count(), 0);
    QCOMPARE(home.ui.msgs.size(), std::size_t{1});
    // The failure text is printed if the file name is not found in it.
    QVERIFY2(home.ui.msgs[0].text.find("VuzivarI.mdb") != std::string::npos, home.ui.msgs[0].text.c_str());
    QCOMPARE(home.ui.msgs[0].icon, Icon::Critical);
  }

  // --- Form1: load ---

  void editionAndVersion_data() {
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("version_error");
    // Only this edition counts as current. The other rows are expected to raise the version error.
    QTest::newRow("this edition") << "Corvel2002年3月期"
                                  << "03" << false;
    QTest::newRow("another edition") << "Corvel2001年3月期"
                                     << "07" << true;
    QTest::newRow("empty edition") << ""
                                   << "03" << true;
  }
  void editionAndVersion() {
    QFETCH(QString, edition);
    QFETCH(QString, suffix);
    QFETCH(bool, version_error);
    MenuHome home;
    RuleProfile profile;
    profile.edition = edition.toStdString();
    profile.suffix = suffix.toStdString();
    home.BuildRules(profile);
    // A leftover answer is planted, because Form_Load is expected to clear gAnswer.
    home.g.gAnswer = "leftover";
    Form1 menu(home.g);
    menu.Form_Load();

    QCOMPARE(menu.windowTitle(), QStringLiteral("決算状況表"));
    // Label1 shows the program's fixed edition, whatever edition the rule database holds.
    QCOMPARE(menu.Label1->text(), QStringLiteral("Tallyscope （Corvel2002年3月期）"));
    // Label2 always shows the database's suffix, even when the version is rejected. For example,
    // suffix 07 gives "Ver 1.52.07", and VersionText gives "1.52.07".
    QCOMPARE(menu.Label2->text(), "Ver 1.52." + suffix);
    QCOMPARE(Q(menu.VersionText()), "1.52." + suffix);
    QVERIFY(home.g.gAnswer.empty());
    if (version_error) {
      QCOMPARE(home.ui.msgs.size(), std::size_t{1});
      QCOMPARE(Q(home.ui.msgs[0].text),
               QStringLiteral("Tallyscopeのバージョンにエラーがあります。\r「ホームページに接続」ボタンを押した後、"
                              "最新版をダウンロードしてください。"));
      QCOMPARE(Q(home.ui.msgs[0].title), QStringLiteral("Version Error"));
      QCOMPARE(home.ui.msgs[0].icon, Icon::Critical);
    } else {
      QVERIFY(home.ui.msgs.empty());
    }
  }

  // No rules and no Form_Load are needed here, because the captions are expected to be set by the
  // constructor alone.
  void captionsOfTheButtons() {
    MenuHome home;
    Form1 menu(home.g);
    const std::pair<QPushButton*, QString> buttons[] = {
        {menu.Command1, "チェック開始"},
        {menu.Command2, "チェック終了"},
        {menu.Command3, "操作方法"},
        {menu.Command4, "チェックの内容説明"},
        {menu.Command8, "チェック済み情報の表示"},
        {menu.Command9, "チェック済み情報の消去"},
        {menu.Command10, "ホームページに接続"},
        {menu.Command5, "メモ帳"},
        {menu.Command6, "検算電卓"},
        {menu.Command7, "普通の電卓"},
    };
    for (const auto& [button, caption] : buttons) QCOMPARE(button->text(), caption);
  }

  // --- Form1: documents ---

  void documentsAreShownFormatted() {
    MenuHome home;
    home.BuildRules();
    // The three documents are copied into the home folder, where Form1 reads them.
    for (const char* name : {"前説.rtf", "操作方法.rtf", "チェック内容.rtf"}) home.CopyShippedDocument(name);
    Form1 menu(home.g);
    menu.Form_Load();
    QTextDocument* doc = menu.RichTextBox1->document();
    QVERIFY2(doc->toPlainText().contains(QStringLiteral("決算状況表チェックプログラム")),
             qPrintable(doc->toPlainText()));
    QVERIFY(HasBold(*doc));
    // The first paragraph is centred. The mask drops any vertical alignment bits before the
    // comparison.
    QCOMPARE(doc->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // Each button replaces the whole document, so startsWith checks the new text, not text added
    // onto the old.
    QTest::mouseClick(menu.Command3, Qt::LeftButton);
    QVERIFY(doc->toPlainText().startsWith(QStringLiteral("操作方法")));
    QTest::mouseClick(menu.Command4, Qt::LeftButton);
    QVERIFY(doc->toPlainText().startsWith(QStringLiteral("チェック内容の説明")));
    QVERIFY(home.ui.msgs.empty());
  }

  void missingOrBrokenDocumentsLeaveAMessage() {
    MenuHome home;
    home.BuildRules();
    // An RTF document with a \bin8 run followed by eight NUL bytes. std::string(8, '\0') is used
    // because a string literal would end at the first NUL.
    tally::test::WriteFile(home.dir / "操作方法.rtf", "{\\rtf1 a\\bin8 " + std::string(8, '\0') + "}");
    Form1 menu(home.g);
    menu.Form_Load();  // no 前説.rtf
    const QString intro = menu.RichTextBox1->toPlainText();
    // Both the missing file's name and the reason are expected in the text box, not in a message
    // box.
    QVERIFY2(intro.contains(QStringLiteral("前説.rtf")) && intro.contains(QStringLiteral("見つかりません")),
             qPrintable(intro));
    QTest::mouseClick(menu.Command3, Qt::LeftButton);
    const QString broken = menu.RichTextBox1->toPlainText();
    QVERIFY2(broken.contains(QStringLiteral("操作方法.rtf")) && broken.contains(QStringLiteral("バイナリ")),
             qPrintable(broken));
    QVERIFY(menu.Command1->isEnabled());  // the menu stays usable
  }

  // --- Form1: the check button ---

  void checkButtonChoosesAWorkbook_data() {
    QTest::addColumn<bool>("has_path");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    // The folder is the chosen path without its file name and without a trailing slash. The root
    // is the exception and stays "/".
    QTest::newRow("from the profile's folder") << true << "/data/reports/QTRV002001.xlsx"
                                               << "QTRV002001.xlsx"
                                               << "/data/reports";
    // With no profile PATH, the chooser starts in the home folder.
    QTest::newRow("without a profile folder") << false << "/data/QTRV001001.xls"
                                              << "QTRV001001.xls"
                                              << "/data";
    QTest::newRow("a workbook at the root") << true << "/QTRV001001.xlsx"
                                            << "QTRV001001.xlsx"
                                            << "/";
    QTest::newRow("a Japanese folder") << true << "/報告/第2表/book.xlsx"
                                       << "book.xlsx"
                                       << "/報告/第2表";
  }
  void checkButtonChoosesAWorkbook() {
    QFETCH(bool, has_path);
    QFETCH(QString, chosen);
    QFETCH(QString, file);
    QFETCH(QString, folder);
    MenuHome home;
    RuleProfile profile;
    // A non-ASCII path checks that the profile's PATH reaches the chooser unchanged.
    if (has_path) profile.path = "/srv/報告書";
    home.BuildRules(profile);
    Form1 menu(home.g);
    menu.Form_Load();
    std::string started_in;
    // The injected chooser replaces the file dialog. It records the folder the dialog would start
    // in and returns the chosen path as if the user had picked it.
    menu.SetFileChooser([&](QWidget*, const std::string& start) {
      started_in = start;
      return chosen.toStdString();
    });
    QSignalSpy check(&menu, &Form1::checkRequested);
    QTest::mouseClick(menu.Command1, Qt::LeftButton);

    QCOMPARE(Q(started_in), has_path ? QStringLiteral("/srv/報告書") : Q(home.dir.path().string()));
    QCOMPARE(check.count(), 1);
    // The choice is split into gFile_Name and gFolder before the check is requested.
    QCOMPARE(Q(home.g.gFile_Name), file);
    QCOMPARE(Q(home.g.gFolder), folder);
    QVERIFY(home.ui.msgs.empty());
  }

  void cancelledFileChoiceSaysSo() {
    MenuHome home;
    home.BuildRules();
    Form1 menu(home.g);
    menu.Form_Load();
    // A file name left from an earlier run, which the cancelled choice is expected to clear.
    home.g.gFile_Name = "earlier.xlsx";
    // An empty string stands for a cancelled choice.
    menu.SetFileChooser([](QWidget*, const std::string&) { return std::string(); });
    QSignalSpy check(&menu, &Form1::checkRequested);
    QTest::mouseClick(menu.Command1, Qt::LeftButton);
    QCOMPARE(check.count(), 1);  // the run starts and ends at once
    QVERIFY(home.g.gFile_Name.empty());
    QCOMPARE(home.ui.msgs.size(), std::size_t{1});
    QCOMPARE(Q(home.ui.msgs[0].text), QStringLiteral("ファイルは選択されていません。"));
    QCOMPARE(Q(home.ui.msgs[0].title), QStringLiteral("ファイルなし"));
    QCOMPARE(home.ui.msgs[0].icon, Icon::Critical);
  }

  void endButtonAndCloseBoxEndTheProgram() {
    MenuHome home;
    Form1 menu(home.g);
    QSignalSpy end(&menu, &Form1::endRequested);
    // The end button emits endRequested. Closing the shown window with its close box emits it a
    // second time.
    QTest::mouseClick(menu.Command2, Qt::LeftButton);
    QCOMPARE(end.count(), 1);
    menu.show();
    menu.close();
    QCOMPARE(end.count(), 2);
  }

  // --- Form1: clearing the checked status ---

  void clearCheckedStatus_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("cancel keeps every record") << false;
    QTest::newRow("OK clears them") << true;
  }
  void clearCheckedStatus() {
    QFETCH(bool, ok);
    MenuHome home;
    home.BuildRules();
    home.MakeResults();
    // QTRV002001 is marked verified with a recorded file, and a table of the same name is created.
    // Clearing can then be seen both in the record and in the dropped table.
    home.OnResults(
        "UPDATE Hyo_Kanri SET チェック結果 = 'Verified', 表内 = 0, Warning = 2, ファイル名 = ? WHERE 表の番号 = ?",
        {"/data/b.xlsx", "QTRV002001"});
    home.OnResults("CREATE TABLE QTRV002001 (Koumoku TEXT, Value REAL)");
    // The queued answer replies to the confirmation box. OK clears the records; Cancel keeps them
    // and adds a second message.
    home.ui.msgbox_answers = {ok ? MsgResult::Ok : MsgResult::Cancel};
    Form1 menu(home.g);
    // Form_Load is not called, because clearing needs only the run state's home and results name.
    QTest::mouseClick(menu.Command9, Qt::LeftButton);

    const std::string question =
        "「OK」を押すと、この金融機関のチェック済み情報がすべてクリアされます。\r\r"
        "複数の金融機関をチェックする場合でも, この操作は、今回から不要です。\r";
    QVERIFY(!home.ui.msgs.empty());
    QCOMPARE(Q(home.ui.msgs[0].text), Q(question));
    QCOMPARE(home.ui.msgs[0].buttons, Buttons::OkCancel);
    QCOMPARE(home.ui.msgs[0].icon, Icon::Critical);
    QCOMPARE(Q(home.ui.msgs[0].title), QStringLiteral("チェック済み情報の消去"));

    // The database is opened after the click, so it reads what Form1 left on disk.
    tally::db::Database results(home.dir / home.g.gData_DB, home.g.settings.db_password);
    auto row = results.Query("SELECT チェック結果, ファイル名 FROM Hyo_Kanri WHERE 表の番号 = 'QTRV002001'");
    QVERIFY(!row.Eof());
    if (ok) {
      QCOMPARE(home.ui.msgs.size(), std::size_t{1});
      // After OK, both the result and the file name are empty for the table's row, while the row
      // itself remains.
      QVERIFY(row.Field(0).IsEmpty());
      QVERIFY(row.Field(1).IsEmpty());
      QVERIFY(!results.HasTable("QTRV002001"));
    } else {
      QCOMPARE(home.ui.msgs.size(), std::size_t{2});
      QCOMPARE(Q(home.ui.msgs[1].text), QStringLiteral("キャンセルされました。"));
      QCOMPARE(Q(home.ui.msgs[1].title), QStringLiteral("チェック済み情報の消去"));
      QCOMPARE(Q(tally::run::CStr(row.Field(0))), QStringLiteral("Verified"));
      QCOMPARE(Q(tally::run::CStr(row.Field(1))), QStringLiteral("/data/b.xlsx"));
      QVERIFY(results.HasTable("QTRV002001"));
    }
  }

  // No MakeResults here, so the results database file is missing. After the default OK, the second
  // message names that file.
  void clearingWithoutAResultsDatabaseIsReported() {
    MenuHome home;
    home.BuildRules();
    Form1 menu(home.g);
    QTest::mouseClick(menu.Command9, Qt::LeftButton);  // OK by default
    QCOMPARE(home.ui.msgs.size(), std::size_t{2});
    QVERIFY2(home.ui.msgs[1].text.find("UWYI555134.mdb") != std::string::npos, home.ui.msgs[1].text.c_str());
  }

  // --- Form1: the home-page window ---

  void homePageWindowPutsTheVersionOnTheClipboard() {
    MenuHome home;
    home.BuildRules();
    Form1 menu(home.g);
    menu.Form_Load();
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::mouseClick(menu.Command10, Qt::LeftButton);
    // HomePage returns the open home-page window, or nullptr once it has gone.
    QVERIFY(menu.HomePage() != nullptr);
    QVERIFY(menu.HomePage()->isVisible());
    // The clipboard gets the version text, built from "1.52." and the rule database's suffix 03.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1.52.03"));
    QCOMPARE(menu.HomePage()->Text1->text(), Q(home.g.settings.homepage));

    // A second press brings the same window forward.
    tally::ui::FormR* first = menu.HomePage();
    QTest::mouseClick(menu.Command10, Qt::LeftButton);
    // The same window object is reused rather than a second one created.
    QCOMPARE(menu.HomePage(), first);

    // Cancel closes it even so; the clipboard keeps the version.
    QTest::mouseClick(first->Command2, Qt::LeftButton);
    // Polled, because the window's removal completes only after events are processed.
    QTRY_VERIFY(menu.HomePage() == nullptr);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1.52.03"));
  }
};

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
