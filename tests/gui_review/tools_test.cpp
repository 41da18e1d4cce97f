// The tools beside the program: the check calculator's terms and total, the
// memo pad's file, and the choice of the ordinary calculator.
#include "ui/review/tools.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "gui_support.h"
#include "ui/tools/check_calculator.h"
#include "ui/tools/memo_pad.h"

using namespace tally;
using test::Robot;

namespace {

// Sets PATH for the life of the object.
class PathFor {
 public:
  // Keeps the previous PATH so the destructor can put it back. This lets one test narrow the
  // search for a platform calculator to a temporary folder without changing PATH for the tests
  // that run after it in the same process.
  explicit PathFor(const QByteArray& path) : old_(qgetenv("PATH")) { qputenv("PATH", path); }
  ~PathFor() { qputenv("PATH", old_); }

 private:
  QByteArray old_;
};

// The file only has to look executable on PATH: owner_all gives the owner read, write and run
// rights. Its contents never run here, because the test's launcher records the program instead of
// starting it.
void MakeExecutable(const std::filesystem::path& file) {
  test::WriteFile(file, "#!/bin/sh\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

}  // namespace

// QTest runs each private slot as a test. A slot ending in _data supplies the rows that QFETCH
// reads in the slot of the same name without the suffix.
class ToolsTest : public QObject {
  Q_OBJECT

 private slots:
  void TermsReadTheirSignFromTheLetter_data();
  void TermsReadTheirSignFromTheLetter();
  void AmountsShowWithGroupsAndFewDecimals_data();
  void AmountsShowWithGroupsAndFewDecimals();
  void AmountsShowTheSameInALocaleWithADecimalComma();
  void CalculatorTotalsItsArgumentsAndTypedTerms();
  void CalculatorOpensWithTheCursorInItsEntry();
  void MemoPadKeepsTheNoteInItsFile();
  void MemoPadThatCannotSaveStaysOpen();
  void OrdinaryCalculatorIsThePlatformsFirstElseOurs();
};

// The leading letter alone decides the sign, whatever sign is written after it. F adds the
// magnitude and D subtracts it, so "F-5" gives +5 and both "D-60" and "D60" give -60. Thousands
// separators and decimals are accepted. A lone letter, another letter, trailing text, an exponent,
// infinity and the empty string are all rejected.
void ToolsTest::TermsReadTheirSignFromTheLetter_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<double>("signed_amount");
  QTest::newRow("F adds") << "F1200" << true << 1200.0;
  QTest::newRow("D with the term's minus subtracts") << "D-60" << true << -60.0;
  QTest::newRow("D without a sign subtracts") << "D60" << true << -60.0;
  QTest::newRow("lower case, separators, decimals") << "f1,234.5" << true << 1234.5;
  QTest::newRow("F with a minus still adds") << "F-5" << true << 5.0;
  QTest::newRow("letter alone") << "F" << false << 0.0;
  QTest::newRow("another letter") << "X5" << false << 0.0;
  QTest::newRow("not a number") << "F12a" << false << 0.0;
  QTest::newRow("exponent") << "F1e5" << false << 0.0;
  QTest::newRow("infinity") << "Finf" << false << 0.0;
  QTest::newRow("empty") << "" << false << 0.0;
}

// The signed value is read back through Total of a one-term list, so each row checks the parse and
// the sign rule together. The amount is compared only when the term was accepted.
void ToolsTest::TermsReadTheirSignFromTheLetter() {
  QFETCH(QString, text);
  QFETCH(bool, valid);
  QFETCH(double, signed_amount);
  const auto term = tools::ParseTerm(text.toStdString());
  QCOMPARE(term.has_value(), valid);
  if (term) QCOMPARE(tools::Total({*term}), signed_amount);
}

// Thousands are grouped with commas, and only the decimals needed are kept, up to three in these
// rows. 0.1 + 0.2 shows as "0.3", so floating-point noise is rounded away. -0.0000001 rounds to
// zero and shows "0" with no minus sign.
void ToolsTest::AmountsShowWithGroupsAndFewDecimals_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("shown");
  QTest::newRow("decimals") << 1195.875 << "1,195.875";
  QTest::newRow("negative") << -720.5 << "-720.5";
  QTest::newRow("millions") << 1234567.0 << "1,234,567";
  QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
  QTest::newRow("negative zero after rounding") << -0.0000001 << "0";
  QTest::newRow("below a thousand") << -999.0 << "-999";
}

void ToolsTest::AmountsShowWithGroupsAndFewDecimals() {
  QFETCH(double, value);
  QFETCH(QString, shown);
  QCOMPARE(QString::fromStdString(tools::FormatAmount(value)), shown);
}

