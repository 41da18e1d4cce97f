// The error detail view's shared logic: the walk through a cell's findings,
// its lines, reference values, advice button and calculator terms.
#include "ui/form3.h"

#include <xlsxwriter.h>

#include "checks/single/check_gyo.h"
#include "checks/single/check_retu.h"
#include "run/xl_app.h"
#include "ui_fixture.h"

namespace tally::test {
namespace {

using ui::Form3;

// One step of the walk as the window shows it.
struct Shown {
  std::string kind;
  int rule;
  std::string reason, note, formula, reference;
  bool advice;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << s.kind << " " << s.rule << " | " << s.reason << " | " << s.note << " | " << s.formula << " | "
            << s.reference << " | advice " << s.advice;
}

Shown Capture(const Form3& f) {
  return {f.Disp_Kind(), f.Rule(), f.Label1(), f.Label2(), f.Label4(), f.Label5(), f.AdviceVisible()};
}

class Form3Test : public UiTest {
 protected:
  // Rows with codes 1, 2, 3; value columns with the report numbers 4
  // (growth rate), 5 and 7 (yield).
  void SetUp() override {
    PutMatrix({1, 2, 3}, {"1", "4", "5", "7"},
              {{run::Variant(100.0), run::Variant(50.0), run::Variant(1.0)},
               {run::Variant(60.0), run::Variant(20.0), run::Variant(1.0)},
               {run::Variant(38.0), run::Variant(30.0), run::Variant(5.0)}});
  }

  // Cell (3, 1) flagged by column rules 1 and 2, row rule 1 and a
  // calculation finding; column rule 3 failed elsewhere.
  void FlagCell31() {
    db::RuleTables t;
    t.retu_chk = {RetuRule("1,2,3,", "D", "3", "合計と内訳の不一致", "内訳を確認", "合計＝内訳"),
                  RetuRule("3,ZT001,", "1,-1,", "", "二", "", "式二"), RetuRule("1,2,", "D", "9", "三", "", "式三")};
    t.gyo_chk = {GyoRule("1,4,5,7,", "0,1,-1,-1,", "2", "行", "", "行式")};
    db::UseRuleTables(g, std::move(t));

    ClearMarks(3, 1);
    g.gRetu_Row.at(1, 0) = 1;
    g.gRetu_Row.at(1, 1) = 2;
    g.gRetu_Row.at(1, 2) = 3;
    g.gRetu_Col.at(1, 1) = 1;
    g.gRetu_Diff.at(1, 1) = 2;  // 100 - 60 - 38
    g.gRetu_Row.at(2, 0) = 3;
    g.gRetu_Row.at(2, 1) = 1;
    g.gRetu_Col.at(2, 1) = 1;
    g.gRetu_Diff.at(2, 1) = -62;  // 38 - 100
    g.gRetu_Row.at(3, 0) = 1;
    g.gRetu_Row.at(3, 1) = 2;
    g.gRetu_Col.at(3, 2) = 1;
    g.gGyo_Err.at(1, 3) = 1;
    g.gGyo_Diff.at(1, 3) = 3;  // 38 - 30 - 5
    g.gCalc_Err.at(1, 3) = 1;
    g.gCalc_Val.at(1, 3) = 12.5;
    g.gCalc_Col = 1;
  }

