// The row checks: tolerances, excluded row codes, the keyword dispatch to the
// calculation checks, and faulty rules.
#include "checks/single/check_gyo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/single/fixture.h"
#include "run/errors.h"

namespace tally::test {
namespace {

using checks::Check_Gyo;

class GyoTest : public CheckTest {
 protected:
  void Run() { Check_Gyo(g, g.gKoumoku_Retu); }
};

// Each case weights the row 0, 1, -1, -1, so the sum is the total minus its two components, and
// gGyo_Diff holds that sum only when the row fails. With tolerance "D" the band follows the filled
// cells: three filled cells allow [-1, 1], while one or two allow [0, 0], so 100 - (-100) = 200
// fails.
TEST_F(GyoTest, RowTolerances) {
  struct Case {
    const char* name;
    std::vector<run::Variant> row;  // total, component, component
    std::string tolerance;
    bool fails;
    double diff;
  };
  // Under "-5,5," the row 100 - 60 - 30 = 10 fails and 100 - 60 - 35 = 5 passes, because both
  // bounds are inclusive. "Min,Max," accepts any sum.
  const Case cases[] = {
      {"sum 1 within [-1, 1]", {100, 60, 39}, "D", false, 0},
      {"sum 2 beyond [-1, 1]", {100, 60, 38}, "D", true, 2},
      {"one filled cell: [0, 0]", {5, kBlank, kBlank}, "D", true, 5},
      {"two filled cells: [0, 0]", {100, -100, kBlank}, "D", true, 200},
      {"empty row", {kBlank, kBlank, kBlank}, "D", false, 0},
      {"explicit bounds", {100, 60, 30}, "-5,5,", true, 10},
      {"Min and Max", {100, 60, 30}, "Min,Max,", false, 0},
      {"bounds inclusive", {100, 60, 35}, "-5,5,", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The leading "" belongs to the key column. The rule's column list "1,2,3," picks matrix
    // columns by position, and its coefficient list carries one extra first element for the key
    // column.
    PutMatrix({1}, {"", "1", "2", "3"}, {c.row});
    UseGyo({GyoRule("1,2,3,", "0,1,-1,-1,", c.tolerance)});
    // Reset on each case so that the count covers this run alone.
    g.gErr_Count = 0;
    Run();
    EXPECT_EQ(g.gErr_Count, c.fails ? 1 : 0);
    EXPECT_EQ(g.gGyo_Err.at(1, 1), c.fails ? 1 : 0);
    EXPECT_DOUBLE_EQ(g.gGyo_Diff.at(1, 1), c.diff);
  }
  EXPECT_TRUE(ui.msgs.empty());
}

// Row codes are compared as text with one decimal. So "12," skips key 12 but not 12.1, "12.1,"
// skips only 12.1, and "ZT003" names the third row code, 13.
TEST_F(GyoTest, ExcludedRowCodesCompareWithOneDecimal) {
  struct Case {
    std::string excluded;
    std::vector<int> failing;  // gGyo_Err(1, 1..3)
  };
  const Case cases[] = {
      {"", {1, 1, 1}},
      {"12,", {0, 1, 1}},  // 12 is 12.0 once formatted; 12.1 is not excluded
      {"12.1,", {1, 0, 1}},
      {"ZT003,12,", {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.excluded);
    // Every row holds one filled cell with coefficient 1, so every row fails unless skipped.
    PutMatrix({12, 12 + 0.1, 13}, {"", "1"}, {{7}, {7}, {7}});
    UseGyo({GyoRule("1,", "0,1,", "D", c.excluded)});
    Run();
    EXPECT_EQ((std::vector<int>{g.gGyo_Err.at(1, 1), g.gGyo_Err.at(1, 2), g.gGyo_Err.at(1, 3)}), c.failing);
  }
}

// A keyword in the coefficient list weighs 0 and sends the row to a calculation check. gCalc_Col
// takes the keyword's index: index 3 for a last-place keyword, index 2 when KAKEME follows
// ZOUGENRITU. A keyword on the key column's element still dispatches but leaves gCalc_Col alone.
TEST_F(GyoTest, KeywordDispatchesAndMarksItsColumn) {
  struct Case {
    const char* name;
    std::vector<std::string> numbers;
    std::string coef;
    std::vector<run::Variant> row;
    int calc_col;   // gCalc_Col after the check (7 before)
    int calc_mark;  // gCalc_Err(1, 1)
    double calc_val;
    int errors;
  };
  const Case cases[] = {
      {"growth rate in its column, all weights 0: only the calculation finds",
       {"", "2", "3", "4"},
       "0,0,0,ZOUGENRITU,",
       {200, 50, 26},
       3,
       1,
       25,
       1},
      {"growth rate passing", {"", "2", "3", "4"}, "0,0,0,ZOUGENRITU,", {200, 50, 25}, 3, 0, 0, 0},
      {"keyword in the key column's element: dispatched, column unchanged",
       {"", "54", "55", "56"},
       "KAKEME,0,0,0,",
       {20, 1234, 248},
       7,
       1,
       246,
       1},
      {"the last word is the keyword", {"", "54", "55", "56"}, "ZOUGENRITU,0,KAKEME,0,", {20, 1234, 248}, 2, 1, 246, 1},
      {"per-mille rate", {"", "42", "38", "43"}, "0,0,0,SENBUNRITU,", {3000, 7, 2.3}, 3, 1, 2.33, 1},
      {"yield", {"", "5", "6", "7"}, "0,0,0,RIMAWARI,", {200, 50, 26}, 3, 1, 25, 1},
      {"unknown word: weight 0, nothing dispatched", {"", "2", "3", "4"}, "0,0,0,OTHER,", {200, 50, 26}, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutMatrix({1}, c.numbers, {c.row});
    UseGyo({GyoRule("1,2,3,", c.coef, "D")});
    // Set to 7 first so that the key-column case can show the value left untouched.
    g.gCalc_Col = 7;
    g.gErr_Count = 0;
    Run();
    EXPECT_EQ(g.gCalc_Col, c.calc_col);
    EXPECT_EQ(g.gCalc_Err.at(1, 1), c.calc_mark);
    // gCalc_Val is asserted only where the row is marked.
    if (c.calc_mark == 1) {
      EXPECT_DOUBLE_EQ(g.gCalc_Val.at(1, 1), c.calc_val);
    }
    // The zero weights make the ordinary row sum 0, so any error comes from the calculation.
    EXPECT_EQ(g.gGyo_Err.at(1, 1), 0);
    EXPECT_EQ(g.gErr_Count, c.errors);
  }
}

// Both rules fail and are counted. gCalc_Err is indexed by rule, and only the second rule's row
// mark survives.
TEST_F(GyoTest, OnlyTheLastCalculationRuleKeepsItsMarks) {
  PutMatrix({1}, {"", "2", "3", "4"}, {{200, 50, 26}});
  UseGyo({GyoRule("1,2,3,", "0,0,0,ZOUGENRITU,", "D"), GyoRule("1,2,3,", "0,0,0,ZOUGENRITU,", "D")});
  Run();
  EXPECT_EQ(g.gCalc_Err.at(1, 1), 0);
  EXPECT_EQ(g.gCalc_Err.at(2, 1), 1);
  EXPECT_EQ(g.gErr_Count, 2);
}

// Marks planted beforehand show that an empty rule table resizes both mark arrays to an upper
// bound of 0 instead of keeping them.
TEST_F(GyoTest, AreaWithoutRulesIsReportedAndKeepsNoOldMarks) {
  PutMatrix({1, 2}, {"", "1"}, {{5}, {5}});
  g.gGyo_Err.ReDim(3, 2);
  g.gGyo_Err.at(1, 1) = 1;
  g.gCalc_Err.ReDim(3, 2);
  g.gCalc_Err.at(2, 2) = 1;
  UseGyo({});
  Run();
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Gyo_Check テーブルに該当するレコードがありません。"});
  EXPECT_EQ(g.gGyo_Err.UBound(1), 0);
  EXPECT_EQ(g.gCalc_Err.UBound(1), 0);
  EXPECT_EQ(g.gErr_Count, 0);
}

// Each list length is compared with the matrix's 3 columns and reported with both counts. The rule
// with too few entries is not applied; the rule with too many is applied.
TEST_F(GyoTest, CoefficientListOfTheWrongLength) {
  PutMatrix({1}, {"", "1", "2", "3"}, {{100, 60, 30}});
  UseGyo({GyoRule("1,2,", "0,1,-1,", "D"), GyoRule("1,2,3,4,", "0,1,-1,-1,9,", "D")});
  Run();
  ASSERT_EQ(ui.msgs.size(), 3u);
  EXPECT_EQ(ui.msgs[0].text, "DATA(X,Y)とPM_3(X)のXが一致しません。(3 ,2)");
  // Too short: reported by its number in the area and not applied.
  EXPECT_NE(ui.msgs[1].text.find("エリア内の規則 1"), std::string::npos);
  EXPECT_NE(ui.msgs[1].text.find("係数 (項目 5)"), std::string::npos);
  EXPECT_EQ(g.gGyo_Err.at(1, 1), 0);
  // Too long: the extra weight is never read; 100 - 60 - 30 = 10 fails.
  EXPECT_EQ(ui.msgs[2].text, "DATA(X,Y)とPM_3(X)のXが一致しません。(3 ,4)");
  EXPECT_EQ(g.gGyo_Err.at(2, 1), 1);
  EXPECT_DOUBLE_EQ(g.gGyo_Diff.at(2, 1), 10);
  EXPECT_EQ(g.gErr_Count, 1);
}

// Each rule's malformed bound list produces one report. Only the rule left unapplied is reported
// again by its number in the area.
TEST_F(GyoTest, ToleranceListWithoutTwoBounds) {
  PutMatrix({1}, {"", "1", "2"}, {{100, 60}});
  // Three bounds: reported, then the first two apply (40 within [-50, 50]).
  // One bound: reported, and the rule is not applied.
  UseGyo({GyoRule("1,2,", "0,1,-1,", "-50,50,0,"), GyoRule("1,2,", "0,1,-1,", "5,")});
  Run();
  EXPECT_EQ(ui.Count("Gyo_ChkテーブルのDiff要素数がおかしい"), 2);
  EXPECT_EQ(ui.Count("エリア内の規則 2"), 1);
  EXPECT_EQ(ui.Count("エリア内の規則 1"), 0);
  EXPECT_EQ(g.gErr_Count, 0);
}

// After the report, Run throws run::EndProgram instead of carrying on.
TEST_F(GyoTest, ListWithoutTrailingCommaEndsTheProgram) {
  PutMatrix({1}, {"", "1"}, {{1}});
  UseGyo({GyoRule("1,", "0,1", "D")});
  EXPECT_THROW(Run(), run::EndProgram);
  EXPECT_EQ(ui.Count("カンマがありません。"), 1);
}

}  // namespace
}  // namespace tally::test
