// Check_Cross: tolerance, blank flags, keep flag, same-table order, row-code
// and column matching, both phases, the finding record and "Final_End".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "inter_fixture.h"

namespace tally::test {
namespace {

using run::Variant;

// One side of a CrossCheck row.
struct CrossSide {
  // Field order follows the column order of one side in a CrossCheck rule row.
  std::string hyo_id;
  int sheet = 1;
  int area = 1;
  Variant code;
  std::string caption;
  std::string item;
  Variant column;
  std::string blank;
};

// Builds the 21-column rule row: id, side 1, side 2, then the message tail, note, formula and
// advice.
db::RuleRow CrossRule(int id, const CrossSide& s1, const CrossSide& s2, const std::string& tail = "",
                      const std::string& note = "", const std::string& formula = "", const Variant& advice = {}) {
  return {id,        s1.hyo_id, s1.sheet,  s1.area,  s1.code, s1.caption, s1.item,
          s1.column, s1.blank,  s2.hyo_id, s2.sheet, s2.area, s2.code,    s2.caption,
          s2.item,   s2.column, s2.blank,  tail,     note,    formula,    advice};
}

// The area under check is QTRV002001 sheet 2 area 1; its row code 2 in
// column 6 is compared with QTRV001001 sheet 2 area 1, code 7, column 5.
class CrossTest : public InterTest {
 protected:
  // Side 1 is this area's row code 2 in column 6, and side 2 is the kept table QTRV001001 at code
  // 7, column 5.
  CrossTest() {
    At("QTRV002001", 2, 1);
    here = {"QTRV002001", 2, 1, 2, "利益の内訳", "資金運用収益", 6, ""};
    there = {"QTRV001001", 2, 1, 7, "総括表", "経常収益", 5, ""};
  }
  // The matrix has row codes 1, 2, 3 and column numbers 5, 6, so cell lands exactly at code 2,
  // column 6.
  void PutCell(const Variant& cell) { PutMatrix({1, 2, 3}, {"5", "6"}, {{1, 1}, {1, cell}, {1, 1}}); }
  void Run(const std::vector<db::RuleRow>& rules) { checks::Check_Cross(g, rules, kept); }

