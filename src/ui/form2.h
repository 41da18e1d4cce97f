// The error list (Form2): what the window shows and what its buttons decide,
// written once for both front ends.
//
// The window shows one area of the workbook as a grid: item names down the
// left, column names across the top, the values between, each value cell
// coloured by its error level (the number of findings that touch it). The
// user corrects or erases a cell, goes on to the next area or ends the run;
// the window hands the decision to the waiting driver through gAnswer,
// gNew_Value and gNew_Cell, and never changes the workbook itself.
//
// Life of one display (one Form2 object):
//   Form2(g)            Revise_MDL: gAnswer = "", levels computed, grid filled,
//                       cell (1, 1) selected
//   Click(r, c)         the correction box takes the cell's text
//   Command1_Click      correction ("HENKOU"), erasure ("Syoukyo", after the
//                       erase question) or refusal (window stays open)
//   TakeWorkbookEdit    an edit of an area cell made in the workbook window:
//                       "HENKOU" or "Syoukyo" for that cell
//   Command4_Click      "Owari"
//   QueryUnload         closing: "Final_End" unless a decision was made
// Every path that decides closes the window (Closed() turns true); the
// front end then takes the window down.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/interaction.h"
#include "run/state.h"
#include "run/vb_array.h"

namespace tally::ui {

//! A colour as red, green, blue.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

//! One row of the level colour table: the cell background and the legend square.
struct LevelColour {
  int level;
  Rgb cell;
  Rgb legend;
};

//! The level colour table, levels 1 to 5; level 5 stands for 5 and more.
inline constexpr std::array<LevelColour, 5> kLevelColours{{
    {1, {128, 255, 255}, {0, 255, 255}},
    {2, {0, 255, 0}, {0, 255, 0}},
    {3, {255, 255, 0}, {255, 255, 0}},
    {4, {255, 128, 0}, {255, 128, 0}},
    {5, {255, 0, 0}, {255, 0, 0}},
}};

//! The background of a value cell of the given level; nullopt for level 0 or
//! less (the cell keeps its colour).
std::optional<Rgb> LevelCellColour(int level);

//! Err_Level: the number of findings that touch each cell of the area,
//! indexed (row 0..gRow_Count, column 0..gCol_Count). A row finding
//! (gGyo_Err) touches every value column of its row, a calculation finding
//! (gCalc_Err) the cell in column gCalc_Col, a column finding (gRetu_Row,
//! gRetu_Col) the cell of each listed row in each failed column. Marks that
//! point outside the area are passed over.
run::Array2D<int> Err_Level(const run::RunState& g);

//! A message box as the window raises it.
struct Message {
  std::string text;
  run::Buttons buttons = run::Buttons::Ok;
  run::Icon icon = run::Icon::None;
  std::string title;
};
//! Shows a message box and returns the button that closed it.
using MsgBoxFn = std::function<run::MsgResult(const Message&)>;
//! The message box of the run's front end (g.ui).
MsgBoxFn UiMsgBox(run::RunState& g);

// Captions and texts of the window.
inline constexpr std::string_view kForm2Caption = "エラー確率表";
inline constexpr std::string_view kForm2ItemHeading = "科目名";
inline constexpr std::string_view kForm2GridTip = "エラーの部分をダブルクリック";
inline constexpr std::string_view kForm2Label4 = "修正ボックス";
inline constexpr std::string_view kForm2Text1Tip = "このボックスに訂正値を入れて、右のボタンを押す";
inline constexpr std::string_view kForm2Frame2 = "データ訂正機能";
inline constexpr std::string_view kForm2Command1 = "データ訂正実行";
inline constexpr std::string_view kForm2Command1Tip = "左の空欄に数字を入れて、このボタンを押してください";
inline constexpr std::string_view kForm2Command2 = "エラー内容の表示";
inline constexpr std::string_view kForm2Command2Tip = "エラーの詳細を表示します";
inline constexpr std::string_view kForm2Command4 = "次へ進む";
inline constexpr std::string_view kForm2Command4Tip = "Tallyscopeを終了します";
inline constexpr std::string_view kForm2Command8 = "自動訂正";
inline constexpr std::string_view kForm2Command9 = "操作方法";
inline constexpr std::string_view kForm2Command5 = "メモ帳";
inline constexpr std::string_view kForm2Command6 = "検算電卓";
inline constexpr std::string_view kForm2Command7 = "普通電卓";
inline constexpr std::string_view kForm2Frame1 = "小道具類";
inline constexpr std::string_view kForm2Label3 = "エラー確率の分布図";
inline constexpr std::string_view kForm2Label2 = " エラー確率";
//! Legend caption of a level 1..5: "Level n".
std::string LevelCaption(int level);

//! Grid column widths in twips: value columns and the item-name column 0.
inline constexpr int kForm2ValueColumnWidth = 1500;
inline constexpr int kForm2ItemColumnWidth = 2500;

//! What the grid holds: (row, column) texts and the level of every cell.
struct ErrorGrid {
  int rows = 0;        //!< gRow_Count + 1 (row 0 the headings)
  int cols = 0;        //!< gCol_Count + 2 (column 0 the item names, one spare column at the right)
  int value_cols = 0;  //!< gCol_Count: the last column that holds values
  std::vector<std::vector<std::string>> text;  //!< text[row][column]
  run::Array2D<int> level;                     //!< (row, column), as Err_Level

