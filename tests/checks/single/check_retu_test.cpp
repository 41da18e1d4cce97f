// The column checks: coefficients, tolerances, row-code matching, sheet
// parts, exempt and unchecked columns, and faulty rules.
#include "checks/single/check_retu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "checks/single/fixture.h"
#include "checks/single/rule_lists.h"
#include "run/errors.h"
#include "run/format.h"
#include "run/numeric.h"

namespace tally::test {
namespace {

using checks::Check_Retu;

// A tolerance that nothing meets, so that gRetu_Diff shows every weighted sum.
constexpr const char* kProbe = "1.0E+13,Max,";

class RetuTest : public CheckTest {
 protected:
  void Run() { Check_Retu(g, g.gKoumoku_Retu); }
};

// "D" weighs the first code 1 and every other code -1. Each hex digit after D names a zero-based
// position whose weight becomes 1, so "D3" flips the last code and "D0" changes nothing. An
// explicit list gives the weights directly, fractions included.
TEST_F(RetuTest, CoefficientFieldGivesTheWeights) {
  // Rows 1..4 hold 1000, 100, 10, 1: the sum spells the coefficients out.
  PutMatrix({1, 2, 3, 4}, {"", "5"}, {{1000}, {100}, {10}, {1}});
  struct Case {
    std::string coef;
    double sum;
  };
  const Case cases[] = {
      {"D", 1000 - 100 - 10 - 1},   // 1, -1, -1, -1
      {"D3", 1000 - 100 - 10 + 1},  // 1, -1, -1, 1
      {"D12", 1000 + 100 + 10 - 1},   {"D0", 1000 - 100 - 10 - 1},
      {"1,1,-1,0,", 1000 + 100 - 10}, {"0.5,-2,1,1,", 500 - 200 + 10 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coef);
    UseRetu({RetuRule("R1", "1,2,3,4,", c.coef, kProbe)});
    g.gErr_Count = 0;
    Run();
    // kProbe's lower bound 1.0E+13 makes every rule fail here, so gRetu_Diff always records the
    // weighted sum.
    EXPECT_EQ(g.gErr_Count, 1);
    // gRetu_Col is indexed by rule, then by matrix column.
    EXPECT_EQ(g.gRetu_Col.at(1, 1), 1);
    EXPECT_DOUBLE_EQ(g.gRetu_Diff.at(1, 1), c.sum);
  }
  EXPECT_TRUE(ui.msgs.empty());
}

// Under "D" three filled terms allow the total to exceed its details by up to 1 but never to fall
// short: 100 - 60 - 39 = 1 passes, and 100 - 60 - 41 = -1 fails. A zero counts as filled, while an
// empty term narrows the band to [0, 0].
TEST_F(RetuTest, AutomaticToleranceFollowsTheNonEmptyTerms) {
  struct Case {
    const char* name;
    std::vector<run::Variant> column;  // total, detail, detail
    bool fails;
    double diff;
  };
  const Case cases[] = {
      {"total exceeds details by 1 of 1 allowed", {100, 60, 39}, false, 0},
      {"total short of its details", {100, 60, 41}, true, -1},
      {"exact", {100, 60, 40}, false, 0},
      {"one detail empty: nothing allowed", {100, 60, kBlank}, true, 40},
      {"a zero term counts both ways", {100, 0, 100}, false, 0},
      {"all empty", {kBlank, kBlank, kBlank}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each matrix row has the one column numbered 5, filled with one term of the case.
    PutMatrix({1, 2, 3}, {"", "5"}, {{c.column[0]}, {c.column[1]}, {c.column[2]}});
    UseRetu({RetuRule("R1", "1,2,3,", "D", "D")});
    g.gErr_Count = 0;
    Run();
    EXPECT_EQ(g.gErr_Count, c.fails ? 1 : 0);
    EXPECT_EQ(g.gRetu_Col.at(1, 1), c.fails ? 1 : 0);
    EXPECT_DOUBLE_EQ(g.gRetu_Diff.at(1, 1), c.diff);
  }
}

// The codes are matched against the row keys with one decimal, so 7.2 finds the noisy k72 and
// ZT001 names the first row code. 7.15 matches no row and adds nothing, which is why the sum is 1
// + 20 + 300 + 4000.
TEST_F(RetuTest, RowCodesMatchWithOneDecimal) {
  // Line 7 and its two unnumbered lines, built as the matrix builder adds 0.1.
  const double k71 = 7 + 0.1;
  const double k72 = k71 + 0.1;
  ASSERT_NE(k72, 7.2);  // binary noise the matching must absorb
  PutMatrix({7, k71, k72, 8}, {"", "5"}, {{1}, {20}, {300}, {4000}});
  UseRetu({RetuRule("R1", "7.2,7.1,8,7.15,ZT001,", "1,1,1,1,1,", kProbe)});
  Run();
  EXPECT_DOUBLE_EQ(g.gRetu_Diff.at(1, 1), 300 + 20 + 4000 + 1);
  // Each element's matrix row; 7.15 is no row code.
  EXPECT_EQ(g.gRetu_Row.at(1, 0), 3);
  EXPECT_EQ(g.gRetu_Row.at(1, 1), 2);
  EXPECT_EQ(g.gRetu_Row.at(1, 2), 4);
  EXPECT_EQ(g.gRetu_Row.at(1, 3), 0);
  EXPECT_EQ(g.gRetu_Row.at(1, 4), 1);
}

// 10 - 10 = 0 passes, yet the matched rows are still stored.
TEST_F(RetuTest, MatchedRowsAreRecordedWhenTheRulePasses) {
  PutMatrix({1, 2}, {"", "5"}, {{10}, {10}});
  UseRetu({RetuRule("R1", "2,1,", "D", "D")});
  Run();
  EXPECT_EQ(g.gErr_Count, 0);
  EXPECT_EQ(g.gRetu_Row.at(1, 0), 2);
  EXPECT_EQ(g.gRetu_Row.at(1, 1), 1);
}

// The last argument marks column 12 with "0", so it is never checked. "11," names the exempt
// column by its number. R1's column 10 fails with 100 - 1 = 99. The exempt column sums to 0, which
// passes "D" but fails R2's lower bound of 1.
TEST_F(RetuTest, ExemptAndUncheckedColumnsNeverFail) {
  // Columns 10, 11, 12; 11 is exempt, 12 is not subject to the column checks.
  PutMatrix({1, 2}, {"", "10", "11", "12"}, {{100, 100, 100}, {1, 1, 1}}, {"", "1", "1", "0"});
  UseRetu({RetuRule("R1", "1,2,", "D", "D", "11,"), RetuRule("R2", "1,2,", "D", "1,Max,", "11,")});
  Run();
  // R1: column 10 fails; R2: the exempt column's sum 0 is below its lower bound 1.
  EXPECT_EQ(g.gRetu_Col.at(1, 1), 1);
  EXPECT_EQ(g.gRetu_Col.at(1, 2), 0);
  EXPECT_EQ(g.gRetu_Col.at(1, 3), 0);
  EXPECT_EQ(g.gRetu_Col.at(2, 1), 0);
  EXPECT_EQ(g.gRetu_Col.at(2, 2), 1);
  EXPECT_DOUBLE_EQ(g.gRetu_Diff.at(2, 2), 0);
  EXPECT_EQ(g.gRetu_Col.at(2, 3), 0);
  EXPECT_EQ(g.gErr_Count, 2);
}

// The rule's last letter ties it to a sheet part. On part 1 a G rule, and on part 2 an H rule,
// still runs but every weight is 0. Applied rules fail both columns with 100 - 10 - 20 = 70.
TEST_F(RetuTest, RuleOfTheOtherSheetPartWeighsNothing) {
  struct Case {
    int part;
    std::string code;
    std::string tolerance;
    int errors;
  };
  const Case cases[] = {
      {1, "R1G", "D", 0},       // zero sum within the automatic tolerance
      {1, "R1G", "1,Max,", 2},  // a lower bound of 1 fails every checked column
      {2, "R1G", "D", 2},       // part 2 applies a "G" rule
      {2, "R1H", "D", 0},      {1, "R1H", "D", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " on part " + std::to_string(c.part) + " with " + c.tolerance);
    PutMatrix({1, 2, 3}, {"", "5", "6"}, {{100, 100}, {10, 10}, {20, 20}});
    // Set before Run, since the check reads the current part.
    g.gSheet_Part = c.part;
    UseRetu({RetuRule(c.code, "1,2,3,", "D", c.tolerance)});
    g.gErr_Count = 0;
    Run();
    EXPECT_EQ(g.gErr_Count, c.errors);
  }
}

// An empty table is reported and gRetu_Col is left with an upper bound of 0.
TEST_F(RetuTest, AreaWithoutRulesIsReported) {
  PutMatrix({1}, {"", "5"}, {{1}});
  UseRetu({});
  Run();
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_EQ(ui.msgs[0].text, "Retu_Check テーブルに該当するレコードがありません。");
  EXPECT_EQ(g.gRetu_Col.UBound(1), 0);
  EXPECT_EQ(g.gErr_Count, 0);
}

// Both mismatches are reported by code. R9 uses its first three weights, 100 - 10 - 20 = 70, which
// kProbe fails.
TEST_F(RetuTest, CoefficientCountMismatch) {
  PutMatrix({1, 2, 3}, {"", "5"}, {{100}, {10}, {20}});
  UseRetu({RetuRule("R8", "1,2,3,", "1,-1,", kProbe), RetuRule("R9", "1,2,3,", "1,-1,-1,5,", kProbe)});
  Run();
  EXPECT_EQ(ui.Texts(),
            (std::vector<std::string>{"Retu_Chkの要素数が不一致\rCODE R8", "Retu_Chkの要素数が不一致\rCODE R9"}));
  // Too few coefficients: the rule is not applied; extra ones are never read.
  EXPECT_EQ(g.gRetu_Col.at(1, 1), 0);
  EXPECT_EQ(g.gRetu_Col.at(2, 1), 1);
  EXPECT_DOUBLE_EQ(g.gRetu_Diff.at(2, 1), 70);
  EXPECT_EQ(g.gErr_Count, 1);
}

// Each faulty rule is reported once, with its code and an exclamation icon, and leaves no mark.
// The following rule GOOD still runs.
TEST_F(RetuTest, FaultyRuleIsReportedByCodeAndTheNextRuleStillRuns) {
  struct Case {
    const char* name;
    db::RuleRow faulty;
    std::string says;  // part of the report
  };
  PutMatrix({1, 2, 3, 4}, {"", "5"}, {{100}, {10}, {20}, {30}});
  // The last case is "1" followed by 403 commas, more elements than the 201 Kanma_Count will
  // count, and the report names 201.
  const Case cases[] = {
      {"hex digit beyond the list", RetuRule("BAD", "1,2,3,4,", "DA", "D"), "「DA」の A が行コードの数 4"},
      {"not a hex digit", RetuRule("BAD", "1,2,3,4,", "DZ", "D"), "「DZ」"},
      {"one bound", RetuRule("BAD", "1,2,", "D", "5,"), "許容範囲 (項目 7)「5,」に下限と上限"},
      {"word as bound", RetuRule("BAD", "1,2,", "D", "low,5,"), "「low」が数値ではありません"},
      {"word as coefficient", RetuRule("BAD", "1,2,", "1,x,", "D"), "係数 (項目 6) の「x」"},
      {"word as row code", RetuRule("BAD", "1,two,", "D", "D"), "行コード (項目 5) の「two」"},
      {"empty row codes", RetuRule("BAD", "", "D", "D"), "行コード (項目 5) が空です"},
      {"row token beyond the area", RetuRule("BAD", "1,ZT009,", "D", "D"), "「ZT009」の行 9"},
      {"too many elements", RetuRule("BAD", std::string(202 * 2, ',').replace(0, 1, "1"), "D", "D"), "201"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.msgs.clear();
    UseRetu({c.faulty, RetuRule("GOOD", "1,2,3,4,", "D", "D")});
    g.gErr_Count = 0;
    Run();
    // ASSERT stops the case if the code is missing, before the count of the specific text is read.
    ASSERT_EQ(ui.Count("CODE BAD"), 1);
    EXPECT_EQ(ui.Count(c.says), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(ui.msgs.back().icon, run::Icon::Exclamation);
    EXPECT_EQ(g.gRetu_Col.at(1, 1), 0);
    // The next rule: 100 - 10 - 20 - 30 = 40, allowed [0, 2].
    EXPECT_EQ(g.gRetu_Col.at(2, 1), 1);
    EXPECT_EQ(g.gErr_Count, 1);
  }
}

// As in the row checks, the report comes first and then run::EndProgram ends the run.
TEST_F(RetuTest, ListWithoutTrailingCommaEndsTheProgram) {
  PutMatrix({1, 2}, {"", "5"}, {{1}, {1}});
  UseRetu({RetuRule("R1", "1,2", "D", "D")});
  EXPECT_THROW(Run(), run::EndProgram);
  EXPECT_EQ(ui.Count("カンマがありません。"), 1);
}

// Codes 9, 8 and 7 match nothing. Elements 3 and 4 record rows 2 and 1, and 3 - 3 = 0 passes.
TEST_F(RetuTest, RuleWithMoreRowCodesThanRowsRecordsEveryMatch) {
  PutMatrix({1, 2}, {"", "5"}, {{3}, {3}});
  UseRetu({RetuRule("R1", "9,8,7,2,1,", "0,0,0,1,-1,", "D")});
  Run();
  EXPECT_EQ(g.gErr_Count, 0);
  EXPECT_EQ(g.gRetu_Row.at(1, 3), 2);
  EXPECT_EQ(g.gRetu_Row.at(1, 4), 1);
}

// In doubles 0.3 - 0.1 - 0.2 is a tiny nonzero value, yet the exact band [0, 0] passes.
TEST_F(RetuTest, DecimalNoiseIsNoDifference) {
  PutMatrix({1, 2, 3}, {"", "4"}, {{0.3}, {0.1}, {0.2}});
  UseRetu({RetuRule("R1", "1,2,3,", "D", "0,0,")});
  Run();
  EXPECT_EQ(g.gErr_Count, 0);
}

// A row code compares as its text with one decimal reads back: a whole
// code as itself, a code with decimals rounded to one (7 + 0.1 + 0.1 is
// 7.2), zero without its sign, a code beyond the whole numbers formatted.
TEST(RowCode, ComparedAsItsTextWithOneDecimalReadsBack) {
  struct Case {
    double key;
    double expected;
  };
  const double seven_point_two = 7.0 + 0.1 + 0.1;
  for (const auto& [key, expected] : std::vector<Case>{{0.0, 0.0},
                                                       {-0.0, 0.0},
                                                       {3.0, 3.0},
                                                       {-12.0, -12.0},
                                                       {999.0, 999.0},
                                                       {123456789012345.0, 123456789012345.0},
                                                       {seven_point_two, 7.2},
                                                       {3.14, 3.1},
                                                       {-2.25, -2.3},
                                                       {0.04, 0.0},
                                                       {1e15, 1e15}}) {
    // Both patterns must give the same value for every key.
    for (const std::string_view pattern : {"#0.0", "##0.0"}) {
      const double got = checks::RowCodeAsCompared(key, pattern);
      EXPECT_EQ(got, expected) << key << " " << pattern;
      // -0.0 and 0.04 both come back as positive zero.
      if (got == 0.0) {
        EXPECT_FALSE(std::signbit(got)) << "zero keeps no sign";
      }
      // The result equals the formatted text parsed back, falling back to the key only if that
      // text fails to parse.
      EXPECT_EQ(got, run::ParseNumeric(run::Format(key, pattern)).value_or(key)) << key << " " << pattern;
    }
  }
}

}  // namespace
}  // namespace tally::test
