// The value matrix of an area read from a workbook written by libxlsxwriter:
// row codes, excluded rows, cell cleaning with its messages, the department
// counts, the end of the program on an unreadable key cell, item names.
#include "checks/single/matrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/single/fixture.h"
#include "checks/single/xlsx_book.h"
#include "run/errors.h"
#include "run/format.h"
#include "run/xl_app.h"
#include "support/support.h"

namespace tally::test {
namespace {

using checks::Set_Matrix;

// Each test owns a temporary folder; Open writes a workbook there and reopens it through gXlApp,
// and Matrix fills the value matrix of worksheet 1, area 1.
class MatrixTest : public CheckTest {
 protected:
  // Every call rewrites dir/book.xlsx, so each loop case starts from a fresh workbook; gBumon_Data
  // is re-dimensioned with 5 on each open, and the tests read its entries 1 to 4.
  void Open(const std::vector<BookSheet>& sheets) {
    const auto file = dir / "book.xlsx";
    WriteBook(file, sheets);
    g.gXlApp.reset();  // released before it is opened again, as the driver does
    g.gXlApp = run::XlApp::Open(file, &ui);
    g.gBumon_Data.ReDim(5);
  }
  // Area of worksheet 1 with key column B and value column C (column number
  // `number`), sheet rows 10..14 unless said otherwise.
  void Matrix(const std::string& number, const std::string& rows = "010014", const std::string& excluded = "") {
    // The comma-terminated lists are parallel: B is the key column (kind 0) and C the value column
    // (kind 1) with the given report number, which picks the cleaning, e.g. 5 cuts fractions and 4
    // keeps two decimals.
    Set_Matrix(g, 1, 1, rows, "B,C,", "0,1,", "0," + number + ",", excluded);
  }
  // The row codes of matrix rows 1.., with one decimal.
  std::vector<std::string> Codes() const {
    std::vector<std::string> out;
    // Matrix rows run from 1 to gRow_Count; printing one decimal lets 7 + 0.1 + 0.1 compare as
    // 7.2.
    for (long i = 1; i <= g.gRow_Count; ++i) out.push_back(run::Format(g.gKey_Val.at(i), "#0.0"));
    return out;
  }
  // Reads worksheet 1 back, so a test sees what the cleaning wrote into the cells and not only
  // into gData.
  run::Variant Cell(const std::string& address) const { return g.gXlApp->Value(1, address); }

