// The checked-status view (Form6): the institution's report tables with the
// result of their last check, one grid row per record of the results
// database's Hyo_Kanri, headed by its field names.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "run/state.h"
#include "run/variant.h"

namespace tally::ui {

inline constexpr std::string_view kForm6Caption = "チェック済み情報の表示";
inline constexpr std::string_view kForm6Label1 = "   現在までのチェック済み状況一覧表";
inline constexpr std::string_view kForm6Command1 = "表示の終了";

//! What the results database holds for the view.
struct CheckedStatusData {
  std::string institution;                         //!< field 2 of the first USER record
  std::vector<std::string> fields;                 //!< Hyo_Kanri's field names, in table order
  std::vector<std::vector<run::Variant>> records;  //!< Hyo_Kanri's records, as the query returns them
};

//! Reads the view's data from the results database gData_DB (USER's first
//! record, then "Select * from Hyo_Kanri "). Throws the database layer's
//! error when the database cannot be read.
CheckedStatusData ReadCheckedStatus(run::RunState& g);

//! The grid of the view.
struct StatusGrid {
  std::string institution;                        //!< Text1
  int rows = 0;                                   //!< 40, or more when the records need more
  int cols = 0;                                   //!< 10, or more when the fields need more
  std::vector<int> widths;                        //!< per column, in twips
  std::vector<std::vector<std::string>> text;     //!< text[row][column]; row 0 the field names
  std::vector<std::string> headings;              //!< the field names shown
  std::vector<std::vector<std::string>> records;  //!< the records shown, as texts

  const std::string& Text(int row, int col) const;
};

//! Form load: without any record the grid stays empty (no headings either);
//! otherwise 40 rows and 10 columns with their widths, the field names in
//! row 0 and record r in row r + 1, each value as text (an empty or null
//! value gives an empty cell), in the order given, unsorted.
StatusGrid Form6_Load(const CheckedStatusData& data);

//! Command1 "表示の終了": gAnswer = "OWARI" (upper case) and the grid is cleared.
void Form6_Command1_Click(run::RunState& g, StatusGrid& grid);

}  // namespace tally::ui