  CrossSide here, there;
};

// Value keeps a row with 1234.5, NoRow keeps the table with no rows, and NoTable keeps nothing.
enum class Kept { Value, NoRow, NoTable };

struct DiffCase {
  const char* name;
  Variant cell;
  std::string blank_here;
  Kept kept;
  std::string blank_there;
  // When set, diff is side 2 − side 1, e.g. 1234.5 − 1234.498 = 0.002.
  std::optional<double> diff;  // the difference shown, or no finding
};
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

class CrossDiffTest : public CrossTest, public ::testing::WithParamInterface<DiffCase> {};

TEST_P(CrossDiffTest, ComparesWithTheKeptValue) {
  const DiffCase& c = GetParam();
  PutCell(c.cell);
  if (c.kept == Kept::Value) kept.Row("QTRV001001", 2, 1, "経常収益", "7", {1234.5});
  if (c.kept == Kept::NoRow) kept.EmptyTable("QTRV001001");
  here.blank = c.blank_here;
  there.blank = c.blank_there;
  Run({CrossRule(1, here, there)});
  if (!c.diff) {
    EXPECT_TRUE(shown.empty()) << c.name;
    return;
  }
  ASSERT_EQ(shown.size(), 1u) << c.name;
  // EXPECT_NEAR absorbs the binary rounding of decimal differences such as 0.002.
  EXPECT_NEAR(shown[0].values[2].Number(), *c.diff, 1e-9) << c.name;
  EXPECT_NEAR(shown[0].values[1].Number() - shown[0].values[0].Number(), *c.diff, 1e-9) << c.name;
}

// A difference of 0.001 passes and 0.002 is reported. A blank cell with flag B skips the rule, and
// so does an empty string. Without B, a blank side counts as 0 (1234.5 − 0 or 0 − 5). A table
// never kept gives no finding.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrossDiffTest,
    ::testing::Values(DiffCase{"equal", 1234.5, "", Kept::Value, "", std::nullopt},
                      DiffCase{"diff 0.001 is no finding", 1234.499, "", Kept::Value, "", std::nullopt},
                      DiffCase{"diff 0.002", 1234.498, "", Kept::Value, "", 0.002},
                      DiffCase{"diff -0.002", 1234.502, "", Kept::Value, "", -0.002},
                      DiffCase{"blank here with B", Variant(), "B", Kept::Value, "", std::nullopt},
                      DiffCase{"blank here without B counts 0", Variant(), "", Kept::Value, "", 1234.5},
                      DiffCase{"dash here with B", Variant(""), "B", Kept::Value, "", std::nullopt},
                      DiffCase{"no kept row with B", 5.0, "", Kept::NoRow, "B", std::nullopt},
                      DiffCase{"no kept row without B counts 0", 5.0, "", Kept::NoRow, "", -5.0},
                      DiffCase{"table never kept", 5.0, "", Kept::NoTable, "", std::nullopt}),
    CaseName<DiffCase>);

// The tail is appended to the fixed message, and the second table slot gets a button and the
// index. Each caption is "caption ／ item", the numeric advice 12 becomes "12", and gWarn_Count
// counts the finding.
TEST_F(CrossTest, FillsTheFindingRecord) {
  PutCell(1234.498);
  kept.Row("QTRV001001", 2, 1, "経常収益", "7", {1234.5});
  Run({CrossRule(1, here, there, "（経常収益）", "注意書き", "A=B", 12)});
  ASSERT_EQ(shown.size(), 1u);
  const Shown& s = shown[0];
  EXPECT_EQ(s.title, "他の表との相違点");
  EXPECT_EQ(s.message, "他の表の数字と整合性がありません。（経常収益）");
  EXPECT_EQ(s.tables, (std::vector<std::string>{"", "QTRV001001"}));
  EXPECT_EQ(s.buttons, (std::vector<bool>{false, true}));
  EXPECT_EQ(s.table_idx, 1);
  EXPECT_EQ(s.captions, (std::array<std::string, 6>{"利益の内訳 ／ 資金運用収益", "総括表 ／ 経常収益",
                                                    "上記の差額　　      ", "", "", ""}));
  EXPECT_EQ(s.values[0], Variant(1234.498));
  EXPECT_EQ(s.values[1], Variant(1234.5));
  for (int i = 3; i < 6; ++i) EXPECT_TRUE(s.values[i].IsBlank());
  EXPECT_EQ(s.notes, (std::array<std::string, 2>{"注意書き", "A=B"}));
  EXPECT_EQ(s.advice, "12");
  EXPECT_EQ(g.gWarn_Count, 1);
}

// gHozon_Flag becomes "ON" whenever a rule of this area has side 2 at a later area of this table,
// whatever the rule order. It becomes "OFF" when all of the area's rules point elsewhere, and it
// is untouched when no rule belongs to this area.
TEST_F(CrossTest, KeepFlagIsOnWhenAnyRuleOfTheAreaStaysInItsTable) {
  PutCell(1.0);
  CrossSide same_table = there;
  same_table.hyo_id = "QTRV002001";
  same_table.sheet = 3;  // a later area: not compared here
  const db::RuleRow other = CrossRule(1, here, there);
  const db::RuleRow same = CrossRule(2, here, same_table);
  CrossSide elsewhere = here;
  elsewhere.area = 2;
  const db::RuleRow not_here = CrossRule(3, elsewhere, same_table);
  struct Case {
    const char* name;
    std::vector<db::RuleRow> rules;
    std::string before, after;
  } cases[] = {
      {"other table only", {other}, "ON", "OFF"},
      {"same table after another", {other, same}, "", "ON"},
      {"same table first", {same, other}, "", "ON"},
      {"no rule of this area", {not_here}, "ON", "ON"},
  };
  for (const Case& c : cases) {
    g.gHozon_Flag = c.before;
    Run(c.rules);
    EXPECT_EQ(g.gHozon_Flag, c.after) << c.name;
  }
}

// This area is sheet 2, area 3. Side 2 is compared only when it lies earlier: sheet 2 area 2, or
// sheet 1 area 5, which counts as earlier because the sheet is compared first. Later areas cost no
// lookup.
TEST_F(CrossTest, WithinOneTableOnlyAnEarlierAreaIsCompared) {
  At("QTRV002001", 2, 3);
  here.area = 3;
  PutCell(1.0);
  // Side 2 at this very area is not compared in phase A; phase B then meets
  // the rule with this area on both sides (one lookup, no finding).
  struct Case {
    int sheet, area;
    bool compared;
    int lookups;
  } cases[] = {{2, 3, false, 1}, {2, 2, true, 1}, {2, 4, false, 0}, {1, 5, true, 1}, {3, 1, false, 0}};
  for (const Case& c : cases) {
    // A fresh MemoryKept resets lookups and rows between cases.
    kept = MemoryKept();
    shown.clear();
    kept.Row("QTRV002001", c.sheet, c.area, "", "7", {99.0});
    CrossSide same_table = there;
    same_table.hyo_id = "QTRV002001";
    same_table.sheet = c.sheet;
    same_table.area = c.area;
    Run({CrossRule(1, here, same_table)});
    EXPECT_EQ(shown.size(), c.compared ? 1u : 0u) << "side 2 at sheet " << c.sheet << " area " << c.area;
    EXPECT_EQ(kept.lookups, c.lookups) << "side 2 at sheet " << c.sheet << " area " << c.area;
  }
}

// The last key is built by repeated addition, so it need not equal the literal 3.2. Codes are
// compared to one decimal, so "3.1" still finds the middle row, and of the two columns numbered 6
// the later one (20) is read.
TEST_F(CrossTest, CodesCompareToOneDecimalAndTheLastColumnOfANumberIsUsed) {
  // Row codes 3, 3.1, 3.2 as the matrix builder makes them (3 + 0.1 + 0.1);
  // two columns carry the number 6.
  PutMatrix({3, 3 + 0.1, 3 + 0.1 + 0.1}, {"6", "6"}, {{1, 2}, {10, 20}, {100, 200}});
  here.code = "3.1";
  kept.Row("QTRV001001", 2, 1, "", "7", {99.0});
  Run({CrossRule(1, here, there)});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].values[0], Variant(20.0));
}

