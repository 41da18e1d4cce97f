// The spreadsheet facade: the operations the checks and the driver call,
// the save question on Quit, and in-memory workbooks handed over with Adopt.
#include "run/xl_app.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "run/interaction.h"
#include "support/support.h"
#include "support/xlsx_fixture.h"
#include "workbook/workbook.h"
#include "workbook_parts.h"

namespace {

using tally::run::Variant;
using tally::run::XlApp;
using tally::run::XlError;
using tally::test::TempDir;

// Answers the save question from a script and records what it was shown.
class ScriptedUi : public tally::run::Interaction {
 public:
  // AskSave returns save_answer and counts each question in save_questions.
  bool save_answer = true;
  int save_questions = 0;
  std::vector<std::string> messages;
  // WorkbookShown adds to shown for a non-null app and to released for null. WorkbookChanged
  // counts calls in changes.
  int shown = 0, released = 0, changes = 0;

  tally::run::MsgResult MsgBox(std::string_view text, tally::run::Buttons, tally::run::Icon,
                               std::string_view) override {
    messages.emplace_back(text);
    // Every message is recorded, and the answer is always Ok.
    return tally::run::MsgResult::Ok;
  }
  tally::run::RunMode AskRunMode(std::string_view) override { return tally::run::RunMode::ThisWorkbook; }
  tally::run::NextWorkbook AskNextWorkbook(std::string_view) override { return tally::run::NextWorkbook::End; }
  void ShowNotice(std::string_view) override {}
  void CloseNotice() override {}
  void ErrorList(tally::run::RunState&) override {}
  void InterTable(tally::run::RunState&) override {}
  void CheckedStatus(tally::run::RunState&) override {}
  void Tips(tally::run::RunState&, tally::run::TipsMode) override {}
  bool AskSave(std::string_view) override {
    ++save_questions;
    return save_answer;
  }
  std::vector<std::string> save_as;  // the names given when another is offered, in turn
  int save_as_offers = 0;
  std::optional<std::string> AskSaveAs(std::string_view) override {
    // Gives the scripted names in order and then nullopt, which counts as no other name given.
    if (static_cast<std::size_t>(save_as_offers) >= save_as.size()) return std::nullopt;
    return save_as[static_cast<std::size_t>(save_as_offers++)];
  }
  void Beep() override {}
  void WorkbookShown(XlApp* app) override { (app != nullptr ? shown : released) += 1; }
  void WorkbookChanged() override { ++changes; }
};

std::filesystem::path WriteReport(const TempDir& dir) {
  tally::test::XlsxFixture f;
  // F12 is text under "@", F13 is a number under "@", F14 is a General number, and A15 is unlocked
  // on the protected first sheet. The second sheet holds 1, 2 and 3 in B1:B3.
  f.Sheet("全店")
      .Text("A3", "QTRV")
      .Number("E3", 123, "0000")
      .Text("A5", "2001H002")
      .Text("F12", "abc", "@")
      .Number("F13", 5, "@")
      .Number("F14", 1.5)
      .Unlocked("A15")
      .Protect("Tarmin");
  f.Sheet("国内").Number("B1", 1).Number("B2", 2).Number("B3", 3);
  const auto file = dir / "report.xlsx";
  f.Write(file);
  return file;
}

TEST(XlApp, ReadsValuesAndDisplayedTexts) {
  TempDir dir;
  ScriptedUi ui;
  auto app = XlApp::Open(WriteReport(dir), &ui);
  // Open reports the workbook once through WorkbookShown.
  EXPECT_EQ(ui.shown, 1);
  EXPECT_EQ(app->SheetsCount(), 2);
  // Here sheets count from 1: 2 is the second sheet, and both 3 and 0 are out of range.
  EXPECT_EQ(app->SheetName(2), "国内");
  EXPECT_THROW(app->SheetName(3), XlError);
  EXPECT_EQ(app->Value(1, "a3"), Variant("QTRV"));
  // An absolute address reads the same cell as "E3".
  EXPECT_EQ(app->Value(1, "$E$3"), Variant(123.0));
  EXPECT_EQ(app->Text(1, "E3"), "0123");
  EXPECT_TRUE(app->Value(1, "Z9").IsEmpty());
  // An empty cell compares loosely equal to both "" and zero.
  EXPECT_TRUE(tally::run::LooseEquals(app->Value(1, "Z9"), ""));
  EXPECT_TRUE(tally::run::LooseEqualsZero(app->Value(1, "Z9")));
  EXPECT_EQ(app->NumberFormatLocal(1, "F12"), "@");
  // A General cell reports the local name of General.
  EXPECT_EQ(app->NumberFormatLocal(1, "F14"), "G/標準");
  // A column with no row is not an address.
  EXPECT_THROW(app->Value(1, "E"), XlError);
  EXPECT_THROW(app->Value(0, "A1"), XlError);
  EXPECT_FALSE(app->Changed());
}

// A block read gives for every cell what Value and NumberFormatLocal give
// one by one: texts, numbers, text-formatted numbers, blanks that carry a
// format, missing cells, rows and columns in the order asked (a cell after
// one that was written since opening, too).
TEST(XlApp, BlockReadEqualsTheCellByCellRead) {
  TempDir dir;
  ScriptedUi ui;
  tally::test::XlsxFixture f;
  f.Sheet("全店")
      .Text("B10", "資金")
      .Number("D10", 30)
      .Number("E10", 5, "@")
      .Text("F10", "x", "@")
      .Blank("D11", "@")
      .Number("F11", 1.25)
      .Formula("D12", "D10*2", 60)
      .Number("G12", -4);
  f.Write(dir / "block.xlsx");
  auto app = XlApp::Open(dir / "block.xlsx", &ui);
  // E11 is written after opening, so the block must see writes made since then.
  app->SetValue(1, "E11", Variant(7.0));
  // The rows come out of order, and row 13 has no cells. The column list has a "$" prefix and a
  // lower-case repeat of D.
  const std::vector<long> rows = {12, 10, 11, 13};
  const std::vector<std::string> columns = {"B", "D", "E", "F", "$G", "d"};
  const auto block = app->ReadBlock(1, rows, columns);
  // The block is row-major: rows outer, columns inner, so 4 × 6 = 24 entries in the order asked.
  ASSERT_EQ(block.size(), rows.size() * columns.size());
  std::size_t i = 0;
  for (const long r : rows) {
    for (const auto& c : columns) {
      const std::string address = c + std::to_string(r);
      EXPECT_EQ(block[i].value, app->Value(1, address)) << address;
      EXPECT_EQ(block[i].text_format, app->NumberFormatLocal(1, address) == "@") << address;
      ++i;
    }
  }
  // "1" is not a column, row 0 does not exist, and there is no sheet 3.
  EXPECT_THROW(app->ReadBlock(1, {10}, {"1"}), XlError);
  EXPECT_THROW(app->ReadBlock(1, {0}, {"B"}), XlError);
  EXPECT_THROW(app->ReadBlock(3, {10}, {"B"}), XlError);
}

TEST(XlApp, WritesNumbersTextsAndEmptiesAsTypingWould) {
  TempDir dir;
  // A null interaction is accepted.
  auto app = XlApp::Open(WriteReport(dir), nullptr);
  struct Row {
    const char* address;
    Variant written;
    Variant read;
  };
  // Texts are converted as typing would: "12.5" and the full-width "１,２３４" become numbers, "-",
  // "12a" and " " stay text, and "" clears the cell like an empty Variant.
  const Row rows[] = {
      {"C1", Variant(12.5), Variant(12.5)},
      {"C2", Variant("12.5"), Variant(12.5)},
      {"C3", Variant("１,２３４"), Variant(1234.0)},
      {"C4", Variant("-"), Variant("-")},
      {"C5", Variant("12a"), Variant("12a")},
      {"B1", Variant(""), Variant()},
      {"B2", Variant(), Variant()},
      {"C6", Variant(" "), Variant(" ")},
  };
  for (const Row& r : rows) {
    app->SetValue(2, r.address, r.written);
    EXPECT_EQ(app->Value(2, r.address), r.read) << r.address;
  }
  EXPECT_TRUE(app->Changed());
  app->ClearContents(2, "B3");
  EXPECT_TRUE(app->Value(2, "B3").IsEmpty());
}

TEST(XlApp, TextFormattedCellBecomesGeneralAndTakesTheNumber) {
  // What the matrix builder does with a number kept as text.
  TempDir dir;
  auto app = XlApp::Open(WriteReport(dir), nullptr);
  app->Unprotect(1, "Tarmin");
  // Under "@", a written "77" stays a text.
  app->SetValue(1, "F12", Variant("77"));  // a text cell keeps a text
  EXPECT_EQ(app->Value(1, "F12"), Variant("77"));
  ASSERT_EQ(app->NumberFormatLocal(1, "F12"), "@");
  // The local General name with a trailing space is stored and reads back trimmed.
  app->SetNumberFormatLocal(1, "F12", "G/標準 ");
  EXPECT_EQ(app->NumberFormatLocal(1, "F12"), "G/標準");
  // Writing the same value again after the format change converts it to the number 77.
  app->SetValue(1, "F12", app->Value(1, "F12"));
  EXPECT_EQ(app->Value(1, "F12"), Variant(77.0));
  EXPECT_EQ(app->Text(1, "F12"), "77");
}

TEST(XlApp, SelectionAndOffsets) {
  TempDir dir;
  ScriptedUi ui;
  auto app = XlApp::Open(WriteReport(dir), &ui);
  app->Select(2, "b1");
  EXPECT_EQ(app->ActiveSheet(), 2);
  EXPECT_EQ(app->ActiveCell(), "B1");
  // Offsets count from the active cell B1 and come back as absolute addresses: 3 rows down gives
  // $B$4.
  EXPECT_EQ(app->OffsetAddress(3, 0), "$B$4");
  EXPECT_EQ(app->OffsetAddress(0, 5), "$G$1");
  EXPECT_EQ(app->OffsetValue(2, 0), Variant(3.0));
  EXPECT_EQ(app->OffsetText(1, 0), "2");
  // One row and one column from B1 is C2, and the text "9" is stored as the number 9.
  app->SetOffsetValue(1, 1, Variant("9"));
  EXPECT_EQ(app->Value(2, "C2"), Variant(9.0));
  // From B1, one row up gives row 0 and two columns left fall before column A, so both throw.
  EXPECT_THROW(app->OffsetAddress(-1, 0), XlError);
  EXPECT_THROW(app->OffsetAddress(0, -2), XlError);
  app->Activate(1);
  EXPECT_EQ(app->ActiveSheet(), 1);
  // The selections and writes above must call WorkbookChanged at least three times.
  EXPECT_GE(ui.changes, 3);
}

TEST(XlApp, ProtectionWithThePassword) {
  TempDir dir;
  auto app = XlApp::Open(WriteReport(dir), nullptr);
  EXPECT_TRUE(app->IsProtected(1));
  EXPECT_THROW(app->SetValue(1, "A3", Variant("x")), XlError);
  EXPECT_EQ(app->Value(1, "A3"), Variant("QTRV"));
  // A15 is unlocked, so it takes a value while the sheet is protected.
  app->SetValue(1, "A15", Variant("Verified001"));  // unlocked
  EXPECT_THROW(app->Unprotect(1, "wrong"), XlError);
  EXPECT_TRUE(app->IsProtected(1));
  app->Unprotect(1, "Tarmin");
  app->SetValue(1, "A3", Variant("QTRV"));
  app->Protect(1, "Tarmin");
  EXPECT_TRUE(app->IsProtected(1));
}

TEST(XlApp, QuitAsksOnlyForAChangedWorkbookWithAlertsOn) {
  TempDir dir;
  const auto file = WriteReport(dir);
  const std::string original = tally::test::ReadFile(file);
  struct Row {
    const char* name;
    bool change, alerts, answer;
    int questions;
    bool saved;
    tally::run::SaveResult last;
  };
  using tally::run::SaveResult;
  // The rows: an unchanged workbook asks nothing, a changed one asks once and saves or declines by
  // the answer, and with alerts off nothing is asked and nothing is saved.
  const Row rows[] = {
      {"unchanged", false, true, true, 0, false, SaveResult::NotAsked},
      {"changed, yes", true, true, true, 1, true, SaveResult::Saved},
      {"changed, no", true, true, false, 1, false, SaveResult::Declined},
      {"changed, alerts off", true, false, true, 0, false, SaveResult::NotAsked},
  };
  for (const Row& r : rows) {
    // The file is restored before each row so that the rows do not see each other's saves.
    tally::test::WriteFile(file, original);
    ScriptedUi ui;
    ui.save_answer = r.answer;
    auto app = XlApp::Open(file, &ui);
    if (r.change) app->SetValue(2, "B1", Variant(42.0));
    app->displayalerts = r.alerts;
    EXPECT_EQ(app->Quit(), r.saved) << r.name;
    EXPECT_EQ(ui.save_questions, r.questions) << r.name;
    EXPECT_EQ(app->LastSave(), r.last) << r.name;
    // Each Quit releases the workbook through WorkbookShown(nullptr) exactly once.
    EXPECT_EQ(ui.released, 1) << r.name;
    EXPECT_TRUE(app->IsClosed()) << r.name;
    EXPECT_THROW(app->Value(1, "A3"), XlError) << r.name;
    const auto reread = XlApp::Open(file, nullptr);
    // B1 reads 42 only when the row saved, and the original 1 otherwise.
    EXPECT_EQ(reread->Value(2, "B1"), Variant(r.saved ? 42.0 : 1.0)) << r.name;
    EXPECT_FALSE(app->Quit()) << r.name;  // a second Quit does nothing
  }
}

TEST(XlApp, FileReplacedOnDiskIsNeverWrittenOver) {
  TempDir dir;
  const auto file = WriteReport(dir);
  ScriptedUi ui;
  auto app = XlApp::Open(file, &ui);
  app->SetValue(2, "B1", Variant(42.0));
  // The file is replaced by a folder at the same path, so the file on disk is no longer the one
  // read.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // the path is taken by a folder
  EXPECT_FALSE(app->Quit());
  // The file is not the one read: it is never written over, and no other
  // name is chosen here, so the corrections are said to be unsaved.
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_NE(ui.messages[0].find("ほかのプログラムで変更されています"), std::string::npos) << ui.messages[0];
  EXPECT_NE(ui.messages[0].find("report.xlsx"), std::string::npos);
  EXPECT_NE(ui.messages[1].find("保存されていません"), std::string::npos) << ui.messages[1];
  // Unlike the Declined result, NotSaved reports that the changes could not be kept.
  EXPECT_EQ(app->LastSave(), tally::run::SaveResult::NotSaved);
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST(XlApp, OpenFailuresNameTheFile) {
  TempDir dir;
  try {
    // FAIL returns from the test if Open succeeds. The catch checks that the message names the
    // file.
    XlApp::Open(dir / "missing.xlsx", nullptr);
    FAIL();
  } catch (const XlError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.xlsx"), std::string::npos);
  }
  // A file that is not a zip package must also fail as XlError.
  tally::test::WriteFile(dir / "text.xlsx", "not a workbook");
  EXPECT_THROW(XlApp::Open(dir / "text.xlsx", nullptr), XlError);
}

TEST(XlApp, AdoptsAWorkbookMadeInMemory) {
  auto wb = workbook::Workbook::Create();
  workbook::Sheet& s = wb->AddSheet("全店");
  s.SetText(workbook::CellAt("A3"), "QTRV");
  s.SetNumber(workbook::CellAt("E3"), 123);
  s.SetFormatCode(workbook::CellAt("E3"), "0000");
  TempDir dir;
  ScriptedUi ui;
  // Adopt takes the workbook by move and the path it will be saved to. It counts as unchanged even
  // though it was never saved.
  auto app = XlApp::Adopt(std::move(wb), dir / "memory.xlsx", &ui);
  EXPECT_FALSE(app->Changed());
  EXPECT_EQ(app->Text(1, "E3"), "0123");
  app->SetValue(1, "A15", Variant("Verified001"));
  // The default save_answer is yes, so Quit writes the adopted workbook to its path.
  EXPECT_TRUE(app->Quit());
  EXPECT_EQ(XlApp::Open(dir / "memory.xlsx", nullptr)->Value(1, "A15"), Variant("Verified001"));
}

// What the user read, all messages in one text.
std::string Told(const ScriptedUi& ui) {
  std::string all;
  for (const auto& m : ui.messages) all += m + "\n";
  return all;
}

TEST(XlApp, ReadOnlyWorkbookIsSaidAtOpeningAndSavedOnlyUnderAnotherName) {
  for (const bool other_name : {false, true}) {
    SCOPED_TRACE(other_name ? "another name given" : "no other name");
    TempDir dir;
    const auto file = WriteReport(dir);
    // Mode 0444 leaves the file read-only. chmod is checked because the whole test depends on it.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);  // read-only, even for root
    const std::string bytes = tally::test::ReadFile(file);
    ScriptedUi ui;
    if (other_name) ui.save_as = {(dir / "corrected.xlsx").string()};
    auto app = XlApp::Open(file, &ui);
    // The one message comes at Open, before any write.
    ASSERT_EQ(ui.messages.size(), 1u);  // said at opening, before any correction
    EXPECT_NE(ui.messages[0].find("書き込みできない"), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("\r"), std::string::npos);  // the reason on a line of its own
    EXPECT_NE(ui.messages[0].find("read-only"), std::string::npos) << ui.messages[0];
    EXPECT_TRUE(app->WhyNotSavable().has_value());
    app->SetValue(2, "B1", Variant(42.0));
    // Save refuses the read-only file. Quit then succeeds only if AskSaveAs gives another name.
    EXPECT_THROW(app->Save(), XlError);
    EXPECT_EQ(app->Quit(), other_name);
    EXPECT_EQ(ui.save_questions, 0);  // the question whose yes could not be kept is not asked
    EXPECT_EQ(app->LastSave(), other_name ? tally::run::SaveResult::Saved : tally::run::SaveResult::NotSaved);
    // The original file keeps both its bytes and its read-only permissions.
    EXPECT_EQ(tally::test::ReadFile(file), bytes);
    EXPECT_EQ(
        std::filesystem::status(file).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    if (other_name) {
      EXPECT_EQ(workbook::Workbook::Open(dir / "corrected.xlsx")->At(1).Value(workbook::CellAt("B1")).number, 42);
    } else {
      EXPECT_NE(Told(ui).find("保存されていません"), std::string::npos) << Told(ui);
    }
  }
}

TEST(XlApp, AnotherRunIsRefusedWhileTheWorkbookIsHeld) {
  TempDir dir;
  const auto file = WriteReport(dir);
  ScriptedUi ui;
  auto first = XlApp::Open(file, &ui);
  first->SetValue(2, "B1", Variant(42.0));
  try {
    // While the first XlApp holds the file, a second Open is refused with a message.
    XlApp::Open(file, nullptr);
    ADD_FAILURE() << "opened twice";
  } catch (const XlError& e) {
    EXPECT_NE(std::string(e.what()).find("ほかのTallyscopeが使っています"), std::string::npos) << e.what();
  }
  // The lock follows the file a save puts in place, and ends with the run.
  first->Save();
  // The lock is still held on the file put in place by Save.
  EXPECT_THROW(XlApp::Open(file, nullptr), XlError);
  first->Quit();
  // After Quit the file opens again and shows the saved 42.
  EXPECT_EQ(XlApp::Open(file, nullptr)->Value(2, "B1"), Variant(42.0));
}

TEST(XlApp, AFileChangedOnDiskIsNeverWrittenOver) {
  TempDir dir;
  const auto file = WriteReport(dir);
  ScriptedUi ui;
  ui.save_as = {(dir / "mine.xlsx").string()};
  auto app = XlApp::Open(file, &ui);
  app->SetValue(2, "B1", Variant(42.0));
  // Another program saves its own version meanwhile (a new file in place).
  tally::test::XlsxFixture theirs;
  theirs.Sheet("全店").Number("B1", 7);
  theirs.Write(dir / "theirs.xlsx");
  // The rename puts a new file in place of the one that was read.
  std::filesystem::rename(dir / "theirs.xlsx", file);
  const std::string their_bytes = tally::test::ReadFile(file);

  ASSERT_TRUE(app->WhyNotSavable().has_value());
  EXPECT_THROW(app->Save(), XlError);
  // Quit succeeds by saving under mine.xlsx, the name scripted above, without asking the save
  // question.
  EXPECT_TRUE(app->Quit());
  EXPECT_EQ(ui.save_questions, 0);
  EXPECT_NE(Told(ui).find("ほかのプログラムで変更されています"), std::string::npos) << Told(ui);
  EXPECT_EQ(tally::test::ReadFile(file), their_bytes);
  EXPECT_EQ(workbook::Workbook::Open(dir / "mine.xlsx")->At(1).Value(workbook::CellAt("B1")).number, 42);
}

TEST(XlApp, CorrectionsAWorkbookCannotHoldAreToldAndLeaveTheCell) {
  TempDir dir;
  const auto file = WriteReport(dir);
  ScriptedUi ui;
  auto app = XlApp::Open(file, &ui);
  // 1e307 × 100 = 1e309 is beyond the double range and becomes ±infinity.
  const double huge = 1e307;
  for (const Variant& v : {Variant(huge * 100), Variant(-huge * 100)}) {
    ui.messages.clear();
    // Each write throws, shows one message that names B1, and leaves B1 at 1.
    EXPECT_THROW(app->SetValue(2, "B1", v), XlError);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("セル B1 に書き込む数値が大きすぎる"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(app->Value(2, "B1"), Variant(1.0));
  }
  // Refused writes leave the workbook marked unchanged.
  EXPECT_FALSE(app->Changed());
}

TEST(XlApp, FormulasWithoutAStoredResultAreSaidAtOpening) {
  TempDir dir;
  test_parts::Parts p;
  // B1 and B2 have formulas with no stored value. C1 holds its result, 4, and is not counted.
  p.sheets = {
      test_parts::Sheet("<row r=\"1\"><c r=\"B1\"><f>1+1</f></c><c r=\"C1\"><f>2+2</f><v>4</v></c></row>"
                        "<row r=\"2\"><c r=\"B2\"><f>B1*2</f></c></row>")};
  tally::test::WriteFile(dir / "formulas.xlsx", p.Build());
  ScriptedUi ui;
  auto app = XlApp::Open(dir / "formulas.xlsx", &ui);
  ASSERT_EQ(ui.messages.size(), 1u);
  // One message counts the two cells and names the first of them by sheet and address.
  EXPECT_NE(ui.messages[0].find("計算結果が保存されていない数式のセルが 2 個"), std::string::npos) << ui.messages[0];
  EXPECT_NE(ui.messages[0].find("Sheet1!B1"), std::string::npos) << ui.messages[0];
  // A formula with no stored value reads as empty.
  EXPECT_TRUE(app->Value(1, "B1").IsEmpty());

  ScriptedUi quiet;  // a workbook whose formulas hold their results says nothing
  XlApp::Open(WriteReport(dir), &quiet);
  EXPECT_TRUE(quiet.messages.empty());
}

}  // namespace
