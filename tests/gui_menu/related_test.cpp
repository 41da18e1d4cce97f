// The related-information window (the other table's recorded workbook,
// read-only, written by libxlsxwriter) and the home-page window (labels, the
// clipboard, which addresses it opens).
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "menu_fixture.h"
#include "run/xl_app.h"
#include "support/xlsx_fixture.h"
#include "ui/menu/form_r.h"
#include "ui/menu/form_s.h"
#include "ui/menu/workbook_view.h"
#include "workbook/workbook.h"

using tally::test::MenuHome;
using tally::ui::FormR;
using tally::ui::FormS;

namespace {

// Converts a UTF-8 std::string so it can be compared against Qt strings in QCOMPARE.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A home whose table 1 was last checked in summary.xlsx (written by
// libxlsxwriter); table 2 was never checked.
void TableOneChecked(MenuHome& home, const std::string& recorded_file) {
  // The order matters: the rules come first, then the results database, then the update marks
  // QTRV001001 as verified and records its workbook.
  home.BuildRules();
  home.MakeResults();
  // The ? binds recorded_file. An empty argument is stored as empty text, not NULL, so the
  // never-checked case clears the column separately.
  home.OnResults("UPDATE Hyo_Kanri SET チェック結果 = 'Verified', ファイル名 = ? WHERE 表の番号 = 'QTRV001001'",
                 {recorded_file});
}

// Each cell is chosen to exercise a number format. E3 holds 123 with "0000" and shows 0123. F12
// holds 1234.5 with "#,##0" and rounds to 1,235. G12 holds -5, which uses the negative section and
// shows ▲5. B2 holds 0.35 with "0.0" and shows 0.4.
void WriteSummaryWorkbook(const std::filesystem::path& file) {
  tally::test::XlsxFixture f;
  f.Sheet("全店")
      .Text("A3", "QTRV")
      .Text("A4", "001001")
      .Number("E3", 123, "0000")
      .Number("F12", 1234.5, "#,##0")
      .Number("G12", -5, "#,##0;▲#,##0");
  // The second sheet is made active, yet the view is still expected to list the sheets in workbook
  // order, with the first sheet at index 0.
  f.Sheet("国内").Number("B2", 0.35, "0.0").Active("B2");
  f.Write(file);
}

}  // namespace

// Receives the addresses the home-page window hands to the desktop.
class UrlSink : public QObject {
  Q_OBJECT
 public:
  // Every address passed to open, in call order. The test clears it before each case.
  QList<QUrl> opened;
 public slots:
  // The slot is found by the name "open" given to setUrlHandler, so renaming it breaks the
  // handler.
  void open(const QUrl& url) { opened.append(url); }
};

class RelatedTest : public QObject {
  Q_OBJECT

 private slots:
  // --- FormS ---

  void showsTheOtherTablesWorkbook() {
    MenuHome home;
    // The name has Japanese text and a space, so path handling with such characters is exercised.
    const auto book = home.dir / "第1表 summary.xlsx";
    WriteSummaryWorkbook(book);
    TableOneChecked(home, book.string());
    // Index 1 picks QTRV001001, the table TableOneChecked recorded. Its workbook and the name
    // 1.総括表 are expected.
    home.g.gQ_Tables = {"QTRV002001", "QTRV001001"};
    home.g.gQ_TableIdx = 1;

    // A QPointer, because the window is expected to delete itself after closing. The QPointer
    // clears then, which QTRY_VERIFY checks.
    QPointer<FormS> w = new FormS(home.g);
    QCOMPARE(w->windowTitle(), QStringLiteral("関連情報表示"));
    QCOMPARE(w->Label1->text(), QStringLiteral("関連情報を表示しています。"));
    QCOMPARE(w->Command2->text(), QStringLiteral("表示終了"));
    QCOMPARE(w->Text1->text(), QStringLiteral("1.総括表"));
    QVERIFY(home.ui.msgs.empty());

    tally::ui::WorkbookView& view = *w->WebBrowser1;
    // An empty message means the workbook loaded without a reported problem.
    QCOMPARE(view.Message(), QString());
    QCOMPARE(view.SheetCount(), 2);
    QCOMPARE(view.SheetName(0), QStringLiteral("全店"));
    QCOMPARE(view.SheetName(1), QStringLiteral("国内"));
    struct Shown {
      int sheet, row, col;
      QString text;
    };
    // Rows and columns are 1-based. (3, 1) is A3, (3, 5) is E3, (12, 6) is F12, (12, 7) is G12,
    // (1, 1) is the empty A1, and sheet 1's (2, 2) is B2.
    const Shown cells[] = {
        {0, 3, 1, "QTRV"}, {0, 3, 5, "0123"}, {0, 12, 6, "1,235"}, {0, 12, 7, "▲5"}, {0, 1, 1, ""}, {1, 2, 2, "0.4"},
    };
    for (const Shown& c : cells) {
      // On a mismatch, the failure text shows the cell's actual contents.
      QVERIFY2(view.CellText(c.sheet, c.row, c.col) == c.text,
               qPrintable(QStringLiteral("sheet %1 (%2, %3): '%4'")
                              .arg(c.sheet)
                              .arg(c.row)
                              .arg(c.col)
                              .arg(view.CellText(c.sheet, c.row, c.col))));
    }
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    // QTRY_VERIFY keeps processing events until the pointer clears or its timeout passes, which
    // allows for a deferred delete.
    QTRY_VERIFY(w.isNull());
  }