// This area is side 2, yet the captions still put it first and the other table second. The
// difference is other − this: 100 − 90 = 10.
TEST_F(CrossTest, PhaseBComparesTheAreaAsSideTwo) {
  PutCell(90.0);
  kept.Row("QTRV001001", 2, 1, "", "7", {100.0});
  g.gHozon_Flag = "";
  // Side 1 is the other table, side 2 this area.
  Run({CrossRule(1, there, here, "末尾")});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].captions[0], "利益の内訳 ／ 資金運用収益");
  EXPECT_EQ(shown[0].captions[1], "総括表 ／ 経常収益");
  EXPECT_EQ(shown[0].tables[1], "QTRV001001");
  EXPECT_EQ(shown[0].values[2], Variant(10.0));
  EXPECT_EQ(shown[0].message, "他の表の数字と整合性がありません。末尾");
  EXPECT_EQ(g.gHozon_Flag, "") << "phase B does not touch the keep flag";
}

// Side 1 lies at sheet 3, after this area in the same table, yet it is compared. The earlier-area
// rule of phase A does not apply here.
TEST_F(CrossTest, PhaseBHasNoSameTableOrderRule) {
  // Side 1 a later area of the same table, side 2 this area: compared.
  PutCell(90.0);
  CrossSide later = here;
  later.sheet = 3;
  later.code = 1;
  later.column = 5;
  kept.Row("QTRV002001", 3, 1, "", "1", {100.0});
  Run({CrossRule(1, later, here)});
  EXPECT_EQ(shown.size(), 1u);
}

// Rules 2 and 3 would each add a finding, so a single finding shows that Final_End ends both
// phases.
TEST_F(CrossTest, FinalEndStopsBothPhases) {
  PutCell(90.0);
  kept.Row("QTRV001001", 2, 1, "", "7", {100.0});
  ui.inter_table_answers = {"Final_End"};
  Run({CrossRule(1, here, there), CrossRule(2, here, there), CrossRule(3, there, here)});
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(g.gAnswer, "Final_End");
}

// Rule 5's code 4.5 matches no row and rule 6's column 9 matches no column. Each gets its own
// notice naming CrossCheck and its ID, and rule 7 is still evaluated.
TEST_F(CrossTest, ARuleMatchingNoRowOrColumnIsReportedAndTheRunGoesOn) {
  PutCell(90.0);
  kept.Row("QTRV001001", 2, 1, "", "7", {100.0});
  CrossSide bad_code = here, bad_column = here;
  bad_code.code = 4.5;
  bad_column.column = 9;
  Run({CrossRule(5, bad_code, there), CrossRule(6, bad_column, there), CrossRule(7, here, there)});
  ASSERT_EQ(ui.msgs.size(), 2u);
  EXPECT_NE(ui.msgs[0].text.find("CrossCheck"), std::string::npos);
  EXPECT_NE(ui.msgs[0].text.find("ID 5"), std::string::npos);
  EXPECT_NE(ui.msgs[0].text.find("4.5"), std::string::npos);
  EXPECT_NE(ui.msgs[1].text.find("ID 6"), std::string::npos);
  EXPECT_EQ(shown.size(), 1u) << "the good rule after them is still evaluated";
}

TEST_F(CrossTest, RulesWithNegativeOrBlankIdTakeNoPart) {
  PutCell(90.0);
  kept.Row("QTRV001001", 2, 1, "", "7", {100.0});
  db::RuleRow blank_id = CrossRule(0, here, there);
  // Column 0 is the rule ID; a blank ID is skipped just like −1, with no lookup at all.
  blank_id[0] = Variant();
  Run({CrossRule(-1, here, there), blank_id});
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(kept.lookups, 0);
}

}  // namespace
}  // namespace tally::test
