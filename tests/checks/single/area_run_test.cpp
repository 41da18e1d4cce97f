// One area of a small report workbook (written by libxlsxwriter) run the way
// the driver runs it: Load_Area, Set_Matrix, Check_Gyo, Check_Retu. Shows
// the cleaning messages, the marks, and the error list's levels that follow
// from them; the cleaned workbook is read back by openpyxl.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/single/check_gyo.h"
#include "checks/single/check_retu.h"
#include "checks/single/fixture.h"
#include "checks/single/matrix.h"
#include "checks/single/xlsx_book.h"
#include "run/xl_app.h"
#include "support/support.h"
#include "ui/form2.h"

namespace tally::test {
namespace {

class AreaRunTest : public CheckTest {
 protected:
  void Open(const std::vector<BookCell>& cells) {
    const auto file = dir / "report.xlsx";
    WriteBook(file, {{"全店", cells}});
    g.gXlApp.reset();  // released before it is opened again, as the driver does
    g.gXlApp = run::XlApp::Open(file, &ui);
    g.gBumon_Data.ReDim(5);
  }
  // The driver's steps for area 1 of worksheet 1.
  void CheckArea() {
    db::AreaDef def;
    db::Load_Area(g, 1, 1, def);
    ASSERT_EQ(def.found, 1);
    g.gKoumoku_Retu = def.koumoku;
    checks::Set_Matrix(g, 1, 1, def.row_range, def.col_letters, def.col_kinds, def.col_numbers, def.excluded);
    g.gSheet_No = 1;
    g.gArea_No = 1;
    if (g.gData_Count > 0) {
      checks::Check_Gyo(g, g.gKoumoku_Retu);
      checks::Check_Retu(g, g.gKoumoku_Retu);
    }
  }
  // The rule tables: area 1 is B (line numbers), C = D + E (columns 1, 2, 3),
  // rows 10..14; row 14 is the total of lines 1 to 3.
  void UseRules(const std::string& gyo_coef, const std::string& col_numbers, bool with_column_rule = true) {
    db::RuleTables t;
    t.area = {{1, g.gHyo_ID, 1, 1, "B,C,D,E,", "010014", "0,1,1,1,", col_numbers, "A,", ""}};
    t.gyo_chk = {{1, g.gHyo_ID, 1, 1, "1,2,3,", gyo_coef, "D", "", "", "内訳の合計が一致しません", "", "C=D+E"}};
    if (with_column_rule) {
      t.retu_chk = {{1, g.gHyo_ID, 1, 1, "R001", "4,1,2,3,", "D", "D", "G", "", "合計が一致しません", "", "4=1+2+3"}};
    }
    db::UseRuleTables(g, std::move(t));
  }

  TempDir dir;
};

TEST_F(AreaRunTest, MarksAndTheLevelsOfTheErrorList) {
  Open({{"A3", "QTRV"},     {"A4", "002001", true},
        {"A5", "2001H002"}, {"A10", "預金"},
        {"B10", 1},         {"C10", 100},
        {"D10", 60},        {"E10", 40},
        {"A11", "貸出金"},  {"B11", 2},
        {"C11", 50},        {"D11", 30},
        {"E11", 20},        {"A12", "うち個人"},
        {"C12", 10},        {"D12", 10.4},
        {"E12", "なし"},    {"A13", "有価証券"},
        {"B13", 3},         {"C13", 33},
        {"D13", 20},        {"E13", 10},
        {"A14", "合計"},    {"B14", 4},
        {"C14", 180},       {"D14", 110},
        {"E14", 70}});
  UseRules("0,1,-1,-1,", "0,1,2,3,");
  CheckArea();

  // Cleaning, column by column: D12 loses its fraction, E12 its word.
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{
                            "D12　の小数点以下を切り捨てます。\r元データ  10.4",
                            "E12　に数字以外のデータがあります。このセルの内容を消去します。\r",
                        }));
  EXPECT_EQ(g.gData_Count, 14);
  EXPECT_EQ(g.gBumon_Data.at(1), 14);

