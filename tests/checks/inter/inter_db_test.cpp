// The inter-table checks as the driver calls them: rule tables of the run and
// kept-data tables in a real results database (an encrypted file in a
// temporary home folder), read through the run's database session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/inter/inter.h"
#include "db/engine.h"
#include "db/results.h"
#include "db/rules.h"
#include "inter_fixture.h"
#include "support/support.h"

namespace tally::test {
namespace {

using run::Variant;

class InterDbTest : public InterTest {
 protected:
  InterDbTest() {
    g.settings.home = dir.path();
    g.settings.db_password = "inter 'test' key";
    g.gData_DB = g.settings.results_stem + ".mdb";
    db::Make_DataDB(g);
    db::RuleTables rules;
    rules.retu_mei = {{5, "当期"}, {6, "前期"}, {7, "増減"}};
    rules.cross = {{1,  "QTRV002001", 2,  1,  2, "利益の内訳", "資金運用収益", 6,
                    "", "QTRV001001", 2,  1,  7, "総括表",     "経常収益",     5,
                    "", "",           "", "", 0}};
    db::UseRuleTables(g, std::move(rules));
  }

  db::Database& Results() { return db::SessionDatabase(g, g.gData_DB, g.settings.db_password); }

  //! Creates kept-data table `hyo_id` with the value columns 当期, 前期, 増減.
  void KeptTable(const std::string& hyo_id) {
    Results().CreateTable(hyo_id, {{"Hyo_ID", db::FieldType::Text},
                                   {"Sheet_No", db::FieldType::Integer},
                                   {"Area_No", db::FieldType::Integer},
                                   {"Koumoku", db::FieldType::Text},
                                   {"CODE", db::FieldType::Text},
                                   {"当期", db::FieldType::Double},
                                   {"前期", db::FieldType::Double},
                                   {"増減", db::FieldType::Double}});
  }
  //! Adds a kept row; values in units, stored x 1,000,000.
  void Keep(const std::string& hyo_id, int sheet, int area, const std::string& item, const std::string& code,
            const std::vector<double>& values) {
    db::Recordset rs = Results().OpenTable(hyo_id);
    rs.AddNew();
    rs.SetField("Hyo_ID", hyo_id);
    rs.SetField("Sheet_No", sheet);
    rs.SetField("Area_No", area);
    rs.SetField("Koumoku", item);
    rs.SetField("CODE", code);
    for (std::size_t i = 0; i < values.size(); ++i) rs.SetField(static_cast<int>(5 + i), values[i] * 1000000.0);
    rs.Update();
  }

  TempDir dir;
};

TEST_F(InterDbTest, CrossTableRuleReadsTheKeptValue) {
  KeptTable("QTRV001001");
  Keep("QTRV001001", 2, 1, "経常収益", "7", {1234.5});
  At("QTRV002001", 2, 1);
  struct Case {
    double cell;
    std::size_t findings;
  } cases[] = {{1234.5, 0}, {1234.499, 0}, {1234.498, 1}};
  for (const Case& c : cases) {
    shown.clear();
    PutMatrix({1, 2}, {"5", "6"}, {{0, 0}, {0, c.cell}});
    checks::Check_Cross(g);
    EXPECT_EQ(shown.size(), c.findings) << "cell " << c.cell;
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].values[1], Variant(1234.5));
}

TEST_F(InterDbTest, DepartmentsAreComparedFromTheKeptTable) {
  KeptTable("QTRV002001");
  Keep("QTRV002001", 2, 1, "貸出金利息", "1", {1000, 50});
  Keep("QTRV002001", 4, 1, "貸出金利息", "1", {700, 20});
  Keep("QTRV002001", 5, 1, "貸出金利息", "1", {297, 28});
  At("QTRV002001", 0, 0);
  checks::Check_Bumon(g);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].message.find("貸出金利息 ／ 当期"), std::string::npos);
  EXPECT_EQ(shown[0].values[3], Variant(3.0));
  EXPECT_EQ(g.gBumon_Count, 1);
}

TEST_F(InterDbTest, ASheetIdentifierIsOnlyEverData) {
  KeptTable("QTRV002001");
  Keep("QTRV002001", 2, 1, "貸出金利息", "1", {1000});
  At("QTRV0020\"; DROP TABLE Hyo_Kanri; --", 0, 0);
  EXPECT_NO_THROW(checks::Check_Bumon(g));
  At("QTRV0020' OR '1'='1", 0, 0);
  EXPECT_NO_THROW(checks::Check_Bumon(g));
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(Results().HasTable("Hyo_Kanri"));
  EXPECT_TRUE(Results().HasTable("QTRV002001"));
}

TEST_F(InterDbTest, TheResultsDatabaseIsOpenedOncePerRun) {
  KeptTable("QTRV001001");
  Keep("QTRV001001", 2, 1, "経常収益", "7", {1});
  KeptTable("QTRV002001");
  const std::size_t opens = db::RealOpenCount(g);
  At("QTRV002001", 2, 1);
  PutMatrix({1, 2}, {"5", "6"}, {{0, 0}, {0, 1}});
  for (int area = 0; area < 20; ++area) {
    checks::Check_Cross(g);
    checks::Check_Multi(g);
  }
  checks::Check_Bumon(g);
  EXPECT_EQ(db::RealOpenCount(g), opens) << "the connection of the run is reused";
}

}  // namespace
}  // namespace tally::test
