// Check_Uchiwake: the first area of sheet 2 of tables 1, 2 and 3 against the
// kept breakdown or summary tables, item by item, exact, in the order of the
// kept tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inter_fixture.h"

namespace tally::test {
namespace {

using run::Variant;

// Table 1, sheet 2, area 1: two items, four value columns.
class UchiwakeTest : public InterTest {
 protected:
  // Every test starts on table QTRV001001, sheet 2, area 1. The matrix has row codes 1 and 2 and
  // value columns 1 to 4. Row 1 holds 100, 200, 300, 400 and row 2 holds 10, 20, 30, 40.
  UchiwakeTest() {
    At("QTRV001001", 2, 1);
    PutMatrix({1, 2}, {"1", "2", "3", "4"}, {{100, 200, 300, 400}, {10, 20, 30, 40}});
  }
  void Run() {
    // The lambda gives the item name of matrix row r, which counts from 1. Row 1 gives "資金運用収益",
    // and any row past the end of items gives "", so with two items row 3 has no name.
    checks::Check_Uchiwake(g, kept, [this](int r) { return r <= static_cast<int>(items.size()) ? items[r - 1] : ""; });
  }
  // Tests assign to items before calling Run to change the names the check sees for rows 1 and 2.
  std::vector<std::string> items = {"資金運用収益", "役務取引等収益"};
};

TEST_F(UchiwakeTest, ComparesEachKeptTableInTheOrderTheDatabaseListsThem) {
  // In table 2, row 1 differs only in column 2 (201 against 200) and row 2 differs only in column
  // 1 (11 against 10). In table 3, row 1 differs only in column 4 (399 against 400). QTRV009000
  // would differ everywhere, but it gives no finding.
  kept.Row("QTRV002001", 2, 1, "資金運用収益", "1", {100, 201, 300, 400});
  kept.Row("QTRV002001", 2, 1, "役務取引等収益", "2", {11, 20, 30, 40});
  kept.Row("QTRV003001", 2, 1, "資金運用収益", "1", {100, 200, 300, 399});
  kept.Row("QTRV009000", 2, 1, "資金運用収益", "1", {0, 0, 0, 0});  // not a table compared here
  Run();
  // Each differing item gives one finding, and the column that differs only changes the values
  // shown.
  ASSERT_EQ(shown.size(), 3u);
  // Table 2 first, row by row, then table 3.
  EXPECT_EQ(shown[0].message, "利益の内訳の資金運用収益に誤りがあるかもしれません。");
  // values[1] is the kept value, read back in units from 201,000,000.
  EXPECT_EQ(shown[0].values[1], Variant(201.0));
  EXPECT_EQ(shown[1].message, "利益の内訳の役務取引等収益に誤りがあるかもしれません。");
  EXPECT_EQ(shown[2].message, "損失の内訳の資金運用収益に誤りがあるかもしれません。");
  // The entry for the current table is empty, and entry 1 names the table compared.
  EXPECT_EQ(shown[2].tables, (std::vector<std::string>{"", "QTRV003001"}));
}

// MemoryKept lists tables in the order they were first added, so table 3 comes before table 2
// here.
TEST_F(UchiwakeTest, FollowsTheListingOrderOfTheKeptTables) {
  kept.Row("QTRV003001", 2, 1, "資金運用収益", "1", {1, 200, 300, 400});
  kept.Row("QTRV002001", 2, 1, "資金運用収益", "1", {2, 200, 300, 400});
  Run();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].tables[1], "QTRV003001");
  EXPECT_EQ(shown[1].tables[1], "QTRV002001");
}

TEST_F(UchiwakeTest, FillsTheFindingRecordWithTheExactDifference) {
  // 300.001 against a kept 300 differs by 0.001, and the comparison is exact, so there is no
  // tolerance to absorb it.
  g.gData.at(3, 1) = 300.001;
  kept.Row("QTRV002001", 2, 1, "資金運用収益", "1", {100, 200, 300, 400});
  // An advice number set before the check does not reach the finding; the record shows it as "".
  g.gAdvice_No = "7";
  Run();
  ASSERT_EQ(shown.size(), 1u) << "a difference of 0.001 is reported";
  const Shown& s = shown[0];
  EXPECT_EQ(s.title, "他の表との比較");
  EXPECT_EQ(s.captions, (std::array<std::string, 6>{"本表の資金運用収益", "利益の内訳の資金運用収益",
                                                    "上記２勘定の差額", "", "", ""}));
  EXPECT_EQ(s.values[0], Variant(300.001));
  EXPECT_EQ(s.values[1], Variant(300.0));
  // 300.001 − 300 = 0.001, compared with a margin because the floating-point result is inexact.
  EXPECT_NEAR(s.values[2].Number(), 0.001, 1e-9) << "current minus other";
  EXPECT_EQ(s.tables, (std::vector<std::string>{"", "QTRV002001"}));
  // Only the other table gets a button; the current table has none.
  EXPECT_EQ(s.buttons, (std::vector<bool>{false, true}));
  EXPECT_EQ(s.table_idx, 1);
  EXPECT_EQ(s.advice, "");
  // Each finding raises gWarn_Count by one.
  EXPECT_EQ(g.gWarn_Count, 1);
}