  // Row rule: line 3 (matrix row 4) is 33 against 20 + 10. The unnumbered
  // line 2.1 (10 = 10 + empty) passes.
  EXPECT_EQ(g.gGyo_Err.at(1, 4), 1);
  EXPECT_DOUBLE_EQ(g.gGyo_Diff.at(1, 4), 3);
  for (long r : {1, 2, 3, 5}) EXPECT_EQ(g.gGyo_Err.at(1, r), 0) << "row " << r;
  // Column rule: column C's total 180 falls 3 short of 100 + 50 + 33.
  EXPECT_EQ((std::vector<int>{g.gRetu_Row.at(1, 0), g.gRetu_Row.at(1, 1), g.gRetu_Row.at(1, 2), g.gRetu_Row.at(1, 3)}),
            (std::vector<int>{5, 1, 2, 4}));
  EXPECT_EQ((std::vector<int>{g.gRetu_Col.at(1, 1), g.gRetu_Col.at(1, 2), g.gRetu_Col.at(1, 3)}),
            (std::vector<int>{1, 0, 0}));
  EXPECT_DOUBLE_EQ(g.gRetu_Diff.at(1, 1), -3);
  EXPECT_EQ(g.gErr_Count, 2);

  // The error list's levels: C13 is touched by both findings.
  const run::Array2D<int> level = ui::Err_Level(g);
  const std::vector<std::vector<int>> want = {{1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {2, 1, 1}, {1, 0, 0}};
  for (long r = 1; r <= 5; ++r) {
    for (long c = 1; c <= 3; ++c) {
      EXPECT_EQ(level.at(r, c), want[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)])
          << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(checks::Get_Koumoku(g, g.gKoumoku_Retu, g.gCell_Adr.at(1, 4), g.gSheet_No), "有価証券");

  // The cleaned cells as another reader sees the saved workbook.
  const auto saved = dir / "checked.xlsx";
  g.gXlApp->SaveAs(saved);
  std::string out;
  ASSERT_EQ(
      RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]; "
                 "print(ws['D12'].value == 10, ws['D12'].data_type, ws['E12'].value is None, ws['C13'].value)\" '" +
                     saved.string() + "'",
                 &out),
      0);
  EXPECT_EQ(out, "True n True 33\n");
}

TEST_F(AreaRunTest, YieldOfAHalfYearReport) {
  struct Case {
    const char* period;
    double yield;  // E10, for base 1000 (C10) and return 10 (D10)
    int errors;
    double reference;
  };
  const Case cases[] = {
      {"2001H001", 2.0, 0, 0},  // band [1.99, 2.19] once annualised by 365 / 183
      {"2001H001", 1.0, 1, 1.99},
      {"2001H002", 2.0, 1, 1},  // band [0.99, 1.1]
      {"2001H002", 1.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.period) + " " + std::to_string(c.yield));
    ui.msgs.clear();
    Open({{"A5", c.period}, {"B10", 1}, {"C10", 1000}, {"D10", 10}, {"E10", c.yield}});
    UseRules("0,0,0,RIMAWARI,", "0,5,6,7,", false);
    g.gErr_Count = 0;
    CheckArea();
    EXPECT_DOUBLE_EQ(g.gNen_Kansan, c.period == std::string("2001H001") ? 365.0 / 183.0 : 1.0);
    EXPECT_EQ(g.gCalc_Col, 3);
    EXPECT_EQ(g.gCalc_Err.at(1, 1), c.errors);
    EXPECT_DOUBLE_EQ(g.gCalc_Val.at(1, 1), c.reference);
    EXPECT_EQ(g.gErr_Count, c.errors);
    // A yield outside its band is shown in the workbook.
    EXPECT_EQ(g.gXlApp->ActiveCell(), c.errors ? "E10" : "A1");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Retu_Check テーブルに該当するレコードがありません。"});
  }
}

}  // namespace
}  // namespace tally::test