  TempDir dir;
};

// A row without a key number takes the code above it plus 0.1 per row: keys 7 at B10 and 8 at B13
// give 7.0, 7.1, 7.2 for rows 10 to 12; with nothing above, the codes start from 0.1.
TEST_F(MatrixTest, RowCodesOfUnnumberedLines) {
  struct Case {
    const char* name;
    std::vector<BookCell> keys;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"lines under line 7", {{"B10", 7}, {"B13", 8}, {"B14", 9}}, {"7.0", "7.1", "7.2", "8.0", "9.0"}},
      {"first line unnumbered", {{"B11", 3}}, {"0.1", "3.0", "3.1", "3.2", "3.3"}},
      {"a 0 counts as unnumbered", {{"B10", 5}, {"B11", 0}, {"B12", 6}}, {"5.0", "5.1", "6.0", "6.1", "6.2"}},
      {"numeric text", {{"B10", "12"}, {"B11", "１３"}}, {"12.0", "13.0", "13.1", "13.2", "13.3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({{"全店", c.keys}});
    Matrix("5");
    EXPECT_EQ(Codes(), c.codes);
    // The first key cell stays B10 even when B10 itself is blank.
    EXPECT_EQ(g.gKey_Cell.at(1), "B10");
  }
  // 7 + 0.1 + 0.1 is what the matrix holds; the rules compare it as 7.2.
  Open({{"全店", {{"B10", 7}}}});
  Matrix("5");
  EXPECT_EQ(g.gKey_Val.at(3), 7 + 0.1 + 0.1);
}

// Excluding sheet row 12 drops it from the matrix, so matrix row 3 is sheet row 13, with its value
// 13 and address C13.
TEST_F(MatrixTest, ExcludedRowsShiftTheMatrix) {
  Open({{"全店",
         {{"B10", 1},
          {"B11", 2},
          {"B12", 3},
          {"B13", 4},
          {"B14", 5},  //
          {"C10", 10},
          {"C11", 11},
          {"C12", 12},
          {"C13", 13},
          {"C14", 14}}}});
  Matrix("5", "010014", "12,");
  ASSERT_EQ(g.gRow_Count, 4);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1.0", "2.0", "4.0", "5.0"}));
  EXPECT_EQ(g.gData.at(1, 3), run::Variant(13));
  EXPECT_EQ(g.gCell_Adr.at(1, 3), "C13");
  EXPECT_EQ(g.gData_Count, 4);
  EXPECT_TRUE(ui.msgs.empty());

  // A row outside the range still lowers the count: the last sheet row does
  // not fit, and the user is told.
  Matrix("5", "010014", "30,");
  // Matrix rows 1 to 4 are now sheet rows 10 to 13.
  ASSERT_EQ(g.gRow_Count, 4);
  EXPECT_EQ(g.gCell_Adr.at(1, 4), "C13");
  EXPECT_EQ(g.gData_Count, 4);
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_NE(ui.msgs[0].text.find("シートの 14 行目以降は読み込みません"), std::string::npos);
}

// Half- and full-width dashes read as blank in gData and are not counted in gData_Count, while the
// workbook cells keep the dash; no message is shown.
TEST_F(MatrixTest, DashesAreBlankAndStayInTheWorkbook) {
  Open({{"全店", {{"C10", "-"}, {"C11", "－"}, {"C12", 5}}}});
  Matrix("5");
  EXPECT_EQ(g.gData.at(1, 1), run::Variant(""));
  EXPECT_EQ(g.gData.at(1, 2), run::Variant(""));
  EXPECT_EQ(g.gData_Count, 1);
  EXPECT_EQ(Cell("C10"), run::Variant("-"));
  EXPECT_EQ(Cell("C11"), run::Variant("－"));
  EXPECT_TRUE(ui.msgs.empty());
}

// Each case cleans one C10 cell: words and a full-width space are erased with a message, one
// half-width space silently, numeric text becomes a number; number 4 cuts a third decimal, 69
// keeps two, and 5 cuts fractions, all toward zero.
TEST_F(MatrixTest, CleaningOfValueCells) {
  struct Case {
    const char* name;
    std::string number;  // the column's report number
    BookCell cell;       // in C10
    run::Variant after;  // the workbook cell and the matrix value afterwards
    std::string message;
    run::Icon icon;
    std::string title;
  };
  const std::string kTitle(run::kDefaultTitle);
  const Case cases[] = {
      {"word erased",
       "5",
       {"C10", "abc"},
       {},
       "C10　に数字以外のデータがあります。このセルの内容を消去します。\r",
       run::Icon::None,
       "消去します"},
      {"single space erased silently", "5", {"C10", " "}, {}, "", run::Icon::None, ""},
      {"full-width space erased with the message",
       "5",
       {"C10", "　"},
       {},
       "C10　に数字以外のデータがあります。このセルの内容を消去します。\r",
       run::Icon::None,
       "消去します"},
      {"numeric text becomes a number", "5", {"C10", "1,234"}, 1234, "", run::Icon::None, ""},
      {"full-width digits in a text cell", "5", {"C10", "１２３", true}, 123, "", run::Icon::None, ""},
      {"third decimal cut",
       "4",
       {"C10", 12.345},
       12.34,
       "少数３桁以下を切り捨てます。\rセル位置: C10\r入力数字: 12.345000",
       run::Icon::None,
       kTitle},
      {"negative third decimal cut toward zero",
       "4",
       {"C10", -12.345},
       -12.34,
       "少数３桁以下を切り捨てます。\rセル位置: C10\r入力数字: -12.345000",
       run::Icon::None,
       kTitle},
      {"two decimals pass", "4", {"C10", 12.34}, 12.34, "", run::Icon::None, ""},
      {"two decimals pass in column 69", "69", {"C10", 0.29}, 0.29, "", run::Icon::None, ""},
      {"fraction of a whole-number column cut",
       "5",
       {"C10", 12.5},
       12,
       "C10　の小数点以下を切り捨てます。\r元データ  12.5",
       run::Icon::Exclamation,
       "切り捨て処理"},
      {"negative fraction cut toward zero",
       "5",
       {"C10", -12.5},
       -12,
       "C10　の小数点以下を切り捨てます。\r元データ  -12.5",
       run::Icon::Exclamation,
       "切り捨て処理"},
      {"whole number passes", "5", {"C10", 12}, 12, "", run::Icon::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.msgs.clear();
    Open({{"全店", {c.cell}}});
    Matrix(c.number);
    EXPECT_EQ(Cell("C10"), c.after);
    EXPECT_EQ(g.gData.at(1, 1), c.after);
    // An erased cell leaves after blank, so gData_Count is 0; any kept value counts 1.
    EXPECT_EQ(g.gData_Count, c.after.IsBlank() ? 0 : 1);
    // Every case ends in the general format, including the text-formatted full-width digits.
    EXPECT_EQ(g.gXlApp->NumberFormatLocal(1, "C10"), "G/標準");  // a text-formatted number too
    if (c.message.empty()) {
      EXPECT_TRUE(ui.msgs.empty()) << ::testing::PrintToString(ui.Texts());
    } else {
      ASSERT_EQ(ui.msgs.size(), 1u);
      EXPECT_EQ(ui.msgs[0].text, c.message);
      EXPECT_EQ(ui.msgs[0].buttons, run::Buttons::Ok);
      EXPECT_EQ(ui.msgs[0].icon, c.icon);
      EXPECT_EQ(ui.msgs[0].title, c.title);
      EXPECT_EQ(g.gXlApp->ActiveCell(), "C10");
    }
  }
}

// Under QTRV001001 only C47 of the four cells loses its fraction; under QTRV002001 all four are
// cut to 12, so what is kept depends on gHyo_ID, set before the workbook is read.
TEST_F(MatrixTest, RowsFortyEightAndFiftySixOfTheFirstTableKeepFractions) {
  struct Case {
    std::string hyo_id;
    std::vector<run::Variant> after;  // C47, C48, C56, C148
  };
  const Case cases[] = {
      {"QTRV001001", {12, 12.5, 12.5, 12.5}},
      {"QTRV002001", {12, 12, 12, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hyo_id);
    g.gHyo_ID = c.hyo_id;
    Open({{"Sheet1", {{"C47", 12.5}, {"C48", 12.5}, {"C56", 12.5}, {"C148", 12.5}}}});
    Matrix("5", "047148");
    EXPECT_EQ((std::vector<run::Variant>{Cell("C47"), Cell("C48"), Cell("C56"), Cell("C148")}), c.after);
  }
}

// A word in a key cell cannot be read as a row code: one message names B11 and error 13 (type
// mismatch), the active cell moves there, and EndProgram is thrown.
TEST_F(MatrixTest, UnreadableKeyCellEndsTheProgram) {
  Open({{"全店", {{"B10", 1}, {"B11", "abc"}, {"C10", 5}}}});
  EXPECT_THROW(Matrix("5"), run::EndProgram);
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_EQ(ui.msgs[0].text,
            "金額欄に文字やスペースが入っているかもしれません。\r\rエラーの位置　B11\rエラー番号  13\r"
            "エラーの内容　型が一致しません。");
  EXPECT_EQ(ui.msgs[0].title, "エラーの表示");
  EXPECT_EQ(g.gXlApp->ActiveCell(), "B11");
}

// An unreadable row range or missing column letters leave gData_Count and gRow_Count at 0, and one
// message names the faulty item and the area.
TEST_F(MatrixTest, FaultyAreaDefinitionGivesAnEmptyMatrix) {
  struct Case {
    const char* name;
    std::string rows;
    std::string letters;
    std::string says;
  };
  const Case cases[] = {
      {"row range of words", "abcdef", "B,C,", "行範囲 (項目 5)「abcdef」"},
      {"last row before the first", "014010", "B,C,", "行範囲 (項目 5)「014010」"},
      {"no column letters", "010014", "", "列 (項目 4) がありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({{"全店", {{"C10", 5}}}});
    // Preset to 99 so the check proves Set_Matrix resets the count rather than leaving it
    // untouched.
    g.gData_Count = 99;
    ui.msgs.clear();
    Set_Matrix(g, 1, 2, c.rows, c.letters, "0,1,", "0,5,", "");
    EXPECT_EQ(g.gData_Count, 0);
    EXPECT_EQ(g.gRow_Count, 0);
    EXPECT_EQ(ui.Count(c.says), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(ui.Count("シート 1  エリア 2"), 1);
  }
}

// Reading worksheet 2, named 国内・全店, with two values puts 2 into department entries 1 and 2; entry
// 3 keeps its preset 7, entry 4 stays 0, and worksheet 2 becomes active.
TEST_F(MatrixTest, DepartmentCountsFollowTheSheetName) {
  Open({{"表紙", {}}, {"国内・全店", {{"C10", 1}, {"C11", 2}}}});
  g.gBumon_Data.at(3) = 7;
  Set_Matrix(g, 2, 1, "010014", "B,C,", "0,1,", "0,5,", "");
  EXPECT_EQ(g.gBumon_Data.at(1), 2);
  EXPECT_EQ(g.gBumon_Data.at(2), 2);
  EXPECT_EQ(g.gBumon_Data.at(3), 7);  // not reset here
  EXPECT_EQ(g.gBumon_Data.at(4), 0);
  EXPECT_EQ(g.gXlApp->ActiveSheet(), 2);
}

// The texts of columns A and B on the address's row are joined without half- or full-width spaces;
// the address's column letters and their case do not matter, a number reads as its text, and an
// empty, absolute or row-only address gives an empty name.
TEST_F(MatrixTest, ItemNames) {
  Open({{"表紙", {}}, {"全店", {{"A12", "貸出 金"}, {"B12", "（うち　個人）"}, {"C12", 5}, {"A3", 1}}}});
  struct Case {
    std::string address;
    std::string name;
  };
  const Case cases[] = {
      {"C12", "貸出金（うち個人）"},
      {"AB12", "貸出金（うち個人）"},
      {"c12", "貸出金（うち個人）"},
      {"C3", "1"},
      {"", ""},
      {"$C$12", ""},
      {"12", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(checks::Get_Koumoku(g, "A,B,", c.address, 2), c.name);
  }
  EXPECT_TRUE(ui.msgs.empty());
}

}  // namespace
}  // namespace tally::test