  const std::string& Text(int row, int col) const;
  //! The background of cell (row, col): nullopt where no colour is set.
  std::optional<Rgb> Colour(int row, int col) const;
};

class Form2 {
 public:
  //! Revise_MDL and the form load: empties gAnswer, computes the levels,
  //! fills the grid (headings from Retu_Mei, item names from the item-name
  //! columns, values formatted "#,##0.##") and selects cell (1, 1). Reads the
  //! worksheet's name for Label5 ("" when the workbook cannot tell it).
  //! Lookups may raise their own messages through g.ui.
  explicit Form2(run::RunState& g);

  //! Label5: the name of worksheet gSheet_No.
  const std::string& SheetName() const { return sheet_name_; }
  const ErrorGrid& Grid() const { return grid_; }
  int Row() const { return row_; }
  int Col() const { return col_; }
  //! Text1, the correction box.
  const std::string& Text1() const { return text1_; }
  void SetText1(std::string text) { text1_ = std::move(text); }

  //! The row and column of the value cell with this address ("F21"; case and
  //! "$" ignored), or nullopt when no value cell of the area has it.
  std::optional<std::pair<int, int>> FindCell(std::string_view address) const;

  //! Grid click on (row, col): that cell becomes the current cell and the
  //! correction box takes its text; a numeric text is put back as the plain
  //! number it denotes (1,234.5 becomes 1234.5). A cell outside the grid
  //! selects nothing and returns false.
  bool Click(int row, int col);

  //! Command1, the correction: sets gForm3_Mode = "Owari" and gNew_Value =
  //! the box's text. An empty box asks the erase question through msgbox; on
  //! OK it sets gNew_Cell and gAnswer = "Syoukyo" and closes, on Cancel the
  //! window stays. A numeric text sets gNew_Cell and gAnswer = "HENKOU" and
  //! closes. Any other text shows "数値が選択されていません。", empties the box
  //! and the window stays. When the current cell is not a value cell of the
  //! area (its address cannot be looked up), the window closes without a
  //! decision, which the close rule turns into "Final_End".
  void Command1_Click(const MsgBoxFn& msgbox);
  //! An edit the user made in the workbook itself while the list is open
  //! (value: the cell's new content, "" when it was emptied). When the cell
  //! is a value cell of the area on display (worksheet gSheet_No), the edit
  //! is the list's decision as a correction or erasure of that cell would
  //! be: gNew_Cell, gNew_Value, gAnswer = "HENKOU" (or "Syoukyo" for an
  //! empty value), gForm3_Mode = "Owari", and the window closes, so that the
  //! driver checks the area again. Returns false, changing nothing, for any
  //! other cell or once the window has closed.
  bool TakeWorkbookEdit(int sheet, std::string_view address, const std::string& value);
  //! Command4, next area: gAnswer = "Owari", gForm3_Mode = "Owari", closes.
  void Command4_Click();
  //! Command8, the automatic correction: only its message; nothing changes.
  void Command8_Click(const MsgBoxFn& msgbox) const;
  //! Command9, the operation tips: empties gAdvice_No and opens the tips
  //! window through g.ui in operation mode.
  void Command9_Click();
  //! Closing (query-unload): gAnswer becomes "Final_End" when it is still
  //! empty; gForm3_Mode = "Owari"; the window closes.
  void QueryUnload();

  //! True once the window has been unloaded by one of the paths above.
  bool Closed() const { return closed_; }

  //! The texts of the window's messages.
  static std::string EraseQuestion(std::string_view cell_text);
  static inline constexpr std::string_view kEraseTitle = "データの消去";
  static inline constexpr std::string_view kNotNumeric = "数値が選択されていません。";
  static inline constexpr std::string_view kNotNumericTitle = "選択してない";
  static inline constexpr std::string_view kAutoCorrect = "一般金融機関は使用不可";
  static inline constexpr std::string_view kAutoCorrectTitle = "自動訂正機能";

 private:
  //! gCell_Adr of the current cell, or nullopt outside the value cells.
  std::optional<std::string> CurrentAddress() const;

  run::RunState& g_;
  std::string sheet_name_;
  ErrorGrid grid_;
  int row_ = 1;
  int col_ = 1;
  std::string text1_;
  bool closed_ = false;
};

}  // namespace tally::ui
