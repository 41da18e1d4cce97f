// The error list's shared logic: error levels and their colours, the grid's
// content, and the decisions of the correction, next and close buttons.
#include "ui/form2.h"

#include <optional>

#include "run/numeric.h"
#include "ui_fixture.h"

namespace tally::test {
namespace {

using ui::Form2;
using ui::Rgb;

// The levels of the value cells, row by row (rows 1.., columns 1..).
std::vector<std::vector<int>> ValueLevels(const run::Array2D<int>& level, int rows, int cols) {
  // Walks from index 1 in both directions, so row 0 and column 0 of the level table are never
  // compared. A whole area can then be checked in one EXPECT_EQ.
  std::vector<std::vector<int>> out;
  for (int r = 1; r <= rows; ++r) {
    std::vector<int> row;
    for (int c = 1; c <= cols; ++c) row.push_back(level.get(r, c));
    out.push_back(row);
  }
  return out;
}

class Form2Test : public UiTest {
 protected:
  // Three rows (codes 1, 2, 3) and three value columns (numbers 2, 3, 4).
  void SetUp() override {
    // Column number "1" belongs to the key column, so the value columns are numbered 2 to 4. The
    // empty string at row 1, column 3 and the values 0.125 and -1234 are what the formatting and
    // click tests below rely on.
    PutMatrix({1, 2, 3}, {"1", "2", "3", "4"},
              {{run::Variant(1234.0), run::Variant(1234.5), run::Variant(std::string())},
               {run::Variant(0.125), run::Variant(-1234.0), run::Variant(7.0)},
               {run::Variant(1.0), run::Variant(2.0), run::Variant(3.0)}});
  }
};

TEST_F(Form2Test, RowColumnAndCalculationFindingsAddUpPerCell) {
  ClearMarks(1, 1);
  g.gGyo_Err.at(1, 2) = 1;   // a row finding on row 2
  g.gCalc_Err.at(1, 2) = 1;  // a calculation finding on row 2, shown in column 2
  g.gCalc_Col = 2;
  g.gRetu_Row.at(1, 0) = 2;  // a column rule listing row 2, failed in column 2
  g.gRetu_Col.at(1, 2) = 1;

  const auto level = ui::Err_Level(g);
  // Row 2, column 2 gets 3 because the row finding, the calculation finding in gCalc_Col 2 and the
  // column rule each add 1. Columns 1 and 3 of that row get only the row finding, which reaches
  // every value cell of its row.
  EXPECT_EQ(ValueLevels(level, 3, 3), (std::vector<std::vector<int>>{{0, 0, 0}, {1, 3, 1}, {0, 0, 0}}));
  // Level 1 gives the light cyan {128, 255, 255}, and level 0 gives no colour at all.
  EXPECT_EQ(ui::LevelCellColour(level.get(2, 2)), (Rgb{255, 255, 0}));  // level 3: yellow
  EXPECT_EQ(ui::LevelCellColour(level.get(2, 3)), (Rgb{128, 255, 255}));
  EXPECT_EQ(ui::LevelCellColour(level.get(1, 1)), std::nullopt);
}

TEST_F(Form2Test, ColumnRuleTouchesEveryListedRowInEveryFailedColumn) {
  ClearMarks(1, 0);
  // Index 0 of gRetu_Row already holds a listed row, while gRetu_Col is indexed by value column
  // from 1. Rows {1, 3} crossed with columns {1, 3} give the four corner cells.
  g.gRetu_Row.at(1, 0) = 1;
  g.gRetu_Row.at(1, 1) = 3;
  g.gRetu_Col.at(1, 1) = 1;
  g.gRetu_Col.at(1, 3) = 1;
  EXPECT_EQ(ValueLevels(ui::Err_Level(g), 3, 3), (std::vector<std::vector<int>>{{1, 0, 1}, {0, 0, 0}, {1, 0, 1}}));
}

TEST_F(Form2Test, SixFindingsOnOneCellStillShowRed) {
  // Six row findings on row 1 add up to 6, one more than the colour table's last level.
  // LevelCellColour still answers red.
  ClearMarks(0, 6);
  for (int k = 1; k <= 6; ++k) g.gGyo_Err.at(k, 1) = 1;
  const auto level = ui::Err_Level(g);
  EXPECT_EQ(level.get(1, 1), 6);
  EXPECT_EQ(ui::LevelCellColour(6), (Rgb{255, 0, 0}));
}

TEST_F(Form2Test, MarksOutsideTheAreaArePassedOver) {
  // Finding tables left by a larger area: rows and columns beyond this one.
  g.gGyo_Err.ReDim(1, 9);
  g.gCalc_Err.ReDim(1, 9);
  g.gGyo_Err.at(1, 9) = 1;
  g.gCalc_Err.at(1, 1) = 1;
  // gCalc_Err marks row 1, which is inside the area, but the calculation column 7 is not. Every
  // level must therefore stay 0 rather than be read out of range.
  g.gCalc_Col = 7;  // no such column here
  g.gRetu_Row.ReDim(1, 9);
  g.gRetu_Col.ReDim(1, 9);
  g.gRetu_Row.at(1, 0) = 8;
  g.gRetu_Col.at(1, 1) = 1;
  EXPECT_EQ(ValueLevels(ui::Err_Level(g), 3, 3), (std::vector<std::vector<int>>(3, std::vector<int>(3, 0))));
}

TEST(LevelColours, TableOfBackgroundsAndLegend) {
  struct Case {
    int level;
    std::optional<Rgb> cell;
  };
  // Levels below 1 have no background, and any level from 5 up shares red, as 5 and 99 show.
  const Case cases[] = {{-1, std::nullopt},    {0, std::nullopt},     {1, Rgb{128, 255, 255}}, {2, Rgb{0, 255, 0}},
                        {3, Rgb{255, 255, 0}}, {4, Rgb{255, 128, 0}}, {5, Rgb{255, 0, 0}},     {99, Rgb{255, 0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(ui::LevelCellColour(c.level), c.cell) << "level " << c.level;
  // kLevelColours[0] is the entry for level 1, and its legend colour is not its cell colour.
  EXPECT_EQ(ui::kLevelColours[0].legend, (Rgb{0, 255, 255}));  // the legend's level 1 differs from its cells
  EXPECT_EQ(ui::LevelCaption(5), "Level 5");
}

TEST_F(Form2Test, GridHoldsHeadingsItemsAndFormattedValues) {
  db::RuleTables t;
  // Column number 4 has no name, so its heading stays empty and the single "no record" message
  // below names Retu_Mei.
  t.retu_mei = {{2, "当期"}, {3, "前期"}};  // no name for column number 4
  db::UseRuleTables(g, std::move(t));

  const Form2 form(g);
  const ui::ErrorGrid& grid = form.Grid();
  ASSERT_EQ(grid.rows, 4);
  // Rows are the heading row plus 3 data rows. Columns are the key column, 3 value columns and the
  // spare one.
  ASSERT_EQ(grid.cols, 5);  // one spare column at the right
  EXPECT_EQ(grid.text[0], (std::vector<std::string>{"科目名", "当期", "前期", "", ""}));
  // Whole numbers show no decimals and fractions keep theirs, with thousands separators. 0.125
  // shows as "0.13", rounded to two places, and the empty string cell shows as "".
  EXPECT_EQ(grid.text[1], (std::vector<std::string>{"", "1,234", "1,234.5", "", ""}));
  EXPECT_EQ(grid.text[2], (std::vector<std::string>{"", "0.13", "-1,234", "7", ""}));
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"該当するレコードがありません。(Retu_Mei)"}));
  EXPECT_EQ(form.Row(), 1);
  EXPECT_EQ(form.Col(), 1);
}

// The constructor clears gAnswer, so a decision left from an earlier showing cannot be taken as
// this one's.
TEST_F(Form2Test, OpeningEmptiesTheAnswer) {
  g.gAnswer = "HENKOU";
  const Form2 form(g);
  EXPECT_EQ(g.gAnswer, "");
}

TEST_F(Form2Test, ClickPutsTheCellsPlainNumberIntoTheBox) {
  Form2 form(g);
  ASSERT_TRUE(form.Click(1, 2));
  EXPECT_EQ(form.Text1(), "1234.5");  // shown as 1,234.5
  ASSERT_TRUE(form.Click(1, 3));
  EXPECT_EQ(form.Text1(), "");
  // A click outside the area returns false and leaves the selection at the last good click, (1,
  // 3).
  EXPECT_FALSE(form.Click(9, 1));
  EXPECT_EQ(form.Row(), 1);
  EXPECT_EQ(form.Col(), 3);
}

// The correction button, by what the box holds and how the erase question is answered.
TEST_F(Form2Test, CorrectionButtonDecidesByTheBoxText) {
  struct Case {
    const char* name;
    int row, col;
    const char* box;
    run::MsgResult erase_answer;
    const char* answer;  // gAnswer afterwards
    const char* cell;    // gNew_Cell afterwards
    bool closed;
    std::vector<std::string> messages;
  };
  // Cell names follow column letter C for value column 1 and row 10 for data row 1. So (1, 2) is
  // D10 and (2, 3) is E11. The erase message quotes the formatted value, and a click in the spare
  // column ends with Final_End and no cell.
  const Case cases[] = {
      {"number with separators", 1, 2, "12,000", run::MsgResult::Ok, "HENKOU", "D10", true, {}},
      {"full-width number", 2, 3, "１２", run::MsgResult::Ok, "HENKOU", "E11", true, {}},
      {"empty box, OK", 1, 1, "", run::MsgResult::Ok, "Syoukyo", "C10", true, {"このセルの値 1,234 を消去します｡"}},
      {"empty box, Cancel", 1, 1, "", run::MsgResult::Cancel, "", "", false, {"このセルの値 1,234 を消去します｡"}},
      {"word", 2, 2, "abc", run::MsgResult::Ok, "", "", false, {"数値が選択されていません。"}},
      {"spare column", 1, 4, "5", run::MsgResult::Ok, "Final_End", "", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.gAnswer.clear();
    g.gNew_Cell.clear();
    g.gForm3_Mode.clear();
    Form2 form(g);
    ASSERT_TRUE(form.Click(c.row, c.col));
    form.SetText1(c.box);
    std::vector<ui::Message> shown;
    form.Command1_Click([&](const ui::Message& m) {
      shown.push_back(m);
      // Only the erase question has OK and Cancel buttons, so only it gets the case's answer;
      // every other message is answered OK.
      return m.buttons == run::Buttons::OkCancel ? c.erase_answer : run::MsgResult::Ok;
    });
    EXPECT_EQ(g.gAnswer, c.answer);
    EXPECT_EQ(g.gNew_Cell, c.cell);
    // gNew_Value takes the box text as typed, even when it is refused or the erase is cancelled.
    EXPECT_EQ(g.gNew_Value, c.box);
    EXPECT_EQ(g.gForm3_Mode, "Owari");  // an open detail view stops in every case
    EXPECT_EQ(form.Closed(), c.closed);
    std::vector<std::string> texts;
    for (const auto& m : shown) texts.push_back(m.text);
    EXPECT_EQ(texts, c.messages);
  }
}

TEST_F(Form2Test, CorrectedTextIsTheNumberTheDriverWrites) {
  Form2 form(g);
  form.Click(1, 1);
  form.SetText1("12,000");
  form.Command1_Click([](const ui::Message&) { return run::MsgResult::Ok; });
  // The text keeps its separators, "12,000", and ParseNumeric must still read 12000 from it.
  EXPECT_EQ(run::ParseNumeric(g.gNew_Value), 12000.0);
}

TEST_F(Form2Test, MessagesCarryTheirTitlesAndButtons) {
  Form2 form(g);
  std::vector<ui::Message> shown;
  const ui::MsgBoxFn record = [&](const ui::Message& m) {
    shown.push_back(m);
    return run::MsgResult::Cancel;
  };
  // With no click the selection is (1, 1), which holds 1234, so an empty box leads to the erase
  // question. Cancel keeps that from deciding anything.
  form.SetText1("");
  form.Command1_Click(record);
  form.SetText1("x");
  form.Command1_Click(record);
  form.Command8_Click(record);
  ASSERT_EQ(shown.size(), 3U);
  EXPECT_EQ(shown[0].title, "データの消去");
  EXPECT_EQ(shown[0].buttons, run::Buttons::OkCancel);
  EXPECT_EQ(shown[1].title, "選択してない");
  EXPECT_EQ(shown[1].buttons, run::Buttons::Ok);
  EXPECT_EQ(form.Text1(), "");  // the refused text is gone
  EXPECT_EQ(shown[2].text, "一般金融機関は使用不可");
  EXPECT_EQ(shown[2].title, "自動訂正機能");
  EXPECT_EQ(shown[2].icon, run::Icon::Critical);
  EXPECT_EQ(g.gAnswer, "");  // the automatic correction decides nothing
  EXPECT_FALSE(form.Closed());
}

TEST_F(Form2Test, CloseRuleKeepsADecisionAndEndsOtherwise) {
  {
    Form2 form(g);
    form.SetText1("5");
    form.Command1_Click([](const ui::Message&) { return run::MsgResult::Ok; });
    form.QueryUnload();
    EXPECT_EQ(g.gAnswer, "HENKOU");
  }
  {
    Form2 form(g);
    form.Command4_Click();
    form.QueryUnload();
    EXPECT_EQ(g.gAnswer, "Owari");
    EXPECT_EQ(g.gForm3_Mode, "Owari");
  }
  {
    Form2 form(g);
    // gForm3_Mode is cleared after construction so that QueryUnload is what must set it to Owari.
    g.gForm3_Mode.clear();
    form.QueryUnload();
    EXPECT_EQ(g.gAnswer, "Final_End");
    EXPECT_EQ(g.gForm3_Mode, "Owari");
    EXPECT_TRUE(form.Closed());
  }
}

TEST_F(Form2Test, OperationTipsOpenWithTheAdviceNumberEmptied) {
  g.gAdvice_No = "4";
  Form2 form(g);
  // Command9 empties gAdvice_No before the operation tips open; ui.calls records that opening.
  form.Command9_Click();
  EXPECT_EQ(g.gAdvice_No, "");
  EXPECT_EQ(ui.calls.back(), "Tips:Operation");
}

TEST_F(Form2Test, FindCellMatchesValueCellsOnly) {
  const Form2 form(g);
  // Names match whatever their letter case and with $ signs. Only cells of the value area count.
  EXPECT_EQ(form.FindCell("d11"), std::make_pair(2, 2));
  EXPECT_EQ(form.FindCell("$E$12"), std::make_pair(3, 3));
  EXPECT_EQ(form.FindCell("B10"), std::nullopt);  // the key column
  EXPECT_EQ(form.FindCell("C13"), std::nullopt);  // below the area
  EXPECT_EQ(form.FindCell(""), std::nullopt);
}

}  // namespace
}  // namespace tally::test
