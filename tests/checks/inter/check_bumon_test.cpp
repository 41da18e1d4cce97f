// Check_Bumon: all offices = domestic + international within 2 units, kept
// values rounded half to even, the per-family blocks (stop items,
// exclusions, "計" rows, pairing by code) and the "QTRV006002" notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inter_fixture.h"

namespace tally::test {
namespace {

using run::Variant;

// The value columns of each row built by Item. The first name is the one a finding names, as in
// "貸出金利息 ／ 当期".
const std::vector<std::string> kColumns = {"当期", "前期", "増減"};

class BumonTest : public InterTest {
 protected:
  // Every test checks table QTRV002001 unless it calls At again.
  BumonTest() { At("QTRV002001", 0, 0); }
  void Run() { checks::Check_Bumon(g, kept); }
  // One item on the all-offices (2), domestic (4) and international (5) sheets.
  void Item(const std::string& name, const std::vector<Variant>& all, const std::vector<Variant>& domestic,
            const std::vector<Variant>& international, const std::string& hyo_id = "QTRV002001") {
    // All three rows use area 1 and code "1", so they pair whether the table matches rows by name
    // or by code.
    kept.Row(hyo_id, 2, 1, name, "1", all, kColumns);
    kept.Row(hyo_id, 4, 1, name, "1", domestic, kColumns);
    kept.Row(hyo_id, 5, 1, name, "1", international, kColumns);
  }
};

// An empty shown means no finding is expected. Otherwise it holds the four values on the finding,
// and the last is all − (domestic + international), e.g. 1000 − (700 + 297) = 3.
struct SumCase {
  const char* name;
  double all, domestic, international;
  std::optional<std::array<double, 4>> shown;  // all, domestic, international, difference
};
// Makes gtest print a case by its name instead of its bytes.
void PrintTo(const SumCase& c, std::ostream* os) { *os << c.name; }

class BumonSumTest : public BumonTest, public ::testing::WithParamInterface<SumCase> {};

TEST_P(BumonSumTest, AllOfficesEqualDomesticPlusInternational) {
  const SumCase& c = GetParam();
  Item("貸出金利息", {c.all}, {c.domestic}, {c.international});
  Run();
  if (!c.shown) {
    EXPECT_TRUE(shown.empty()) << c.name;
    return;
  }
  ASSERT_EQ(shown.size(), 1u) << c.name;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[0].values[i], Variant((*c.shown)[i])) << c.name << " value " << i;
}

// The allowance is ±2: 298 leaves 2 and passes, while 297 and 303 leave ±3. Halves go to even
// before the subtraction: 1234.5 → 1234 leaves 3, 1235.5 → 1236 leaves 4, and 1236.5 → 1236 leaves
// 2. The last case, 5e9 − (3e9 + 2e9 − 3) = 3, uses amounts past 2^32.
INSTANTIATE_TEST_SUITE_P(
    Cases, BumonSumTest,
    ::testing::Values(SumCase{"difference 2 is allowed", 1000, 700, 298, std::nullopt},
                      SumCase{"difference 3", 1000, 700, 297, std::array<double, 4>{1000, 700, 297, 3}},
                      SumCase{"difference -3", 1000, 700, 303, std::array<double, 4>{1000, 700, 303, -3}},
                      // 1234.5 is taken as 1234 and 1235.5 as 1236 (halves to even).
                      SumCase{"half to even down", 1234.5, 1231, 0, std::array<double, 4>{1234, 1231, 0, 3}},
                      SumCase{"half to even up", 1235.5, 1232, 0, std::array<double, 4>{1236, 1232, 0, 4}},
                      SumCase{"rounded halves within allowance", 1236.5, 1234, 0, std::nullopt},
                      SumCase{"amounts beyond 32 bits", 5e9, 3e9, 2e9 - 3,
                              std::array<double, 4>{5e9, 3e9, 2e9 - 3, 3}}),
    CaseName<SumCase>);

// With 1000 − (700 + 297) = 3, exactly one finding is made. The remaining checks fix its fixed
// captions, its empty fifth and sixth values, its single table slot without a button, and advice
// "23" for this table.
TEST_F(BumonTest, FillsTheFindingRecord) {
  Item("貸出金利息", {1000}, {700}, {297});
  Run();
  ASSERT_EQ(shown.size(), 1u);
  const Shown& s = shown[0];
  EXPECT_EQ(s.title, "部門間チェック");
  EXPECT_EQ(s.message,
            "全店、国内、国際の数値に不一致があります。\r貸出金利息 ／ 当期を確認してください。\r"
            "（注意）科目によっては、誤差があってもかまいません。");
  EXPECT_EQ(s.captions,
            (std::array<std::string, 6>{"  全店　　", "　国内　　", "　国際    ", "  全店－（国内＋国際）", "", ""}));
  EXPECT_EQ(s.values[4], Variant(""));
  EXPECT_EQ(s.values[5], Variant(""));
  EXPECT_EQ(s.tables, std::vector<std::string>{""});
  EXPECT_EQ(s.buttons, std::vector<bool>{false});
  EXPECT_EQ(s.advice, "23");
  EXPECT_EQ(s.notes[0], "");
  // gBumon_Count counts this check's findings, while gWarn_Count stays 0.
  EXPECT_EQ(g.gBumon_Count, 1);
  EXPECT_EQ(g.gWarn_Count, 0);
  EXPECT_EQ(g.gData.size(), 0u) << "the value matrix is erased on entry";
}

TEST_F(BumonTest, ItemsAndColumnsInOrderUpToThreeColumns) {
  kept.Row("QTRV002001", 2, 1, "甲", "1", {10, 20, 30, 40}, {"当期", "前期", "増減", "率"});
  // 乙 exists only on sheet 2, so domestic and international count as 0. Its 0, 5, 0 gives a
  // finding only for 前期, and 甲's fourth column (40) is never compared. Findings come item by item,
  // then column by column.
  kept.Row("QTRV002001", 2, 1, "乙", "2", {0, 5, 0, 40});
  Run();
  ASSERT_EQ(shown.size(), 4u) << "the fourth value column is not compared";
  const char* expected[] = {"甲 ／ 当期", "甲 ／ 前期", "甲 ／ 増減", "乙 ／ 前期"};
  for (int i = 0; i < 4; ++i) EXPECT_NE(shown[i].message.find(expected[i]), std::string::npos) << expected[i];
}

// Each row has all 10 against 0 + 0, yet only 貸出金利息 is reported. The two totals before it are
// skipped, 経常収益 ends the scan, and the item after it is never reached.
TEST_F(BumonTest, IncomeTableStopsAtOrdinaryIncomeAndSkipsItsTotals) {
  for (const char* name : {"業務収益", "資金運用収益", "貸出金利息", "経常収益", "その他経常収益"}) {
    Item(name, {10}, {0}, {0});
  }
  Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].message.find("貸出金利息"), std::string::npos);
}