// The desktop hands the C library the user's locale; one with a decimal
// comma changes nothing on the tape.
void ToolsTest::AmountsShowTheSameInALocaleWithADecimalComma() {
  // localedef compiles a de_DE locale into the temporary folder. LOCPATH then points the C library
  // there, so setlocale can find the locale without a system-wide install. Where the tool or the
  // locale source is absent, the test is skipped, or fails when peers are required.
  test::TempDir dir;
  if (test::RunCommand("localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1") != 0) {
    if (test::PeersRequired()) QFAIL("localedef and the de_DE locale source (package locales) are missing");
    QSKIP("localedef and the de_DE locale source (package locales) are missing");
  }
  qputenv("LOCPATH", QByteArray::fromStdString(dir.path().string()));
  // Runs even when a QVERIFY or QCOMPARE returns early. It puts LC_NUMERIC back to "C" and drops
  // LOCPATH, so later tests in the process see the usual locale.
  struct Restore {
    ~Restore() {
      std::setlocale(LC_NUMERIC, "C");
      qunsetenv("LOCPATH");
    }
  } restore;
  QVERIFY(std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr);
  // Confirms that the locale really uses a decimal comma before the amounts are compared.
  // Otherwise a locale that silently failed to load would let the test pass for the wrong reason.
  QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
  QCOMPARE(QString::fromStdString(tools::FormatAmount(1195.875)), QStringLiteral("1,195.875"));
  QCOMPARE(QString::fromStdString(tools::FormatAmount(-720.5)), QStringLiteral("-720.5"));
  QCOMPARE(QString::fromStdString(tools::FormatAmount(1234567.0)), QStringLiteral("1,234,567"));
  // A very large amount falls back to exponent form, and it still uses a point rather than the
  // locale's comma.
  QCOMPARE(QString::fromStdString(tools::FormatAmount(1.5e15)), QStringLiteral("1.5e+15"));
}

void ToolsTest::CalculatorOpensWithTheCursorInItsEntry() {
  tools::CalcWindow calc({"F100"});
  calc.show();
  calc.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&calc));
  auto* entry = calc.findChild<QLineEdit*>(QStringLiteral("Entry"));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry));
  // Numbers typed at once reach the entry, and after a button the cursor
  // is back in it.
  QTest::keyClicks(QApplication::focusWidget(), "60");
  // A bare number confirmed with Return is added: 100 + 60 = 160. Then "10" with Subtract gives
  // 150, and "5" with Return gives 155. After each button the focus is back in the entry.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(test::LabelText(&calc, "Total"), QStringLiteral("合計  160"));
  QTest::keyClicks(QApplication::focusWidget(), "10");
  test::Click(&calc, "Subtract");
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry));
  QTest::keyClicks(QApplication::focusWidget(), "5");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(test::LabelText(&calc, "Total"), QStringLiteral("合計  155"));
}

// 100 - 60 - 38 = 2. The unreadable argument "oops" is left off the tape and named in the note
// instead.
void ToolsTest::CalculatorTotalsItsArgumentsAndTypedTerms() {
  // The terms the detail view passes for a column rule D over 100, 60, 38.
  tools::CalcWindow calc({"F100", "D-60", "D-38", "oops"});
  auto* tape = calc.findChild<QListWidget*>(QStringLiteral("Tape"));
  QStringList items;
  for (int i = 0; i < tape->count(); ++i) items << tape->item(i)->text();
  QCOMPARE(items, (QStringList{"＋ 100", "－ 60", "－ 38"}));
  QCOMPARE(test::LabelText(&calc, "Total"), QStringLiteral("合計  2"));
  QVERIFY(test::LabelText(&calc, "Note").contains(QLatin1String("oops")));

  auto* entry = calc.findChild<QLineEdit*>(QStringLiteral("Entry"));
  // Typed terms continue the total. "1,000" with Add gives 1002. "D2.5" with Return subtracts
  // because of its letter, giving 999.5. "7" with Subtract gives 992.5. The rejected "abc" is not
  // counted, so the three arguments plus three typed terms make six.
  entry->setText(QStringLiteral("1,000"));
  test::Click(&calc, "Add");
  entry->setText(QStringLiteral("D2.5"));
  QTest::keyClick(entry, Qt::Key_Return);
  entry->setText(QStringLiteral("7"));
  test::Click(&calc, "Subtract");
  QCOMPARE(test::LabelText(&calc, "Total"), QStringLiteral("合計  992.5"));
  entry->setText(QStringLiteral("abc"));
  test::Click(&calc, "Add");
  QCOMPARE(calc.Terms().size(), std::size_t{6});
  QVERIFY(test::LabelText(&calc, "Note").contains(QLatin1String("abc")));
  test::Click(&calc, "Clear");
  QCOMPARE(test::LabelText(&calc, "Total"), QStringLiteral("合計  0"));
}

