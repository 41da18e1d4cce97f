// The result stamp that Record_Result writes into a real workbook: a file
// written by libxlsxwriter, stamped and saved by us, read back by openpyxl.
#include <gtest/gtest.h>

#include <chrono>

#include "db/db_fixture.h"
#include "db/engine.h"
#include "db/results.h"
#include "run/xl_app.h"
#include "sqldb/sqldb.h"
#include "support/xlsx_fixture.h"

namespace tally::test {
namespace {

//! A15 of the first sheet and whether that sheet is protected, with its
//! password hash, as openpyxl reads the file.
std::string ReadStamp(const std::filesystem::path& file) {
  std::string out;
  const int rc = RunCommand(
      "PYTHONIOENCODING=utf-8 /usr/bin/python3 -c \"import openpyxl,sys; "
      "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]; "
      "print(ws['A15'].value, ws.protection.sheet, (ws.protection.password or '').upper())\" '" +
          file.string() + "'",
      &out);
  return std::to_string(rc) + ":" + out;
}

class Stamp : public ::testing::Test {
 protected:
  void SetUp() override {
    home.BuildRules();
    home.MakeResults();
    XlsxFixture f;
    f.Sheet("全店").Text("A3", "QTRV").Text("A4", "002001").Text("A15", "old").Protect("Tarmin");
    f.Sheet("国内").Text("A1", "x");
    f.Write(book);
    g.gHyo_ID = "QTRV002001";
    g.gFolder = home.dir.path().string();
    g.gFile_Name = "book.xlsx";
    g.gXlApp.reset();  // released before it is opened again, as the driver does
    g.gXlApp = run::XlApp::Open(book, &home.ui);
    g.gXlApp->Activate(2);
  }
  TestHome home;
  run::RunState& g = home.g;
  std::filesystem::path book = home.dir / "book.xlsx";
};

TEST_F(Stamp, TheResultIsStampedUnderTheSheetsProtection) {
  for (const auto& [errors, stamp] : {std::pair<int, const char*>{0, "Verified001"}, {2, "Failed001"}}) {
    SCOPED_TRACE(stamp);
    home.ui.messages.clear();
    EXPECT_TRUE(db::Record_Result(g, errors, 5, 0));
    EXPECT_TRUE(home.ui.messages.empty()) << home.ui.messages.front().text;
    EXPECT_EQ(g.gXlApp->ActiveSheet(), 1);
    EXPECT_TRUE(g.gXlApp->IsProtected(1));
    g.gXlApp->Save();
    EXPECT_EQ(ReadStamp(book), std::string("0:") + stamp + " True DC81\n");
  }
}

TEST_F(Stamp, AStampThatCannotBeWrittenIsReportedAndTheResultStillRecorded) {
  g.settings.sheet_password = "not the sheet's";
  EXPECT_TRUE(db::Record_Result(g, 0, 0, 0));
  ASSERT_EQ(home.ui.messages.size(), 1u);
  EXPECT_EQ(home.ui.messages[0].text.rfind(
                "チェック結果をワークブック（1枚目のシートのセルA15）に書き込めませんでした。\r", 0),
            0u)
      << home.ui.messages[0].text;
  EXPECT_EQ(home.ui.messages[0].title, "チェック結果の記録");
  EXPECT_TRUE(g.gXlApp->IsProtected(1));
  EXPECT_EQ(g.gXlApp->Value(1, "A15"), run::Variant("old"));
  const db::Recordset rs = db::SessionDatabase(g, g.gData_DB, g.settings.db_password)
                               .Select("Hyo_Kanri", "\"表の番号\" = ?", {"QTRV002001"});
  EXPECT_EQ(rs.Field("チェック結果"), run::Variant("Verified"));
}

// The stamp follows the recorded result: a results database that cannot be
// written (another program holds its write lock, or it is gone) leaves the
// workbook without a verdict to save.
TEST_F(Stamp, AResultThatCouldNotBeRecordedIsNeverStamped) {
  db::SessionDatabase(g, g.gData_DB, g.settings.db_password).SetBusyTimeout(std::chrono::milliseconds(50));
  {
    sqldb::Connection other(home.ResultsFile(), sqldb::OpenMode::ReadWrite, g.settings.db_password);
    sqldb::Transaction holding(other);
    other.Exec("UPDATE Hyo_Kanri SET \"表名\" = \"表名\"");
    EXPECT_FALSE(db::Record_Result(g, 0, 0, 0));
  }
  EXPECT_EQ(g.gXlApp->Value(1, "A15"), run::Variant("old"));
  std::filesystem::remove(home.ResultsFile());
  EXPECT_FALSE(db::Record_Result(g, 2, 0, 0));
  EXPECT_EQ(g.gXlApp->Value(1, "A15"), run::Variant("old"));
  EXPECT_TRUE(g.gXlApp->IsProtected(1));
  // Recorded at last, it is stamped.
  home.MakeResults();
  EXPECT_TRUE(db::Record_Result(g, 0, 0, 0));
  EXPECT_EQ(g.gXlApp->Value(1, "A15"), run::Variant("Verified001"));
  // A later check that cannot record its result takes that verdict out: it
  // was about values that may since have been corrected.
  std::filesystem::remove(home.ResultsFile());
  EXPECT_FALSE(db::Record_Result(g, 0, 0, 0));
  EXPECT_TRUE(g.gXlApp->Value(1, "A15").IsBlank());
  EXPECT_TRUE(g.gXlApp->IsProtected(1));
}

}  // namespace
}  // namespace tally::test