  void noRelatedInformation_data() {
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("name");
    const QString none = QStringLiteral("関連情報はありません。");
    // Each row lists the message box texts in order and the name expected in Text1. Every row has
    // at least one message, so back() below is valid.
    QTest::newRow("second slot empty, first table asked")
        << QStringList{"QTRV001001", ""} << 0 << QStringList{none} << "1.総括表";
    QTest::newRow("second slot empty, second asked") << QStringList{"QTRV001001", ""} << 1 << QStringList{none} << "";
    QTest::newRow("only one table") << QStringList{"QTRV001001"} << 0 << QStringList{none} << "1.総括表";
    // QTRV999001 has no row in Hyo_Kanri. The lookup failure is reported before the usual
    // no-information message, and Text1 stays empty.
    QTest::newRow("no table record") << QStringList{"QTRV002001", "QTRV999001"} << 1
                                     << QStringList{"該当するレコードがありません。(Cross_FName)", none} << "";
    // Index 7 is past both slots, so no table name is shown either.
    QTest::newRow("index beyond the tables") << QStringList{"QTRV002001", "QTRV001001"} << 7 << QStringList{none} << "";
  }
  void noRelatedInformation() {
    QFETCH(QStringList, tables);
    QFETCH(int, index);
    QFETCH(QStringList, messages);
    QFETCH(QString, name);
    MenuHome home;
    const auto book = home.dir / "summary.xlsx";
    WriteSummaryWorkbook(book);
    TableOneChecked(home, book.string());
    for (const QString& t : tables) home.g.gQ_Tables.push_back(t.toStdString());
    home.g.gQ_TableIdx = index;

    FormS w(home.g);
    // The count is checked first, so the indexed comparisons below stay within the recorded
    // messages.
    QCOMPARE(home.ui.msgs.size(), static_cast<std::size_t>(messages.size()));
    for (int k = 0; k < messages.size(); ++k) QCOMPARE(Q(home.ui.msgs[static_cast<std::size_t>(k)].text), messages[k]);
    QCOMPARE(home.ui.msgs.back().icon, tally::run::Icon::Exclamation);
    QCOMPARE(Q(home.ui.msgs.back().title), QStringLiteral("関連情報"));
    QCOMPARE(w.Text1->text(), name);
    // In every row the view is left with no sheets loaded.
    QCOMPARE(w.WebBrowser1->SheetCount(), 0);
  }

  void viewSaysWhenTheWorkbookCannotBeShown_data() {
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("says");
    // The first two rows record a file inside the home. The view's message is expected to name
    // that file.
    QTest::newRow("file gone") << "gone.xlsx"
                               << "見つかりません";
    QTest::newRow("not a workbook") << "notes.xlsx"
                                    << "表示できません";
    QTest::newRow("table never checked") << ""
                                         << "まだチェックされていない";
  }
  void viewSaysWhenTheWorkbookCannotBeShown() {
    QFETCH(QString, recorded);
    QFETCH(QString, says);
    MenuHome home;
    // notes.xlsx exists but is not a zip archive, so reading it as a workbook fails.
    tally::test::WriteFile(home.dir / "notes.xlsx", "plain text, not a zip");
    // An empty row value is passed through as an empty string rather than a path joined onto the
    // home folder.
    const std::string file = recorded.isEmpty() ? std::string() : (home.dir / recorded.toStdString()).string();
    TableOneChecked(home, file);
    // TableOneChecked stores empty text, so the column is set to NULL here to model a table with
    // no recorded file.
    if (recorded.isEmpty()) home.OnResults("UPDATE Hyo_Kanri SET ファイル名 = NULL WHERE 表の番号 = 'QTRV001001'");
    home.g.gQ_Tables = {"QTRV002001", "QTRV001001"};
    home.g.gQ_TableIdx = 1;

    FormS w(home.g);
    // These failures appear only in the view's own message, never in a message box, and the table
    // name is still shown.
    QVERIFY(home.ui.msgs.empty());
    QCOMPARE(w.Text1->text(), QStringLiteral("1.総括表"));
    QCOMPARE(w.WebBrowser1->SheetCount(), 0);
    const QString message = w.WebBrowser1->Message();
    QVERIFY2(message.contains(says), qPrintable(message));
    if (!recorded.isEmpty()) QVERIFY2(message.contains(recorded), qPrintable(message));
  }

