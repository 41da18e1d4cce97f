// The rule loaders: first match, disabled rules, rule order, n beyond the
// count, empty fields, one database open per run; from a rule database built
// from rules/test_minimal.sql and from tables made in memory.
#include <gtest/gtest.h>

#include "db/db_fixture.h"
#include "db/engine.h"
#include "db/rules.h"

namespace tally::test {
namespace {

using db::AreaDef;
using db::GyoChkRule;
using db::RetuChkRule;

class LoadersFromFile : public ::testing::Test {
 protected:
  void SetUp() override {
    home.BuildRules();
    home.g.gHyo_ID = "QTRV002001";
    home.g.gSheet_No = 1;
    home.g.gArea_No = 1;
  }
  TestHome home;
  run::RunState& g = home.g;
};

TEST_F(LoadersFromFile, LoadAreaTakesTheFirstEnabledMatch) {
  struct Case {
    const char* hyo_id;
    int sheet, area;
    int found;
    const char* letters;
    const char* excluded;
  };
  const Case cases[] = {
      // rule -1 comes first and rule 3 later with the same key: rule 1 wins
      {"QTRV002001", 1, 1, 1, "B,D,E,F,", ""},
      {"QTRV002001", 1, 2, 1, "B,D,E,", "45,"},
      // a NULL excluded-rows field gives the empty text
      {"QTRV001001", 1, 1, 1, "B,D,", ""},
      {"QTRV002001", 1, 3, 0, "unchanged", "unchanged"},
      {"QTRV002001", 2, 1, 0, "unchanged", "unchanged"},
      {"qtrv002001", 1, 1, 0, "unchanged", "unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hyo_id) + " sheet " + std::to_string(c.sheet) + " area " + std::to_string(c.area));
    g.gHyo_ID = c.hyo_id;
    AreaDef def;
    def.col_letters = def.excluded = "unchanged";
    def.found = 7;
    db::Load_Area(g, c.sheet, c.area, def);
    EXPECT_EQ(def.found, c.found);
    EXPECT_EQ(def.col_letters, c.letters);
    EXPECT_EQ(def.excluded, c.excluded);
  }
  g.gHyo_ID = "QTRV002001";
  AreaDef def;
  db::Load_Area(g, 1, 1, def);
  EXPECT_EQ(def.row_range, "010030");
  EXPECT_EQ(def.col_kinds, "0,1,1,1,");
  EXPECT_EQ(def.col_numbers, "0,1,2,3,");
  EXPECT_EQ(def.koumoku, "C,");
}

TEST_F(LoadersFromFile, RetuChkCountsEnabledRulesAndReadsThemInPrimaryKeyOrder) {
  int n = 0;
  RetuChkRule rule;
  db::Load_RetuChk(g, rule, n);
  EXPECT_EQ(n, 2);  // rule -10 of the same area is disabled

  // Rule 20 was written before rule 10; the primary key puts 10 first.
  int first = 1;
  db::Load_RetuChk(g, rule, first);
  EXPECT_EQ(rule.code, "2G");
  EXPECT_EQ(rule.p5, "4,5,");
  EXPECT_EQ(rule.p7, "0,0,");
  EXPECT_EQ(rule.p9, "11");  // a number, as text
  EXPECT_EQ(rule.p11, "注意");
  EXPECT_EQ(g.gAdvice_No, "11");

  int second = 2;
  db::Load_RetuChk(g, rule, second);
  EXPECT_EQ(rule.code, "1");
  EXPECT_EQ(rule.p10, "合計が一致しません");
  EXPECT_EQ(rule.p11, "");  // NULL note
  EXPECT_EQ(rule.p12, "(1)+(2)=(3)");
  EXPECT_EQ(g.gAdvice_No, "12");

  for (int beyond : {3, 100, -1}) {
    SCOPED_TRACE(beyond);
    RetuChkRule untouched;
    untouched.code = "keep";
    g.gAdvice_No = "keep";
    int k = beyond;
    db::Load_RetuChk(g, untouched, k);
    EXPECT_EQ(untouched.code, "keep");
    EXPECT_EQ(g.gAdvice_No, "keep");
    EXPECT_EQ(k, beyond);
  }
}

TEST_F(LoadersFromFile, GyoChkKeepsTableOrderAndAnEmptyNote) {
  int n = 0;
  GyoChkRule rule;
  db::Load_GyoChk(g, rule, n);
  ASSERT_EQ(n, 2);

  rule.p10 = "earlier note";
  int first = 1;  // rule 2 comes first in the table
  db::Load_GyoChk(g, rule, first);
  EXPECT_EQ(rule.p4, "1,2,3,");
  EXPECT_EQ(rule.p7, "7,");
  EXPECT_EQ(rule.p8, "x");
  EXPECT_EQ(rule.p9, "列の合計");
  EXPECT_EQ(rule.p10, "earlier note");  // position 10 is NULL
  EXPECT_EQ(rule.p11, "[1]+[2]=[3]");
  EXPECT_EQ(g.gAdvice_No, "7,");

  int second = 2;
  db::Load_GyoChk(g, rule, second);
  EXPECT_EQ(rule.p7, "");
  EXPECT_EQ(rule.p8, "");
  EXPECT_EQ(rule.p10, "備考");
  EXPECT_EQ(g.gAdvice_No, "");

  g.gArea_No = 2;
  int none = 0;
  db::Load_GyoChk(g, rule, none);
  EXPECT_EQ(none, 0);
}

TEST_F(LoadersFromFile, RetuMeiTakesTheFirstNameAndReportsAMissingOne) {
  std::string name;
  db::Load_RetuMei(g, name, 1);
  EXPECT_EQ(name, "貸出金");
  db::Load_RetuMei(g, name, 2);
  EXPECT_EQ(name, "O'Brien\"; DROP TABLE AREA; --");
  EXPECT_TRUE(home.ui.messages.empty());

  name = "kept";
  db::Load_RetuMei(g, name, 99);
  EXPECT_EQ(name, "kept");
  ASSERT_EQ(home.ui.messages.size(), 1u);
  EXPECT_EQ(home.ui.messages[0].text, "該当するレコードがありません。(Retu_Mei)");
  EXPECT_EQ(home.ui.messages[0].buttons, run::Buttons::Ok);
  EXPECT_EQ(home.ui.messages[0].icon, run::Icon::None);
  EXPECT_EQ(home.ui.messages[0].title, run::kDefaultTitle);
}

TEST_F(LoadersFromFile, ARunOpensTheRuleDatabaseOnce) {
  for (int sheet = 1; sheet <= 5; ++sheet) {
    for (int area = 1; area <= 10; ++area) {
      AreaDef def;
      db::Load_Area(g, sheet, area, def);
      int n = 0;
      RetuChkRule r;
      db::Load_RetuChk(g, r, n);
      GyoChkRule gr;
      db::Load_GyoChk(g, gr, n);
    }
  }
  std::string name;
  db::Load_RetuMei(g, name, 3);
  // The system's own opens of the same file reuse the run's connection.
  db::Open_DB(g, g.settings.rules_file, g.settings.db_password);
  db::Close_DB(g);
  db::Open_DB(g, g.settings.rules_file, g.settings.db_password);
  EXPECT_EQ(db::RealOpenCount(g), 1u);
}

TEST_F(LoadersFromFile, TheInterTableTablesCarryTheirColumnNames) {
  const db::RuleTables& t = db::Rules(g);
  ASSERT_EQ(t.cross.size(), 1u);
  ASSERT_EQ(t.cross_columns.size(), 21u);
  EXPECT_EQ(t.cross_columns[0], "ID");
  EXPECT_EQ(t.cross_columns[9], "Hyo_ID2");
  EXPECT_EQ(t.cross[0][4], run::Variant(3.1));
  ASSERT_EQ(t.multi.size(), 2u);
  EXPECT_EQ(t.multi_columns[0], "Main_No");
  EXPECT_EQ(t.multi_columns[4], "Area_No");
  EXPECT_EQ(t.multi[1][9], run::Variant(-1));
}

TEST(Loaders, AMissingOrIncompleteRuleDatabaseIsAClearError) {
  TestHome home;
  AreaDef def;
  try {
    db::Load_Area(home.g, 1, 1, def);
    FAIL() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find(home.RulesFile().string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(home.RulesFile()));

  // A database of the right password without the rule table Gyo_Chk.
  {
    db::NewDatabaseFile nf(home.RulesFile(), home.g.settings.db_password);
    db::CreateRuleSchema(nf.Db());
    nf.Db().DeleteTable("Gyo_Chk");
    nf.Publish();
  }
  try {
    db::Load_Area(home.g, 1, 1, def);
    FAIL() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("has no table Gyo_Chk"), std::string::npos) << e.what();
  }
}

// Tables made in memory may hold anything a rule row can: numeric texts,
// empty values, short rows. The loaders read them the way they read a file.
TEST(Loaders, TablesMadeInMemoryFollowTheSameRules) {
  run::RunState g;  // no home: nothing may be opened
  g.settings.home = "/nonexistent-home";
  g.gHyo_ID = "QTRV009000";
  g.gSheet_No = 2;
  g.gArea_No = 3;
  db::RuleTables t;
  t.area = {
      {run::Variant(), "QTRV009000", 2, 3, "empty rule number"},
      {"-0.5", "QTRV009000", 2, 3, "negative text"},
      {"7", "QTRV009000", "2", 3.0, "A,", "001009"},  // numeric texts count as numbers; row ends early
  };
  t.retu_chk = {
      {1, "QTRV009000", 2, 3, "C1"},
      {2, "QTRV009000", 2.5, 3, "never: sheet 2.5"},
      {3, "QTRV009000", 2, 3, "C3", run::Variant(), 1.5},
  };
  t.gyo_chk = {{0, "QTRV009000", 2, 3}};
  t.retu_mei = {{"4", "four"}, {4.5, "never"}};
  db::UseRuleTables(g, std::move(t));

  AreaDef def;
  db::Load_Area(g, 2, 3, def);
  EXPECT_EQ(def.found, 1);
  EXPECT_EQ(def.col_letters, "A,");
  EXPECT_EQ(def.row_range, "001009");
  EXPECT_EQ(def.col_kinds, "");
  EXPECT_EQ(def.excluded, "");

  int n = 0;
  RetuChkRule r;
  db::Load_RetuChk(g, r, n);
  ASSERT_EQ(n, 2);
  int two = 2;
  db::Load_RetuChk(g, r, two);
  EXPECT_EQ(r.code, "C3");
  EXPECT_EQ(r.p5, "");
  EXPECT_EQ(r.p6, "1.5");
  EXPECT_EQ(r.p12, "");

  n = 0;
  GyoChkRule gr;
  db::Load_GyoChk(g, gr, n);
  EXPECT_EQ(n, 1);  // rule number 0 counts
  int one = 1;
  db::Load_GyoChk(g, gr, one);
  EXPECT_EQ(gr.p4, "");

  std::string name;
  db::Load_RetuMei(g, name, 4);
  EXPECT_EQ(name, "four");
  EXPECT_EQ(db::RealOpenCount(g), 0u);
}

}  // namespace
}  // namespace tally::test