  // Walks cell (row, col), answering each step with `signal`.
  std::vector<Shown> Walk(int row, int col, const std::string& signal = "ON") {
    std::vector<Shown> steps;
    ui::Hyoji(g, row, col, [&](Form3& f) {
      steps.push_back(Capture(f));
      g.gForm3_Mode = signal;
    });
    return steps;
  }
};

TEST_F(Form3Test, ColumnFindingsFirstThenRowThenCalculation) {
  FlagCell31();
  const std::vector<Shown> expected = {
      {"Retu_Chk", 1, "(エラー理由） 合計と内訳の不一致", "(注意)  内訳を確認", "(計算式)  合計＝内訳",
       "（参考値）  40", true},
      // No note of its own: the previous note stays on screen.
      {"Retu_Chk", 2, "(エラー理由） 二", "(注意)  内訳を確認", "(計算式)  式二", "（参考値）  100", false},
      {"Gyo_Chk", 1, "(エラー理由）   行", "(注意)  内訳を確認", "(計算式)  行式", "（参考値）  35", true},
      // A calculation finding loads no rule: the advice of the last rule loaded stays.
      {"Calc_Chk", 1, "(エラー理由） 前（中間）期と増減額から算出される増減率に不整合あり", "(注意)  内訳を確認",
       "(計算式） 増減率＝増減額／前（中間）期×１００", "（参考値）  12.5", true},
  };
  EXPECT_EQ(Walk(3, 1), expected);
  EXPECT_EQ(g.gForm3_Mode, "");
  EXPECT_EQ(g.gAdvice_No, "2");
}

TEST_F(Form3Test, EndDisplayDuringAColumnFindingSkipsTheRest) {
  FlagCell31();
  const auto steps = Walk(3, 1, "Owari");
  ASSERT_EQ(steps.size(), 1U);
  EXPECT_EQ(steps[0].kind, "Retu_Chk");
  EXPECT_EQ(g.gForm3_Mode, "");
}

TEST_F(Form3Test, RowNoteReplacesThePreviousNoteWithItsOwnPrefix) {
  db::RuleTables t;
  t.gyo_chk = {GyoRule("1,4,5,7,", "0,1,-1,-1,", "", "甲", "注一", "式"),
               GyoRule("1,4,5,7,", "0,1,-1,-1,", "", "乙", "", "式"),
               GyoRule("1,4,5,7,", "0,1,-1,-1,", "", "丙", "注三", "式")};
  db::UseRuleTables(g, std::move(t));
  ClearMarks(0, 3);
  for (int k = 1; k <= 3; ++k) g.gGyo_Err.at(k, 2) = 1;
  std::vector<std::string> notes;
  for (const Shown& s : Walk(2, 2)) notes.push_back(s.note);
  EXPECT_EQ(notes, (std::vector<std::string>{"(注意)   注一", "(注意)   注一", "(注意)   注三"}));
}

TEST_F(Form3Test, ReferenceValueStaysWhenTheRuleDoesNotListTheRow) {
  db::RuleTables t;
  t.retu_chk = {RetuRule("1,2,3,", "D", "", "a", "", "f"), RetuRule("1,2,", "D", "", "b", "", "f")};
  db::UseRuleTables(g, std::move(t));
  ClearMarks(2, 0);
  // Rule 2's marks name row 3, but its list does not hold row code 3.
  g.gRetu_Row.at(1, 2) = 3;
  g.gRetu_Col.at(1, 1) = 1;
  g.gRetu_Diff.at(1, 1) = 2;
  g.gRetu_Row.at(2, 0) = 3;
  g.gRetu_Col.at(2, 1) = 1;
  g.gRetu_Diff.at(2, 1) = 500;
  const auto steps = Walk(3, 1);
  ASSERT_EQ(steps.size(), 2U);
  EXPECT_EQ(steps[0].reference, "（参考値）  40");
  EXPECT_EQ(steps[1].reference, "（参考値）  40");
}

TEST_F(Form3Test, RowCodesMatchAtOneDecimal) {
  // Unnumbered lines under 7 get 7.1 and 7.2 by adding 0.1 twice.
  PutMatrix({7, 7 + 0.1, 7 + 0.1 + 0.1}, {"1", "4"}, {{run::Variant(10.0)}, {run::Variant(4.0)}, {run::Variant(5.0)}});
  db::RuleTables t;
  t.retu_chk = {RetuRule("7,7.1,7.2,", "D", "", "r", "", "f")};
  db::UseRuleTables(g, std::move(t));
  ClearMarks(1, 0);
  g.gRetu_Row.at(1, 0) = 1;
  g.gRetu_Row.at(1, 1) = 2;
  g.gRetu_Row.at(1, 2) = 3;
  g.gRetu_Col.at(1, 1) = 1;
  g.gRetu_Diff.at(1, 1) = 1;
  int steps = 0;
  ui::Hyoji(g, 3, 1, [&](Form3& f) {
    ++steps;
    EXPECT_EQ(f.Label5(), "（参考値）  6");
    EXPECT_EQ(f.CalculatorTerms(), (std::vector<std::string>{"F10", "D-4", "D-5"}));
    g.gForm3_Mode = "ON";
  });
  EXPECT_EQ(steps, 1);
}

TEST_F(Form3Test, CalculationFindingsShowOnlyInCalculationColumns) {
  ClearMarks(0, 1);
  g.gCalc_Err.at(1, 2) = 1;
  g.gCalc_Val.at(1, 2) = 1234.5;
  EXPECT_TRUE(Walk(2, 2).empty());  // column number 5
  const auto steps = Walk(2, 3);    // column number 7, the yield
  ASSERT_EQ(steps.size(), 1U);
  EXPECT_EQ(steps[0].reason, "(エラー理由） 利回りの計算をチェックしてください。");
  EXPECT_EQ(steps[0].formula, "（計算式）　利回り＝収入（支出）÷平均残高×１００");
  EXPECT_EQ(steps[0].reference, "（参考値）  1,234.5");
}

TEST_F(Form3Test, CellWithoutFindingsShowsNothing) {
  FlagCell31();
  EXPECT_TRUE(Walk(1, 3).empty());
  EXPECT_TRUE(Walk(0, 1).empty());  // the heading row
  EXPECT_EQ(g.gForm3_Mode, "");
}

TEST_F(Form3Test, CalculatorTermsFollowTheRuleOnDisplay) {
  FlagCell31();
  std::vector<std::vector<std::string>> terms;
  ui::Hyoji(g, 3, 1, [&](Form3& f) {
    terms.push_back(f.CalculatorTerms());
    g.gForm3_Mode = "ON";
  });
  const std::vector<std::vector<std::string>> expected = {
      {"F100", "D-60", "D-38"},  // D: +1, -1, -1 over rows 1, 2, 3
      {"F38", "D-100"},          // 3, ZT001 (row code of row 1) with 1, -1
      {"F38", "D-30", "D-5"},    // the key column's number matches no value column
      {},                        // calculation: nothing for the calculator
  };
  EXPECT_EQ(terms, expected);
}

TEST_F(Form3Test, AdviceButtonOpensTheAdviceTip) {
  FlagCell31();
  ui::Hyoji(g, 3, 1, [&](Form3& f) {
    f.Command4_Click();
    g.gForm3_Mode = "Owari";
  });
  EXPECT_EQ(ui.calls.back(), "Tips:Advice:3");
}

// The reference value is the value for which the rule holds: put it into the
// cell and the same check passes there.
TEST_F(Form3Test, ReferenceValueMakesTheRealCheckPass) {
  db::RuleTables t;
  t.gyo_chk = {GyoRule("1,4,5,7,", "0,1,-1,-1,", "", "行", "", "式")};
  t.retu_chk = {RetuRule("1,2,3,", "D", "", "列", "", "式")};
  db::UseRuleTables(g, std::move(t));
  checks::Check_Gyo(g, "");
  checks::Check_Retu(g, "");
  ASSERT_EQ(g.gGyo_Err.get(1, 1), 1);   // 100 - 50 - 1 = 49
  ASSERT_EQ(g.gRetu_Col.get(1, 3), 1);  // 1 - 1 - 5 = -5

  // The reference value the walk shows for a finding of the given kind.
  auto reference_of = [&](int row, int col, std::string_view kind) {
    std::string shown;
    ui::Hyoji(g, row, col, [&](Form3& f) {
      if (f.Disp_Kind() == kind) shown = f.Label5();
      g.gForm3_Mode = "ON";
    });
    return shown;
  };
  EXPECT_EQ(reference_of(1, 1, "Gyo_Chk"), "（参考値）  51");
  EXPECT_EQ(reference_of(3, 3, "Retu_Chk"), "（参考値）  0");

  g.gData.at(1, 1) = run::Variant(51.0);
  g.gData.at(3, 3) = run::Variant(0.0);
  checks::Check_Gyo(g, "");
  checks::Check_Retu(g, "");
  EXPECT_EQ(g.gGyo_Err.get(1, 1), 0);
  EXPECT_EQ(g.gRetu_Col.get(1, 3), 0);
}

// The yield's formula follows the reference-date code in A5 of the
// worksheet: a half-year report (ending in H001) annualises.
TEST_F(Form3Test, YieldFormulaOfAHalfYearReport) {
  struct Case {
    const char* a5;
    const char* formula;
  };
  const Case cases[] = {
      {"2001H001", "(計算式）　利回り＝収入（支出）÷平均残高×３６５日÷１８３日×１００"},
      {"2001H002", "（計算式）　利回り＝収入（支出）÷平均残高×１００"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a5);
    const auto file = home / (std::string(c.a5) + ".xlsx");
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "国内");
    worksheet_write_string(ws, 4, 0, c.a5, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    g.gXlApp.reset();  // released before it is opened again, as the driver does
    g.gXlApp = run::XlApp::Open(file, &ui);

    ClearMarks(0, 1);
    g.gCalc_Err.at(1, 1) = 1;
    const auto steps = Walk(1, 3);
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_EQ(steps[0].formula, c.formula);
    g.gXlApp.reset();
  }
}

}  // namespace
}  // namespace tally::test
