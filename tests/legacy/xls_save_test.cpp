// Saving an .xls workbook's corrections: always as .xlsx beside it, under a
// free name, never over the .xls or a file the facade did not write.
#include <gtest/gtest.h>

#include "legacy/xls_writer.h"
#include "run/xl_app.h"
#include "support/recording_ui.h"
#include "support/support.h"
#include "workbook/workbook.h"

namespace {

namespace x = tally::test::xls;
using tally::run::XlApp;
using tally::run::XlError;
using tally::test::ReadFile;
using tally::test::RecordingUi;
using tally::test::TempDir;
using tally::test::WriteFile;

// A one-sheet .xls with the number 1 in A1.
std::string SmallXls() {
  x::Book b;
  for (int i = 0; i < 17; ++i) b.globals.push_back(x::Xf(0));
  std::string d = x::CellHead(0, 0, 16);
  x::LeF64(d, 1);
  b.sheets.push_back({"全店", {x::Rec(0x0203, d)}, 0});
  return b.File();
}

double SavedA1(const std::filesystem::path& file) {
  return workbook::Workbook::Open(file)->At(0).Value(workbook::CellAt("A1")).number;
}

TEST(XlsSave, FirstFreeNameBesideAndNothingElseTouched) {
  TempDir dir;
  WriteFile(dir / "book.xls", SmallXls());
  WriteFile(dir / "book.xlsx", "someone else's file");
  const std::string original = ReadFile(dir / "book.xls");
  RecordingUi ui;
  ui.save_answers = {true};
  auto app = XlApp::Open(dir / "book.xls", &ui);
  EXPECT_EQ(app->Path(), dir / "book.xls");
  EXPECT_EQ(app->SaveTarget(), dir / "book (2).xlsx");
  app->SetValue(1, "A1", 5.0);
  ASSERT_TRUE(app->Quit());
  EXPECT_EQ(ui.calls.front(), "AskSave:" + (dir / "book.xls").string());
  EXPECT_EQ(SavedA1(dir / "book (2).xlsx"), 5);
  EXPECT_EQ(ReadFile(dir / "book.xlsx"), "someone else's file");
  EXPECT_EQ(ReadFile(dir / "book.xls"), original);
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_NE(ui.msgs[0].text.find("「book (2).xlsx」として保存しました。"), std::string::npos) << ui.msgs[0].text;
}

TEST(XlsSave, ANameTakenAfterOpeningIsNotOverwritten) {
  TempDir dir;
  WriteFile(dir / "book.xls", SmallXls());
  RecordingUi ui;
  auto app = XlApp::Open(dir / "book.xls", &ui);
  ASSERT_EQ(app->SaveTarget(), dir / "book.xlsx");
  WriteFile(dir / "book.xlsx", "appeared meanwhile");
  app->SetValue(1, "A1", 6.0);
  app->Save();
  EXPECT_EQ(app->SaveTarget(), dir / "book (2).xlsx");
  EXPECT_EQ(ReadFile(dir / "book.xlsx"), "appeared meanwhile");
  EXPECT_EQ(SavedA1(dir / "book (2).xlsx"), 6);
  // A later save replaces the file this facade wrote, under the same name.
  app->SetValue(1, "A1", 7.0);
  app->Save();
  EXPECT_EQ(app->SaveTarget(), dir / "book (2).xlsx");
  EXPECT_EQ(SavedA1(dir / "book (2).xlsx"), 7);
  EXPECT_FALSE(std::filesystem::exists(dir / "book (3).xlsx"));
  // No temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3);
}

TEST(XlsSave, NoMeansNothingIsWrittenAndTheXlsIsNeverASaveTarget) {
  TempDir dir;
  WriteFile(dir / "book.xls", SmallXls());
  const std::string original = ReadFile(dir / "book.xls");
  RecordingUi ui;
  ui.save_answers = {false};
  auto app = XlApp::Open(dir / "book.xls", &ui);
  app->SetValue(1, "A1", 5.0);
  EXPECT_THROW(app->SaveAs(dir / "book.xls"), XlError);
  EXPECT_THROW(app->SaveAs(dir / "." / "book.xls"), XlError);
  EXPECT_FALSE(app->Quit());
  EXPECT_FALSE(std::filesystem::exists(dir / "book.xlsx"));
  EXPECT_EQ(ReadFile(dir / "book.xls"), original);
}

TEST(XlsSave, ContentDecidesNotTheName) {
  TempDir dir;
  // An .xls saved under an .xlsx name is read as .xls and not written over.
  WriteFile(dir / "renamed.xlsx", SmallXls());
  const std::string original = ReadFile(dir / "renamed.xlsx");
  auto legacy = XlApp::Open(dir / "renamed.xlsx", nullptr);
  EXPECT_TRUE(legacy->IsLegacy());
  EXPECT_EQ(legacy->SaveTarget(), dir / "renamed (2).xlsx");
  legacy->SetValue(1, "A1", 2.0);
  legacy->Save();
  EXPECT_EQ(ReadFile(dir / "renamed.xlsx"), original);
  EXPECT_EQ(SavedA1(dir / "renamed (2).xlsx"), 2);
  // The saved .xlsx is an ordinary workbook: saved in place.
  auto modern = XlApp::Open(dir / "renamed (2).xlsx", nullptr);
  EXPECT_FALSE(modern->IsLegacy());
  EXPECT_EQ(modern->SaveTarget(), modern->Path());
}

}  // namespace
