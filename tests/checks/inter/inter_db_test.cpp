// The inter-table checks as the driver calls them: rule tables of the run and
// kept-data tables in a real results database (an encrypted file in a
// temporary home folder), read through the run's database session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/inter/inter.h"
#include "checks/single/matrix.h"
#include "db/engine.h"
#include "db/results.h"
#include "db/rules.h"
#include "inter_fixture.h"
#include "run/xl_app.h"
#include "support/support.h"
#include "support/xlsx_fixture.h"

namespace tally::test {
namespace {

using run::Variant;

class InterDbTest : public InterTest {
 protected:
  // The run is given a home folder and password, and an empty results database is created there.
  // Rule columns 5, 6 and 7 are named 当期, 前期 and 増減. One cross rule pairs row code 2, column 6 of
  // QTRV002001, sheet 2, area 1, with row code 7, column 5 of QTRV001001, sheet 2, area 1.
  InterDbTest() {
    g.settings.home = dir.path();
    // The key holds spaces and single quotes.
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

  ~InterDbTest() override {
    // The workbook and the database connections go before their folder.
    g.gXlApp.reset();
    g.db_session.reset();
  }

  // The database comes from the run's session, so repeated calls go through the same connection
  // the checks use.
  db::Database& Results() { return db::SessionDatabase(g, g.gData_DB, g.settings.db_password); }

  //! Creates kept-data table `hyo_id` with the value columns 当期, 前期, 増減, 率.
  void KeptTable(const std::string& hyo_id) {
    // The five key columns come first, so the value columns sit at positions 5 to 8. Keep writes
    // them by those positions.
    Results().CreateTable(hyo_id, {{"Hyo_ID", db::FieldType::Text},
                                   {"Sheet_No", db::FieldType::Integer},
                                   {"Area_No", db::FieldType::Integer},
                                   {"Koumoku", db::FieldType::Text},
                                   {"CODE", db::FieldType::Text},
                                   {"当期", db::FieldType::Double},
                                   {"前期", db::FieldType::Double},
                                   {"増減", db::FieldType::Double},
                                   {"率", db::FieldType::Double}});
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
    // Values are scaled on the way in; 1234.5 is stored as 1,234,500,000.
    for (std::size_t i = 0; i < values.size(); ++i) rs.SetField(static_cast<int>(5 + i), values[i] * 1000000.0);
    rs.Update();
  }

  TempDir dir;
};

TEST_F(InterDbTest, CrossTableRuleReadsTheKeptValue) {
  KeptTable("QTRV001001");
  // 経常収益 is kept under row code 7 with 当期 (column 5) at 1234.5.
  Keep("QTRV001001", 2, 1, "経常収益", "7", {1234.5});
  At("QTRV002001", 2, 1);
  struct Case {
    double cell;
    std::size_t findings;
  } cases[] = {{1234.5, 0}, {1234.499, 0}, {1234.498, 1}};
  for (const Case& c : cases) {
    shown.clear();
    // Row code 2, column 6 is the cell the rule compares; every other cell is 0.
    PutMatrix({1, 2}, {"5", "6"}, {{0, 0}, {0, c.cell}});
    checks::Check_Cross(g);
    EXPECT_EQ(shown.size(), c.findings) << "cell " << c.cell;
  }
  ASSERT_FALSE(shown.empty());
  // The kept value is shown in units, divided back from its stored figure.
  EXPECT_EQ(shown[0].values[1], Variant(1234.5));
}

TEST_F(InterDbTest, DepartmentsAreComparedFromTheKeptTable) {
  KeptTable("QTRV002001");
  // Sheet 2 holds the total, and sheets 4 and 5 hold departments. 当期 is 1000 against 700 + 297 =
  // 997, a difference of 3, which is reported. 前期 is 50 against 20 + 28 = 48, a difference of 2,
  // which gives no finding.
  Keep("QTRV002001", 2, 1, "貸出金利息", "1", {1000, 50});
  Keep("QTRV002001", 4, 1, "貸出金利息", "1", {700, 20});
  Keep("QTRV002001", 5, 1, "貸出金利息", "1", {297, 28});
  At("QTRV002001", 0, 0);
  checks::Check_Bumon(g);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].message.find("貸出金利息 ／ 当期"), std::string::npos);
  // values[3] carries the difference of 3.
  EXPECT_EQ(shown[0].values[3], Variant(3.0));
  EXPECT_EQ(g.gBumon_Count, 1);
}

TEST_F(InterDbTest, ASheetIdentifierIsOnlyEverData) {
  KeptTable("QTRV002001");
  Keep("QTRV002001", 2, 1, "貸出金利息", "1", {1000});
  // The identifiers hold quotes and statement text. Each is matched only as a value, so there is
  // no exception and no finding, and both tables still exist afterwards.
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
  // The count is taken after the tables are made, so only opens during the checks are measured.
  const std::size_t opens = db::RealOpenCount(g);
  At("QTRV002001", 2, 1);
  PutMatrix({1, 2}, {"5", "6"}, {{0, 0}, {0, 1}});
  // Twenty rounds of both checks, and one department check after them, must not open the database
  // again.
  for (int area = 0; area < 20; ++area) {
    checks::Check_Cross(g);
    checks::Check_Multi(g);
  }
  checks::Check_Bumon(g);
  EXPECT_EQ(db::RealOpenCount(g), opens) << "the connection of the run is reused";
}

TEST_F(InterDbTest, BreakdownComparisonReadsTheWorkbookAndFollowsTheTableList) {
  // The summary table's sheet 2, area 1: row codes in A, item names in B,
  // four value columns C to F (column numbers 1 to 4).
  XlsxFixture book;
  book.Sheet("表紙").Text("A3", "QTRV").Text("A4", "001001");
  book.Sheet("損益")
      .Number("A10", 1)
      .Text("B10", "資金運用収益")
      .Number("C10", 100)
      .Number("D10", 200)
      .Number("E10", 300)
      .Number("F10", 400)
      .Number("A11", 2)
      .Text("B11", "役務取引等 収益")
      .Number("C11", 10)
      .Number("D11", 20)
      .Number("E11", 30)
      .Number("F11", 40);
  book.Write(dir / "book.xlsx");
  g.gXlApp.reset();  // released before it is opened again, as the driver does
  g.gXlApp = run::XlApp::Open(dir / "book.xlsx", &ui);
  g.gBumon_Data.ReDim(5);
  At("QTRV001001", 2, 1);
  // Item names are read from column B.
  g.gKoumoku_Retu = "B,";
  checks::Set_Matrix(g, 2, 1, "010011", "A,C,D,E,F,", "0,1,1,1,1,", "0,1,2,3,4,", "");

  // The loss breakdown is kept before the income breakdown; the database
  // lists its tables by name.
  KeptTable("QTRV003001");
  Keep("QTRV003001", 2, 1, "資金運用収益", "1", {100, 200, 300, 399});
  KeptTable("QTRV002001");
  // Kept 前期 is 21 against the sheet's 20 in D11, giving 20 − 21 = −1. Table 3's 率 is 399 against
  // F10's 400, giving 1.
  Keep("QTRV002001", 2, 1, "役務取引等収益", "2", {10, 21, 30, 40});
  std::vector<std::string> active;
  ui.on_inter_table = [&](run::RunState& s) {
    // The active sheet and cell are recorded at each finding, before the record is copied.
    active.push_back(std::to_string(s.gXlApp->ActiveSheet()) + "!" + s.gXlApp->ActiveCell());
    shown.push_back(Shown{s.gQ_Title, s.gQ_Message, s.gQ_Tables, s.gQ_TableBtn, s.gQ_TableIdx, s.gQ_Caption, s.gQ_Value,
                          s.gQ_Note, s.gAdvice_No});
  };

  // This form reads the results database and the workbook itself. B11 is "役務取引等 収益" with a space,
  // yet it is matched to the kept "役務取引等収益".
  checks::Check_Uchiwake(g);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].message, "利益の内訳の役務取引等収益に誤りがあるかもしれません。");
  EXPECT_EQ(shown[0].values[2], Variant(-1.0));
  EXPECT_EQ(shown[1].message, "損失の内訳の資金運用収益に誤りがあるかもしれません。");
  EXPECT_EQ(shown[1].values[2], Variant(1.0));
  EXPECT_EQ(active, (std::vector<std::string>{"2!D11", "2!F10"})) << "the differing cell is selected";
}

}  // namespace
}  // namespace tally::test