// The note's folder "sub" does not exist beforehand. Closing the pad creates it and writes the
// text, and a new pad on the same file reads the same text back.
void ToolsTest::MemoPadKeepsTheNoteInItsFile() {
  test::TempDir dir;
  const QString file = QString::fromStdString((dir / "sub" / "memo.txt").string());
  {
    tools::MemoPad pad(file);
    QCOMPARE(pad.Editor()->toPlainText(), QString());
    pad.show();
    pad.Editor()->insertPlainText(QStringLiteral("D18 は 6,080\n確認済み"));
    QVERIFY(pad.close());  // closing writes the typed note
  }
  QCOMPARE(test::ReadFile(dir / "sub" / "memo.txt"), std::string("D18 は 6,080\n確認済み"));
  tools::MemoPad again(file);
  QCOMPARE(again.Editor()->toPlainText(), QStringLiteral("D18 は 6,080\n確認済み"));
}

// The note's parent path is a regular file, so the folder cannot be made. close() then returns
// false, the pad stays visible, an error box is shown, and the existing file keeps its single "x".
void ToolsTest::MemoPadThatCannotSaveStaysOpen() {
  test::TempDir dir;
  test::WriteFile(dir / "a-file", "x");
  // The note's folder would have to be made inside a file.
  tools::MemoPad pad(QString::fromStdString((dir / "a-file" / "memo.txt").string()));
  pad.show();
  pad.Editor()->insertPlainText(QStringLiteral("メモ"));
  QString told;
  Robot robot;
  // close() blocks inside the modal error box. The Robot waits until a modal widget appears, then
  // records its text and closes it so that close() can return.
  robot.Then(
      "the failure message", [] { return QApplication::activeModalWidget() != nullptr; },
      [&] {
        QWidget* box = QApplication::activeModalWidget();
        told = test::MessageText(box);
        box->close();
      });
  QVERIFY(!pad.close());
  QVERIFY2(robot.Done(), qPrintable(robot.Failure()));
  QVERIFY(pad.isVisible());
  QVERIFY(told.startsWith(QStringLiteral("メモを保存できませんでした。")));
  QCOMPARE(test::ReadFile(dir / "a-file"), std::string("x"));
}

// The launcher stub records every program it is asked to start. It reports success for the
// program's own tools under /opt/tallyscope, and for platform programs only while platform_starts
// is true.
void ToolsTest::OrdinaryCalculatorIsThePlatformsFirstElseOurs() {
  test::TempDir bin;
  QStringList started;
  bool platform_starts = true;
  ui::Tools tools(QStringLiteral("/opt/tallyscope/bin"), [&](const QString& program, const QStringList&) {
    started << program;
    return platform_starts || program.startsWith(QLatin1String("/opt/tallyscope"));
  });
  const QByteArray path = QByteArray::fromStdString(bin.path().string());
  const QString ours = QStringLiteral("/opt/tallyscope/bin/tallyscope-calc");
  {
    PathFor only_bin(path);
    // With only the empty folder on PATH there is no platform calculator, so the name is empty and
    // the program's own calculator from the application folder is started.
    QCOMPARE(ui::PlatformCalculator(), QString());
    tools.Calculator();
    QCOMPARE(started, (QStringList{ours}));

    MakeExecutable(bin / "xcalc");
    MakeExecutable(bin / "kcalc");
    started.clear();
    tools.Calculator();  // kcalc comes before xcalc
    QCOMPARE(started, (QStringList{QString::fromStdString((bin / "kcalc").string())}));

    // When the platform calculator fails to start, the program's own calculator is tried next, so
    // both launches are recorded in that order.
    platform_starts = false;  // a platform calculator that fails to start: ours
    started.clear();
    tools.Calculator();
    QCOMPARE(started, (QStringList{QString::fromStdString((bin / "kcalc").string()), ours}));
  }
  // PATH is restored here. Memo and CheckCalculator each start the program's own tool from the
  // application folder: tallyscope-memo, then tallyscope-calc.
  started.clear();
  tools.Memo();
  tools.CheckCalculator({"F10", "D-4"});
  QCOMPARE(started, (QStringList{QStringLiteral("/opt/tallyscope/bin/tallyscope-memo"), ours}));
}

QTEST_MAIN(ToolsTest)
#include "tools_test.moc"