  void closingSwitchesWorkbookEventsOffThenOn() {
    MenuHome home;
    TableOneChecked(home, "");
    home.g.gQ_Tables = {"QTRV002001", "QTRV001001"};
    home.g.gQ_TableIdx = 1;
    // An in-memory workbook with one sheet is adopted as the running spreadsheet application, so
    // that its event switch can be watched.
    auto book = workbook::Workbook::Create();
    book->AddSheet("全店");
    home.g.gXlApp = tally::run::XlApp::Adopt(std::move(book), home.dir / "open.xlsx", &home.ui);

    QPointer<FormS> w = new FormS(home.g);
    w->show();
    QVERIFY(home.g.gXlApp->enableevents);
    w->close();
    QVERIFY(!home.g.gXlApp->enableevents);  // while the window unloads
    QTRY_VERIFY(w.isNull());
    QVERIFY(home.g.gXlApp->enableevents);  // when it ends
  }

  // --- FormR ---

  void homePageWindow() {
    MenuHome home;
    home.g.settings.homepage = "https://reports.example.jp/kessan/";
    // The clipboard is set beforehand, so the test can see the constructor replace it with the
    // version passed in.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    QPointer<FormR> w = new FormR(home.g, "1.52.03");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1.52.03"));
    QCOMPARE(w->Label1->text(), QStringLiteral("URL:"));
    QCOMPARE(w->Text1->text(), QStringLiteral("https://reports.example.jp/kessan/"));
    QCOMPARE(w->Label2->text(), QStringLiteral("決算状況表ホームページにアクセスします。"));
    QCOMPARE(w->Label3->text(),
             QStringLiteral("（注意）決算データが決算状況表ホームページにアップロードされることはありませんが、"
                            "セキュリティー面で好ましくないと判断される場合は、「キャンセル」を押してください。"));
    QCOMPARE(w->Command1->text(), QStringLiteral("接続実行"));
    QCOMPARE(w->Command2->text(), QStringLiteral("キャンセル"));

    UrlSink sink;
    // A handler is registered for all five schemes, so any open attempt lands in the sink instead
    // of the desktop. An address the window refuses shows up as no entry.
    for (const char* scheme : {"http", "https", "file", "ftp", "mailto"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink, "open");
    }
    struct Case {
      QString typed;
      bool opened;
    };
    // Only the http and https addresses with a host are expected to open. The second case shows
    // that surrounding spaces are trimmed before the address is checked.
    const Case cases[] = {
        {"https://reports.example.jp/kessan/", true},
        {"  http://example.org/a?b=1  ", true},
        {"file:///bin/sh", false},
        {"ftp://example.org/", false},
        {"mailto:a@example.org", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) {
      sink.opened.clear();
      w->Text1->setText(c.typed);
      QTest::mouseClick(w->Command1, Qt::LeftButton);
      QVERIFY2(sink.opened.size() == (c.opened ? 1 : 0), qPrintable(c.typed));
      // The address is expected to arrive trimmed, as the QUrl of the trimmed text.
      if (c.opened) QCOMPARE(sink.opened[0], QUrl(c.typed.trimmed()));
      QVERIFY(!w.isNull());  // the window stays open after connecting
    }
    // The handlers point at sink, a local that dies when this function returns, so they are
    // removed before that happens.
    for (const char* scheme : {"http", "https", "file", "ftp", "mailto"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    QTRY_VERIFY(w.isNull());
  }
};

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(RelatedTest)
#include "related_test.moc"
