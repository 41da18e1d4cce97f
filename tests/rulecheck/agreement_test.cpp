// The checker against the checks themselves: a column or row rule the
// checker passes runs through Check_Retu or Check_Gyo without a word, and a
// rule it flags for a fault the checks speak up about (a message, a rule
// not applied, the program ended) does make them speak up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/single/check_gyo.h"
#include "checks/single/check_retu.h"
#include "db/rules.h"
#include "rulecheck/rule_check.h"
#include "run/errors.h"
#include "run/state.h"
#include "support/matrix_fixture.h"
#include "support/recording_ui.h"

namespace tally::test {
namespace {

// The area of every case: key column and columns 1 to 4, five rows coded 1..5.
const db::RuleRow kArea{1, "QTRV002001", 1, 1, "B,D,E,F,G,", "005009", "0,1,1,1,1,", "0,1,2,3,4,", "C,", ""};

db::RuleTables Tables() {
  db::RuleTables t;
  t.area = {kArea};
  for (int c = 0; c <= 4; ++c) t.retu_mei.push_back({c, "column " + std::to_string(c)});
  return t;
}

// Runs the rule through its check on a filled matrix of the area; true when
// the check said anything or ended the program.
bool CheckSpeaksUp(const db::RuleTables& tables, bool column_rule) {
  RecordingUi ui;
  run::RunState g;
  g.ui = &ui;
  g.gHyo_ID = "QTRV002001";
  g.gSheet_No = 1;
  g.gArea_No = 1;
  g.gSheet_Part = 2;
  std::vector<std::vector<run::Variant>> rows;
  for (int r = 1; r <= 5; ++r) rows.push_back({10.0 * r + 1, 10.0 * r + 2, 10.0 * r + 3, 10.0 * r + 4});
  PutValueMatrix(g, {1, 2, 3, 4, 5}, {"0", "1", "2", "3", "4"}, rows);
  g.gRetu_List[0] = "0";
  db::UseRuleTables(g, tables);
  try {
    if (column_rule) {
      checks::Check_Retu(g, "C,");
    } else {
      checks::Check_Gyo(g, "C,");
    }
  } catch (const run::EndProgram&) {
    return true;
  }
  return !ui.msgs.empty();
}

struct Rule {
  const char* name;
  const char* p5;  // Retu_Chk: row codes; Gyo_Chk: coefficients
  const char* p6;  // Retu_Chk: coefficients; Gyo_Chk: tolerance
  const char* p7;  // Retu_Chk: tolerance; Gyo_Chk: excluded row codes
  bool faulty;
};
void PrintTo(const Rule& c, std::ostream* os) { *os << c.name; }

const Rule kRetu[] = {
    {"plain", "5,1,2,3,4,", "D", "D", false},
    {"hex_digits", "5,1,2,3,", "D23", "D", false},
    {"tokens", "ZT005,1,4.1,", "1,-1,-1,", "Min,Max,", false},
    {"row_bound", "1,", "1,", "0,ZT003,", false},
    {"no_trailing_comma", "5,1,2", "D", "D", true},
    {"empty_codes", "", "D", "D", true},
    {"coefficients_short", "5,1,2,", "1,-1,", "D", true},
    {"hex_past_list", "5,1,2,", "D3", "D", true},
    {"not_hex", "5,1,2,", "Dx", "D", true},
    {"lower_case_d_and_a_letter", "5,1,2,", "dx", "D", true},
    {"one_bound", "5,1,", "D", "0,", true},
    {"bound_without_comma", "5,1,", "D", "0,0", true},
    {"unknown_token", "5,one,", "D", "D", true},
    {"zt_past_rows", "ZT006,1,", "D", "D", true},
};

const Rule kGyo[] = {
    {"plain", "0,1,-1,-1,0,", "D", "", false},
    {"keyword", "0,1,-1,-1,ZOUGENRITU,", "-1,1,", "3,ZT002,", false},
    {"bounds_tokens", "0,1,1,1,1,", "Min,Max,", "", false},
    {"short", "0,1,-1,-1,", "D", "", true},
    {"no_trailing_comma", "0,1,-1,-1,0", "D", "", true},
    {"one_bound", "0,1,-1,-1,0,", "0,", "", true},
    {"three_bounds", "0,1,-1,-1,0,", "0,0,0,", "", true},
    {"excluded_word", "0,1,-1,-1,0,", "D", "x,", true},
    {"excluded_zt_past_rows", "0,1,-1,-1,0,", "D", "ZT009,", true},
};

class ColumnRuleAgreement : public ::testing::TestWithParam<Rule> {};
class RowRuleAgreement : public ::testing::TestWithParam<Rule> {};

TEST_P(ColumnRuleAgreement, CheckerAndCheckAgree) {
  const Rule& r = GetParam();
  db::RuleTables t = Tables();
  t.retu_chk = {{1, "QTRV002001", 1, 1, "1", r.p5, r.p6, r.p7, "G", "", "", "", ""}};
  const auto problems = db::CheckRuleTables(t);
  EXPECT_EQ(!problems.empty(), r.faulty) << (problems.empty() ? "" : db::FormatRuleProblem(problems.front()));
  EXPECT_EQ(CheckSpeaksUp(t, true), r.faulty);
}

TEST_P(RowRuleAgreement, CheckerAndCheckAgree) {
  const Rule& r = GetParam();
  db::RuleTables t = Tables();
  t.gyo_chk = {{1, "QTRV002001", 1, 1, "0,1,2,3,4,", r.p5, r.p6, r.p7, "", "", "", ""}};
  const auto problems = db::CheckRuleTables(t);
  EXPECT_EQ(!problems.empty(), r.faulty) << (problems.empty() ? "" : db::FormatRuleProblem(problems.front()));
  EXPECT_EQ(CheckSpeaksUp(t, false), r.faulty);
}

std::string NameOf(const ::testing::TestParamInfo<Rule>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Retu, ColumnRuleAgreement, ::testing::ValuesIn(kRetu), NameOf);
INSTANTIATE_TEST_SUITE_P(Gyo, RowRuleAgreement, ::testing::ValuesIn(kGyo), NameOf);

}  // namespace
}  // namespace tally::test
