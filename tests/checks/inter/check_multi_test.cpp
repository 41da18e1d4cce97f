// Check_Multi and its special groups: ranges "D" and explicit, the keep flag
// and the group that closes at its last area, suspension by "B", "Z" and
// subtotal lines, the product groups in logarithms with their reference
// line, groups too large to show, rules that match nothing, "Final_End".
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "inter_fixture.h"

namespace tally::test {
namespace {

using run::Variant;

// The defaults put a member at this area's column 5 with coefficient 1 and range "D", so a test
// sets only the fields it varies.
struct Member {
  int main_no = 1;
  int sub_no = 1;
  std::string hyo_id = "QTRV004101";
  int sheet = 1;
  int area = 1;
  Variant code;
  std::string caption = "";
  std::string item = "";
  Variant column = 5;
  Variant coefficient = 1;
  Variant range = "D";
  std::string flag = "";
  std::string message = "";
  std::string note = "";
  std::string formula = "";
  Variant advice;
};

// Builds the 16-column Multi rule row; column 5 is the row code and column 11 the flag, which
// tests overwrite directly.
db::RuleRow Row(const Member& m) {
  return {m.main_no, m.sub_no,      m.hyo_id, m.sheet, m.area,    m.code, m.caption, m.item,
          m.column,  m.coefficient, m.range,  m.flag,  m.message, m.note, m.formula, m.advice};
}

// The area under check is QTRV004101 sheet 1 area 1, column number 5.
class MultiTest : public InterTest {
 protected:
  MultiTest() { At("QTRV004101", 1, 1); }
  void Run(const std::vector<db::RuleRow>& rules) { checks::Check_Multi(g, rules, kept); }
  // A column of values with row codes 1, 2, ...
  void PutColumn(const std::vector<Variant>& values) {
    std::vector<double> keys;
    std::vector<std::vector<Variant>> rows;
    for (std::size_t i = 0; i < values.size(); ++i) {
      keys.push_back(static_cast<double>(i + 1));
      rows.push_back({values[i]});
    }
    PutMatrix(keys, {"5"}, rows);
  }
  // Members of group 1 at row codes 1..n of this area, with the range given.
  std::vector<db::RuleRow> HereGroup(int n, const Variant& range) {
    std::vector<db::RuleRow> rules;
    for (int i = 1; i <= n; ++i) {
      Member m;
      m.sub_no = i;
      m.code = i;
      m.item = "項目" + std::to_string(i);
      m.range = range;
      rules.push_back(Row(m));
    }
    return rules;
  }
};

struct RangeCase {
  const char* name;
  std::vector<Variant> values;
  Variant range;
  std::optional<double> sum;  // the sum shown, or no finding
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class MultiRangeTest : public MultiTest, public ::testing::WithParamInterface<RangeCase> {};

// With n members, the difference sits in slot n, right after the members.
TEST_P(MultiRangeTest, SumMustLieInTheRange) {
  const RangeCase& c = GetParam();
  PutColumn(c.values);
  Run(HereGroup(static_cast<int>(c.values.size()), c.range));
  if (!c.sum) {
    EXPECT_TRUE(shown.empty()) << c.name;
    return;
  }
  ASSERT_EQ(shown.size(), 1u) << c.name;
  const std::size_t n = c.values.size();
  EXPECT_EQ(shown[0].captions[n], "上記の差額") << c.name;
  EXPECT_EQ(shown[0].values[n], Variant(*c.sum)) << c.name;
}

// Range "D" allows one unit per non-blank value beyond the first: 3 values allow ±2, so a sum of 1
// passes and 3 fails, while a single value allows only 0. An explicit range "lo,hi," is inclusive,
// so 5 passes in "-5,5," and 6 fails. Min and Max leave that side open.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiRangeTest,
    ::testing::Values(RangeCase{"D allows one per value beyond the first", {100, -60, -39}, "D", std::nullopt},
                      RangeCase{"D exceeded", {100, -60, -37}, "D", 3.0},
                      RangeCase{"D with one non-blank value allows 0", {5, Variant(), Variant()}, "D", 5.0},
                      RangeCase{"D with one non-blank value and sum 0", {0, Variant(), Variant()}, "D", std::nullopt},
                      RangeCase{"zero range rejects 1", {1, 0}, "0,0,", 1.0},
                      RangeCase{"zero range accepts 0", {1, -1}, "0,0,", std::nullopt},
                      RangeCase{"Min and Max accept anything", {1e9, 5}, "Min,Max,", std::nullopt},
                      RangeCase{"bounds are inclusive", {3, 2}, "-5,5,", std::nullopt},
                      RangeCase{"above the upper bound", {3, 3}, "-5,5,", 6.0}),
    CaseName<RangeCase>);

// The group spans areas 1 and 3 of this table plus a kept table, with coefficients +1, −1, −1 and
// range 0.
TEST_F(MultiTest, AGroupOverAreasOneAndThreeClosesAtAreaThree) {
  Member a, b, other;
  a.code = 1, a.caption = "資産", a.item = "現金";
  b.area = 3, b.sub_no = 2, b.code = 1, b.caption = "資産", b.item = "預け金", b.coefficient = -1;
  other.sub_no = 3, other.hyo_id = "QTRV001001", other.sheet = 2, other.code = 4, other.caption = "総括表";
  other.item = "預金", other.coefficient = -1;
  a.range = b.range = other.range = "0,0,";
  a.message = "使われない";
  b.message = "合計が合いません";  // the first collected member's message is shown
  const std::vector<db::RuleRow> rules = {Row(a), Row(b), Row(other)};

  // Area 1: kept at once for area 3, nothing evaluated.
  PutColumn({100});
  // The group's last area in this table is area 3, so at area 1 it is only kept for later.
  g.gHozon_Flag = "OFF";
  Run(rules);
  EXPECT_EQ(g.gHozon_Flag, "ON");
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(kept.lookups, 0);

  // Area 3: area 1 comes from the kept data.
  At("QTRV004101", 1, 3);
  g.gHozon_Flag = "OFF";
  kept.Row("QTRV004101", 1, 1, "現金", "1", {100});
  kept.Row("QTRV001001", 2, 1, "預金", "4", {0});
  // The sum is 100 − 90 − 0 = 10, outside 0, so the group is reported once.
  PutColumn({90});
  Run(rules);
  EXPECT_EQ(g.gHozon_Flag, "OFF") << "no later area of this table belongs to the group";
  ASSERT_EQ(shown.size(), 1u);
  const Shown& s = shown[0];
  EXPECT_EQ(s.title, "他の表との相違点");
  EXPECT_EQ(s.message, "合計が合いません");
  // The member of this area first, as "本表", then the kept ones in order.
  EXPECT_EQ(s.captions,
            (std::array<std::string, 6>{"本表 ／ 預け金", "資産 ／ 現金", "総括表 ／ 預金", "上記の差額", "", ""}));
  EXPECT_EQ(s.values[0], Variant(90.0));
  EXPECT_EQ(s.values[1], Variant(100.0));
  EXPECT_EQ(s.values[3], Variant(10.0));
  // Every table slot is listed, but only the other table gets a button.
  EXPECT_EQ(s.tables, (std::vector<std::string>{"QTRV004101", "QTRV004101", "QTRV001001", "", ""}));
  EXPECT_EQ(s.buttons, (std::vector<bool>{false, false, true, false, false}));
}

// Sheet 1 area 10 gives 20 and sheet 2 area 1 gives 21, so the later member is still ahead and the
// group waits.
TEST_F(MultiTest, AGroupWithAMemberInALaterAreaWaits) {
  // Sheet 1 area 10 is before sheet 2 area 1 (sheet x 10 + area).
  At("QTRV004101", 1, 10);
  Member here, later;
  here.area = 10, here.code = 1;
  later.sheet = 2, later.area = 1, later.code = 1;
  PutColumn({5});
  Run({Row(here), Row(later)});
  EXPECT_EQ(g.gHozon_Flag, "ON");
  EXPECT_TRUE(shown.empty());
}

struct SuspendCase {
  const char* name;
  bool table_kept;
  bool row_kept;
  std::string hyo_id;
  std::string flag;
  std::optional<double> sum;
};
void PrintTo(const SuspendCase& c, std::ostream* os) { *os << c.name; }

class MultiSuspendTest : public MultiTest, public ::testing::WithParamInterface<SuspendCase> {};

// This area holds 100, and the second member has coefficient 1 and range 0. When it counts as 0,
// the sum is 100 and shows in slot 2; when it suspends, the group shows nothing.
TEST_P(MultiSuspendTest, MissingValuesSuspendOrCountZero) {
  const SuspendCase& c = GetParam();
  PutColumn({100});
  if (c.table_kept && c.row_kept) kept.Row("QTRV001001", 2, 1, "", "4", {Variant()});
  if (c.table_kept && !c.row_kept) kept.EmptyTable("QTRV001001");
  Member here, other;
  here.code = 1, here.range = other.range = "0,0,";
  other.sub_no = 2, other.hyo_id = c.hyo_id, other.sheet = 2, other.code = 4, other.flag = c.flag;
  Run({Row(here), Row(other)});
  if (!c.sum) {
    EXPECT_TRUE(shown.empty()) << c.name;
    return;
  }
  ASSERT_EQ(shown.size(), 1u) << c.name;
  EXPECT_EQ(shown[0].values[2], Variant(*c.sum)) << c.name;
}

// A table never kept suspends the group unless the flag is Z. An empty kept table counts 0 unless
// the flag is B. A blank kept cell with B suspends, and a "SubTotal" member always suspends.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiSuspendTest,
    ::testing::Values(SuspendCase{"never kept suspends", false, false, "QTRV001001", "", std::nullopt},
                      SuspendCase{"never kept with Z counts 0", false, false, "QTRV001001", "Z", 100.0},
                      SuspendCase{"no kept row with B suspends", true, false, "QTRV001001", "B", std::nullopt},
                      SuspendCase{"no kept row counts 0", true, false, "QTRV001001", "", 100.0},
                      SuspendCase{"blank kept cell with B suspends", true, true, "QTRV001001", "B", std::nullopt},
                      SuspendCase{"subtotal line suspends", false, false, "SubTotal", "", std::nullopt}),
    CaseName<SuspendCase>);

TEST_F(MultiTest, ABlankCellOfThisAreaWithBSuspends) {
  PutColumn({Variant(), 7});
  std::vector<db::RuleRow> rules = HereGroup(2, "0,0,");
  // Column 11 is the flag, so member 1's blank cell carries B and suspends the whole group despite
  // the 7.
  rules[0][11] = Variant("B");
  Run(rules);
  EXPECT_TRUE(shown.empty());
}

// The special group of the worked example: 1234 (kept, allowance 0.5) x 100
// (the power of ten) / 5000 (this area, allowance 0.5, reference "*") must
// equal the ratio of this area's row 2.
class TokusyuTest : public MultiTest {
 protected:
  std::vector<db::RuleRow> Group(const Variant& last_range) {
    Member profit, power, funds, ratio;
    // Group 9 multiplies rather than adds. "Tokusyu" with flag "2" supplies 10^2, a coefficient of
    // −1 puts a value in the denominator, and flag "*" marks the member whose reference value is
    // shown.
    profit.main_no = power.main_no = funds.main_no = ratio.main_no = 9;
    profit.sub_no = 1, profit.hyo_id = "QTRV001001", profit.sheet = 2, profit.code = 7;
    profit.caption = "総括表", profit.item = "業務純益", profit.range = 0.5;
    power.sub_no = 2, power.hyo_id = "Tokusyu", power.sheet = 0, power.area = 0, power.code = 0;
    power.range = 0, power.flag = "2";
    funds.sub_no = 3, funds.code = 1, funds.item = "資金量", funds.coefficient = -1, funds.range = 0.5;
    funds.flag = "*";
    ratio.sub_no = 4, ratio.code = 2, ratio.item = "利回り", ratio.coefficient = -1, ratio.range = last_range;
    ratio.message = "利回りが合いません", ratio.note = "注", ratio.formula = "業務純益×100÷資金量";
    ratio.advice = 31;
    kept.Row("QTRV001001", 2, 1, "業務純益", "7", {1234});
    return {Row(profit), Row(power), Row(funds), Row(ratio)};
  }
};

// 1234 × 100 / 5000 = 24.68. The cases suggest each allowance widens its value: 1234.5 × 100 /
// 4999.5 ≈ 24.6925 still covers 24.69 − 0.005, but not 24.7 − 0.005; 1233.5 × 100 / 5000.5 ≈
// 24.6675 rules out 24.66 + 0.005.
TEST_F(TokusyuTest, TheRatioMustMatchTheProductWithinTheAllowances) {
  struct Case {
    double ratio;
    bool finding;
  } cases[] = {{24.68, false}, {24.69, false}, {24.7, true}, {24.66, true}};
  for (const Case& c : cases) {
    shown.clear();
    PutColumn({5000, c.ratio});
    Run(Group(0.005));
    EXPECT_EQ(shown.size(), c.finding ? 1u : 0u) << "ratio " << c.ratio;
  }
}

TEST_F(TokusyuTest, TheFindingShowsTheLevelsAndTheReferenceValue) {
  PutColumn({5000, 24.7});
  Run(Group(0.005));
  ASSERT_EQ(shown.size(), 1u);
  const Shown& s = shown[0];
  EXPECT_EQ(s.message, "利回りが合いません");
  // The power member has empty caption and item, hence " ／ ". The fourth slot shows the reference
  // value instead of a difference.
  EXPECT_EQ(s.captions,
            (std::array<std::string, 6>{"総括表 ／ 業務純益", " ／ ", "本表 ／ 資金量", "（参考値）", "", ""}));
  EXPECT_EQ(s.values[0], Variant(1234.0));
  EXPECT_EQ(s.values[1], Variant(100.0));
  EXPECT_EQ(s.values[2], Variant(5000.0));
  // 1234 x 100 / 24.7 = 4995.95..., rounded down to the allowance 0.5.
  EXPECT_EQ(s.values[3], Variant(4995.5));
  // The power member's table slot reads "Tokusyu" but gets no button; only the kept table does.
  EXPECT_EQ(s.tables, (std::vector<std::string>{"QTRV001001", "Tokusyu", "QTRV004101", "", ""}));
  EXPECT_EQ(s.buttons, (std::vector<bool>{true, false, false, false, false}));
  EXPECT_EQ(s.notes, (std::array<std::string, 2>{"注", "業務純益×100÷資金量"}));
  EXPECT_EQ(s.advice, "31");
}

// With a range on the last member, the whole product 24.68 / ratio must lie in [0.99, 1.01]. For
// 24.7 that is ≈ 0.9992 and passes; for 25 it is 0.9872 and fails. The product itself then fills
// slot 3, captioned "本表".
TEST_F(TokusyuTest, ALastLevelWithARangeShowsTheProduct) {
  struct Case {
    double ratio;
    bool finding;
  } cases[] = {{24.7, false}, {24.68 / 1.0099, false}, {25.0, true}, {24.68 / 1.02, true}};
  for (const Case& c : cases) {
    shown.clear();
    PutColumn({5000, c.ratio});
    Run(Group("0.99,1.01,"));
    ASSERT_EQ(shown.size(), c.finding ? 1u : 0u) << "ratio " << c.ratio;
    if (!c.finding) continue;
    EXPECT_EQ(shown[0].captions[3], "本表");
    EXPECT_NEAR(shown[0].values[3].Number(), 1234.0 * 100 / 5000 / c.ratio, 1e-9) << "ratio " << c.ratio;
  }
}

TEST_F(TokusyuTest, AGroupThatCannotBeEvaluatedIsNamed) {
  PutColumn({5000, 0});  // a ratio of 0 has no logarithm
  Run(Group(0.005));
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_NE(ui.msgs[0].text.find("Multi_Chk"), std::string::npos);
  EXPECT_NE(ui.msgs[0].text.find("Main_No 9"), std::string::npos);
}

TEST_F(TokusyuTest, MoreThanSixLevelsAreNamed) {
  std::vector<db::RuleRow> rules = Group(0.005);
  // Rows 3 to 5 serve the three extra members, so group 9 has seven members, more than six levels,
  // and is reported instead of evaluated.
  PutColumn({5000, 24.68, 1, 1, 1});
  for (int sub = 5; sub <= 7; ++sub) {
    Member extra;
    extra.main_no = 9, extra.sub_no = sub, extra.code = sub - 2;
    rules.push_back(Row(extra));
  }
  Run(rules);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(ui.Count("Main_No 9"), 1);
}

// Seven ones sum to 7 against range 0. Only five members fit the view, so slot 5 carries the
// difference, and a notice names group 1.
TEST_F(MultiTest, AGroupOfMoreThanFiveEntriesShowsFiveAndTheSum) {
  PutColumn({1, 1, 1, 1, 1, 1, 1});
  Run(HereGroup(7, "0,0,"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(ui.Count("Main_No 1"), 1) << "the user learns that the group is larger than the view";
  for (int k = 0; k < 5; ++k) EXPECT_EQ(shown[0].captions[k], "本表 ／ 項目" + std::to_string(k + 1));
  EXPECT_EQ(shown[0].captions[5], "上記の差額");
  EXPECT_EQ(shown[0].values[5], Variant(7.0));
  EXPECT_EQ(shown[0].tables.size(), 5u);
}

TEST_F(MultiTest, AMemberMatchingNoRowIsNamedAndOtherGroupsGoOn) {
  PutColumn({1, 2});
  std::vector<db::RuleRow> rules = HereGroup(2, "0,0,");
  // Column 5 is the code, and no row has code 8.5.
  rules[1][5] = Variant(8.5);  // no row code 8.5
  Member lone;
  lone.main_no = 2, lone.code = 2, lone.range = "0,0,";
  rules.push_back(Row(lone));
  Run(rules);
  EXPECT_EQ(ui.Count("Main_No 1"), 1);
  EXPECT_EQ(ui.Count("8.5"), 1);
  ASSERT_EQ(shown.size(), 1u) << "group 2 is still evaluated";
  // Group 2 has one member, so its difference 2 sits in slot 1.
  EXPECT_EQ(shown[0].values[1], Variant(2.0));
}

TEST_F(MultiTest, AFaultyRangeIsNamedAndOtherGroupsGoOn) {
  // Each range has one bound, bounds that aren't numbers, or nothing. Each is reported for group 1
  // while group 2 still produces its finding.
  for (const char* range : {"5,", "ZT009,ZT010,", ""}) {
    ui.msgs.clear();
    shown.clear();
    PutColumn({1, 2});
    Member bad, good;
    bad.code = 1, bad.range = range;
    good.main_no = 2, good.code = 2, good.range = "0,0,";
    Run({Row(bad), Row(good)});
    EXPECT_EQ(ui.Count("Main_No 1"), 1) << "range \"" << range << "\"";
    EXPECT_EQ(shown.size(), 1u) << "range \"" << range << "\"";
  }
}

TEST_F(MultiTest, FinalEndStopsTheLaterGroups) {
  PutColumn({1, 2});
  Member first, second;
  first.code = 1, first.range = "0,0,";
  second.main_no = 2, second.code = 2, second.range = "0,0,";
  ui.inter_table_answers = {"Final_End"};
  // Group 2 comes first in the rules, yet group 1 (value 1) is shown. Final_End then stops group
  // 2.
  Run({Row(second), Row(first)});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].values[0], Variant(1.0)) << "groups are taken by Main_No";
  EXPECT_EQ(g.gAnswer, "Final_End");
}

// The only member of group 1 lies in another table, and group −1 is ignored. Neither evaluates,
// and gHozon_Flag keeps "OFF".
TEST_F(MultiTest, OtherTablesAndNegativeGroupsDoNothing) {
  PutColumn({1});
  Member other_table, negative;
  other_table.hyo_id = "QTRV002001", other_table.code = 1, other_table.range = "0,0,";
  negative.main_no = -1, negative.code = 1, negative.range = "0,0,";
  g.gHozon_Flag = "OFF";
  Run({Row(other_table), Row(negative)});
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(g.gHozon_Flag, "OFF");
}

}  // namespace
}  // namespace tally::test