TEST_F(BumonTest, ExpenseTableStopsAtOrdinaryExpenses) {
  // The expense table works like the income table but has its own stop item and advice "25".
  At("QTRV003001", 0, 0);
  for (const char* name : {"業務費用", "資金運用費用", "預金利息", "経常費用", "その他経常費用"}) {
    Item(name, {10}, {0}, {0}, "QTRV003001");
  }
  Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].message.find("預金利息"), std::string::npos);
  EXPECT_EQ(shown[0].advice, "25");
}

TEST_F(BumonTest, AssetTableLeavesOutTotalsAndNeverComparesLoansToBanks) {
  At("QTRV004101", 0, 0);
  for (const char* name : {"現金", "小計", "うち金融機関貸付金", "資産合計"}) {
    Item(name, {10}, {0}, {0}, "QTRV004101");
  }
  // A difference in area 2 would add a second finding, so the single finding shows area 2 is not
  // read. The three total-like names are skipped as well.
  kept.Row("QTRV004101", 2, 2, "有価証券", "1", {10}, kColumns);  // area 2 is not compared
  Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].message.find("現金"), std::string::npos);
  EXPECT_EQ(shown[0].notes[0], "科目によっては差額があっても可、例えば相殺適状額");
  EXPECT_EQ(shown[0].advice, "27");
}

// In this table, international comes from sheet 6, so the sheet 5 row is ignored. The first run
// sees 10 − (6 + 0) = 4 and reports it; after sheet 6 holds 4, 10 − (6 + 4) = 0 and the second run
// reports nothing.
TEST_F(BumonTest, LiabilityTableTakesInternationalFromSheetSix) {
  At("QTRV004201", 0, 0);
  kept.Row("QTRV004201", 2, 1, "預金", "1", {10}, kColumns);
  kept.Row("QTRV004201", 4, 1, "預金", "1", {6}, kColumns);
  kept.Row("QTRV004201", 5, 1, "預金", "1", {4}, kColumns);  // not the international sheet here
  Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].values[2], Variant(0.0));
  EXPECT_EQ(shown[0].advice, "29");
  kept.Row("QTRV004201", 6, 1, "預金", "1", {4}, kColumns);
  shown.clear();
  Run();
  EXPECT_TRUE(shown.empty());
}

