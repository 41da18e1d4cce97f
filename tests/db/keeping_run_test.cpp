// The data keeping as a whole check run sees it (headless front end, a home
// built from a small rule text, workbooks written by the test fixture): the
// lookups of a check into its own table see what this check has kept, never
// the previous check's table, and what reaches the results database file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine.h"
#include "db/results.h"
#include "db/rules_text.h"
#include "driver/check_main.h"
#include "run/settings.h"
#include "run/state.h"
#include "support/support.h"
#include "support/xlsx_fixture.h"
#include "ui/headless/headless_ui.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoFinding = "エラー、警告(Warning)はありません。提出可能です。";
constexpr const char* kCrossFinding = "他の表の数字と整合性がありません。";

class KeepingRun : public testing::Test {
 protected:
  void SetUp() override {
    db::BuildRules(fs::path(TALLYSCOPE_TEST_DATA) / "db/same_table_cross.sql", home_ / "VuzivarI.mdb",
                   Settings().db_password);
    run::RunState g;
    g.settings = Settings();
    g.gData_DB = "UWYI555134.mdb";
    db::Make_DataDB(g);
  }

  run::Settings Settings() const { return run::LoadSettings(home_.path()); }

  // Table 2's workbook: 前期 of row 1 of area 1 (D10) and of area 2 (D20).
  fs::path Book(double area1, double area2) const {
    test::XlsxFixture f;
    auto& sheet = f.Sheet("Sheet1");
    sheet.Text("A3", "QTRV").Text("A4", "002001").Number("E3", 123, "0000").Text("E4", "テスト銀行");
    sheet.Text("A5", "2001H002");
    sheet.Number("B10", 1).Text("C10", "資金運用収益").Number("D10", area1);
    sheet.Number("B20", 1).Text("C20", "資金運用収益").Number("D20", area2);
    const fs::path file = home_ / "t2.xlsx";
    f.Write(file);
    return file;
  }

  // Runs a check of the workbook; returns its transcript lines.
  std::vector<std::string> Check(const fs::path& workbook, const std::string& answers = "") const {
    std::ostringstream transcript;
    ui::HeadlessUi front(ui::Script::FromText(answers), ui::TranscriptSink(transcript),
                         ui::HeadlessOptions{false, true});
    run::RunState g;
    g.settings = Settings();
    g.ui = &front;
    g.gKinyu_CD = "0123";
    g.gData_DB = "UWYI555134.mdb";
    g.gFolder = workbook.parent_path().string();
    g.gFile_Name = workbook.filename().string();
    run::RunSummary summary;
    run::Check_Main(g, &summary);
    std::vector<std::string> lines;
    std::istringstream in(transcript.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static bool Has(const std::vector<std::string>& lines, const std::string& fragment) {
    for (const auto& l : lines) {
      if (l.find(fragment) != std::string::npos) return true;
    }
    return false;
  }

  // The kept 前期 (x 1,000,000) of row 1 of an area, "None" without a table.
  std::string Kept(int area) const {
    db::Database d(home_ / "UWYI555134.mdb", Settings().db_password);
    if (!d.HasTable("QTRV002001")) return "None";
    const db::Recordset rs = d.Query(
        "SELECT \"前期\" FROM QTRV002001 WHERE Sheet_No = 1 AND Area_No = ? AND CODE = '1'", {run::Variant(area)});
    return rs.Eof() ? "" : run::CStr(rs.Field(0));
  }

  test::TempDir home_;
};

TEST_F(KeepingRun, CheckAfterACorrectionIsNotComparedWithThePreviousChecksValues) {
  // The first check: area 1 is checked while nothing of the table is kept,
  // area 2 while area 1 is not kept at once: no comparison, no finding.
  const auto first = Check(Book(500, 400));
  EXPECT_TRUE(Has(first, kNoFinding)) << testing::PrintToString(first);
  EXPECT_EQ(Kept(1), "500000000");
  EXPECT_EQ(Kept(2), "400000000");

  // The user corrects area 2 to 500 and checks again. Area 1 must not be
  // compared with the first check's area 2 (400): a new check keeps nothing
  // of the table before an area of it is kept at once.
  const auto second = Check(Book(500, 500));
  EXPECT_FALSE(Has(second, kCrossFinding)) << testing::PrintToString(second);
  EXPECT_TRUE(Has(second, kNoFinding)) << testing::PrintToString(second);
  EXPECT_EQ(Kept(2), "500000000");
}

}  // namespace
}  // namespace tally