TEST_F(UchiwakeTest, BreakdownTablesCompareWithTheSummaryTable) {
  struct Case {
    const char* hyo_id;
    const char* word;
  } cases[] = {{"QTRV002001", "総括表の"}, {"QTRV003001", "総括表'の"}};
  // Summary row 1 has 0 in column 4, while the sheet has 400, so each breakdown table gives
  // exactly one finding.
  kept.Row("QTRV001001", 2, 1, "資金運用収益", "1", {100, 200, 300, 0});
  for (const Case& c : cases) {
    // Findings are cleared for each case, so each case counts only its own finding.
    shown.clear();
    At(c.hyo_id, 2, 1);
    Run();
    ASSERT_EQ(shown.size(), 1u) << c.hyo_id;
    EXPECT_EQ(shown[0].message, std::string(c.word) + "資金運用収益に誤りがあるかもしれません。") << c.hyo_id;
    EXPECT_EQ(shown[0].tables[1], "QTRV001001") << c.hyo_id;
  }
}

// Both kept tables hold all zeros, so any comparison made here would give findings. An empty list
// proves none of these four places compares.
TEST_F(UchiwakeTest, OtherAreasAndTablesDoNothing) {
  kept.Row("QTRV002001", 2, 1, "資金運用収益", "1", {0, 0, 0, 0});
  kept.Row("QTRV001001", 2, 1, "資金運用収益", "1", {0, 0, 0, 0});
  struct Case {
    const char* hyo_id;
    int sheet, area;
  } cases[] = {{"QTRV001001", 2, 2}, {"QTRV001001", 3, 1}, {"QTRV001001", 1, 1}, {"QTRV004101", 2, 1}};
  for (const Case& c : cases) {
    At(c.hyo_id, c.sheet, c.area);
    Run();
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(UchiwakeTest, TheFirstKeptRowOfAnItemInSheetAndAreaOrderIsCompared) {
  // The rows at sheet 3 and at sheet 2, area 2 differ in column 1, but they give no finding. The
  // only row matching the current sheet and area is the one in step with the sheet.
  kept.Row("QTRV002001", 3, 1, "資金運用収益", "1", {5, 200, 300, 400});
  kept.Row("QTRV002001", 2, 2, "資金運用収益", "1", {6, 200, 300, 400});
  kept.Row("QTRV002001", 2, 1, "資金運用収益", "1", {100, 200, 300, 400});
  Run();
  EXPECT_TRUE(shown.empty());
}

TEST_F(UchiwakeTest, BlankKeptValuesAreNeverReportedAndBlankCellsCountZero) {
  // Column 1 is blank in the kept row, so it is not reported. Column 2 holds "" against 0, and a
  // blank counts as 0, so they are equal. Column 3 is blank against 7, giving 0 − 7 = −7. Column 4
  // is 400 against 400.
  g.gData.at(1, 1) = Variant();
  g.gData.at(2, 1) = Variant("");  // a cell that held "-"
  g.gData.at(3, 1) = Variant();
  kept.Row("QTRV002001", 2, 1, "資金運用収益", "1", {Variant(), 0, 7, 400});
  Run();
  ASSERT_EQ(shown.size(), 1u);
  // The current value is shown blank as it was read, even though it counted as 0.
  EXPECT_TRUE(shown[0].values[0].IsBlank());
  EXPECT_EQ(shown[0].values[2], Variant(-7.0));
}

TEST_F(UchiwakeTest, RowsWithoutNameOrKeptItemAreSkipped) {
  // Row 1 has no name. Row 2's name has no kept row, because "未知" is not "未知の科目". A kept row with
  // an empty name is stored as a blank value and matches nothing.
  items = {"", "未知の科目"};
  kept.Row("QTRV002001", 2, 1, "未知", "1", {0, 0, 0, 0});
  kept.Row("QTRV002001", 2, 1, "", "1", {0, 0, 0, 0});
  Run();
  EXPECT_TRUE(shown.empty());
}

TEST_F(UchiwakeTest, AnAreaOfFewerColumnsComparesWhatItHas) {
  // The area has one row and columns 1 and 2 only. Kept columns 3 and 4 hold 0 against nothing and
  // give no finding, while column 2 (201 against 200) gives one.
  PutMatrix({1}, {"1", "2"}, {{100, 200}});
  kept.Row("QTRV002001", 2, 1, "資金運用収益", "1", {100, 201, 0, 0});
  Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].values[0], Variant(200.0));
}

TEST_F(UchiwakeTest, FinalEndStopsTheComparison) {
  // Both tables would differ from the sheet's 100. The front end answers Final_End on the first
  // finding, so table 3 is never shown and the answer stays in gAnswer.
  kept.Row("QTRV002001", 2, 1, "資金運用収益", "1", {0, 0, 0, 0});
  kept.Row("QTRV003001", 2, 1, "資金運用収益", "1", {0, 0, 0, 0});
  ui.inter_table_answers = {"Final_End"};
  Run();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(g.gAnswer, "Final_End");
}

}  // namespace
}  // namespace tally::test
