// The checked-status view: the grid built from the results database's
// table list, and reading that list from a real results database.
#include "ui/form6.h"

#include "db/engine.h"
#include "db/results.h"
#include "ui_fixture.h"

namespace tally::test {
namespace {

TEST(Form6, GridKeepsRecordOrderAndShowsNullAsEmpty) {
  ui::CheckedStatusData data;
  data.institution = "テスト銀行";
  data.fields = {"表の番号", "表名", "チェック結果", "表内"};
  data.records = {{run::Variant("QTRV002001"), run::Variant("2.利益の内訳"), run::Variant("Failed"), run::Variant(3)},
                  {run::Variant("QTRV001001"), run::Variant("1.総括表"), run::Variant(), run::Variant()}};
  // Records keep the order given, so 002 comes before 001. A null Variant shows as "" and the
  // number 3 shows as "3".
  const ui::StatusGrid grid = ui::Form6_Load(data);
  EXPECT_EQ(grid.institution, "テスト銀行");
  // With fewer records the grid stays 40 rows by 10 columns, and rows past the last record hold
  // empty text.
  EXPECT_EQ(grid.rows, 40);  // however few records there are
  EXPECT_EQ(grid.cols, 10);
  EXPECT_EQ(grid.widths, (std::vector<int>{1100, 2500, 1000, 700, 700, 700, 1800, 700, 700, 700}));
  EXPECT_EQ(grid.Text(0, 0), "表の番号");
  EXPECT_EQ(grid.Text(1, 0), "QTRV002001");  // unsorted
  EXPECT_EQ(grid.Text(1, 3), "3");
  EXPECT_EQ(grid.Text(2, 2), "");
  EXPECT_EQ(grid.Text(3, 0), "");
  EXPECT_EQ(grid.records, (std::vector<std::vector<std::string>>{{"QTRV002001", "2.利益の内訳", "Failed", "3"},
                                                                 {"QTRV001001", "1.総括表", "", ""}}));
}

TEST(Form6, NoRecordLeavesTheGridEmpty) {
  ui::CheckedStatusData data;
  data.institution = "テスト銀行";
  data.fields = {"表の番号"};
  // Without records no row is built, not even the heading row, though the fields are given. The
  // institution is still copied.
  const ui::StatusGrid grid = ui::Form6_Load(data);
  EXPECT_EQ(grid.rows, 0);
  EXPECT_TRUE(grid.headings.empty());
  EXPECT_EQ(grid.institution, "テスト銀行");
}

TEST(Form6, MoreRecordsThanRowsAreAllShown) {
  ui::CheckedStatusData data;
  data.fields = {"表の番号"};
  for (int i = 0; i < 45; ++i) data.records.push_back({run::Variant(std::to_string(i))});
  const ui::StatusGrid grid = ui::Form6_Load(data);
  // Forty-five records grow the grid past 40 rows to 46, one heading row plus one row per record.
  EXPECT_EQ(grid.rows, 46);
  EXPECT_EQ(grid.Text(45, 0), "44");
}

TEST(Form6, EndButtonAnswersAndClears) {
  run::RunState g;
  ui::CheckedStatusData data;
  data.fields = {"表の番号"};
  data.records = {{run::Variant("QTRV001001")}};
  ui::StatusGrid grid = ui::Form6_Load(data);
  // The end button answers OWARI and empties every cell, the heading row included.
  ui::Form6_Command1_Click(g, grid);
  EXPECT_EQ(g.gAnswer, "OWARI");
  EXPECT_EQ(grid.Text(0, 0), "");
  EXPECT_EQ(grid.Text(1, 0), "");
}

// A results database as the program makes it: 21 tables, no results yet.
TEST_F(UiTest, ReadsTheResultsDatabase) {
  g.gData_DB = "UWYI555134.mdb";
  // Make_DataDB creates the database named by gData_DB. Its 21 tables are read back with every
  // result column empty, and the institution is empty too.
  db::Make_DataDB(g);
  const ui::CheckedStatusData data = ui::ReadCheckedStatus(g);
  EXPECT_EQ(data.institution, "");
  EXPECT_EQ(data.fields, (std::vector<std::string>{"表の番号", "表名", "チェック結果", "表内", "Warning", "部門間",
                                                   "チェック日時", "ファイル名"}));
  ASSERT_EQ(data.records.size(), 21U);
  const ui::StatusGrid grid = ui::Form6_Load(data);
  EXPECT_EQ(grid.records[0], (std::vector<std::string>{"QTRV001001", "1.総括表", "", "", "", "", "", ""}));
  EXPECT_EQ(grid.records[20][1], "連結　有価証券等の状況");
  EXPECT_THROW(db::CurrentDB(g), db::DbError);  // closed again

  // A database file that does not exist makes ReadCheckedStatus throw DbError instead of giving
  // back empty data.
  g.gData_DB = "missing.mdb";
  EXPECT_THROW(ui::ReadCheckedStatus(g), db::DbError);
}

}  // namespace
}  // namespace tally::test