// Pairing here is by code, with domestic on sheet 3 and international on sheet 4. Code 1 balances
// (10 = 6 + 4) even though its names differ. Code 2 has 20 − (10 + 0) = 10, because its sheet 5
// row is ignored, so the message names "コード 2" and advice is empty.
TEST_F(BumonTest, TradingIncomeTablePairsByCodeWithInternationalOnSheetFour) {
  At("QTRV005002", 0, 0);
  kept.Row("QTRV005002", 2, 1, "商品有価証券収益", "1", {10}, kColumns);
  kept.Row("QTRV005002", 2, 1, "特定取引収益", "2", {20}, kColumns);
  kept.Row("QTRV005002", 3, 1, "別の名前", "1", {6}, kColumns);
  kept.Row("QTRV005002", 4, 1, "また別の名前", "1", {4}, kColumns);
  kept.Row("QTRV005002", 3, 1, "特定取引収益", "2", {10}, kColumns);
  kept.Row("QTRV005002", 5, 1, "特定取引収益", "2", {10}, kColumns);  // sheet 5 is not used here
  Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].message.find("\rコード 2 ／ 当期を確認"), std::string::npos) << shown[0].message;
  EXPECT_EQ(shown[0].advice, "");
}

// Pairing here is by name, with international on sheet 5: 10 − (6 + 1) = 3 gives a finding. Codes
// 9 and 8 would not pair, and the message puts the item name after "コード".
TEST_F(BumonTest, TradingIncomeTableFirstPartPairsByNameAndShowsTheCodeWord) {
  At("QTRV005001", 0, 0);
  kept.Row("QTRV005001", 2, 1, "商品有価証券収益", "1", {10}, kColumns);
  kept.Row("QTRV005001", 3, 1, "商品有価証券収益", "9", {6}, kColumns);
  kept.Row("QTRV005001", 5, 1, "商品有価証券収益", "8", {1}, kColumns);
  Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].message.find("\rコード 商品有価証券収益 ／ 当期"), std::string::npos);
}

// This table gets no comparison at all, even with an imbalance. The user instead gets one
// information notice.
TEST_F(BumonTest, SpecificTradingBalancesAreNotCheckedAndTheUserIsTold) {
  At("QTRV006002", 0, 0);
  Item("特定取引資産", {10}, {0}, {0}, "QTRV006002");
  Run();
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_EQ(ui.msgs[0].text,
            "本表については、「全店＝国内＋国際」のチェックを行いません。\r（特定勘定非設置行は、チェックできます）\r"
            "手計算にてチェックしてください。");
  EXPECT_EQ(ui.msgs[0].title, "チェックしません");
  EXPECT_EQ(ui.msgs[0].icon, run::Icon::Information);
}

// Neither table is compared, and neither gets a notice.
TEST_F(BumonTest, OtherTablesAreNotChecked) {
  for (const char* id : {"QTRV001001", "QTRV007000"}) {
    At(id, 0, 0);
    Item("何か", {10}, {0}, {0}, id);
    Run();
  }
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(ui.msgs.empty());
}

// 甲 balances (10 = 10 + 0). 乙 has no sheet 2 row, so its department rows are never compared
// despite 99 − 99 = 0 − 99.
TEST_F(BumonTest, DepartmentRowsWithoutAnAllOfficesItemAreIgnored) {
  kept.Row("QTRV002001", 2, 1, "甲", "1", {10}, kColumns);
  kept.Row("QTRV002001", 4, 1, "甲", "1", {10}, kColumns);
  kept.Row("QTRV002001", 4, 1, "乙", "1", {99}, kColumns);
  kept.Row("QTRV002001", 5, 1, "乙", "1", {99}, kColumns);
  kept.Row("QTRV002001", 5, 1, "", "1", {99}, kColumns);  // no item name: never read
  Run();
  EXPECT_TRUE(shown.empty());
}

// Items 1 to 119 balance at 10 = 5 + 5, and only item 120 (10 − 5 = 5) is off. This shows the scan
// reaches past a hundred items.
TEST_F(BumonTest, MoreThanAHundredItemsAreAllCompared) {
  for (int i = 1; i <= 120; ++i) Item("項目" + std::to_string(i), {10}, {5}, {i == 120 ? 0 : 5});
  Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].message.find("項目120"), std::string::npos);
}

TEST_F(BumonTest, FinalEndStopsTheComparison) {
  Item("甲", {10}, {0}, {0});
  Item("乙", {10}, {0}, {0});
  // The answer given at the first finding is "Final_End", so 乙 is never shown and the answer is
  // left in g.gAnswer.
  ui.inter_table_answers = {"Final_End"};
  Run();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(g.gAnswer, "Final_End");
}

}  // namespace
}  // namespace tally::test
