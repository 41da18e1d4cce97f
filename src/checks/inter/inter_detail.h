// The inner form of the inter-table checks: each check over the rule rows and
// kept data it is given, and what the four checks share.
//
// The public procedures of inter.h read the rule tables through db::Rules and
// the kept data through the results database of the run, then call these.
// Tests call these directly with rule rows and kept tables made in memory.
//
// The kept data (KeptData) is the results database as these checks see it:
// the kept-value lookup of the data keeping, the names of its tables, and a
// whole kept table by position. A rule row or a kept row is user data: a
// field of the wrong kind, a row code or column that matches nothing, or a
// group too large to show never reads or writes outside an array; the check
// tells the user which rule it could not evaluate and goes on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/single/rule_lists.h"
#include "db/rules.h"
#include "run/state.h"
#include "run/variant.h"

namespace tally::checks {

//! A kept-data table read whole: column names and rows by position, in the
//! order the results database returns them.
struct KeptTable {
  std::vector<std::string> columns;  //!< column names by position
  std::vector<db::RuleRow> rows;     //!< fields by position
};

//! The results database as the inter-table checks read it.
class KeptData {
 public:
  virtual ~KeptData() = default;
  //! Get_Hozon_Value: the kept value x 1,000,000 (as text or number), "" when
  //! no kept row matches, "None" when the table was never kept.
  virtual run::Variant Value(const std::string& hyo_id, int sheet_no, int area_no, const std::string& column,
                             double code, const std::string& koumoku) = 0;
  //! The names of the results database's tables, in the order it lists them.
  virtual std::vector<std::string> TableNames() = 0;
  //! The table of that name read whole, or nullopt when there is none.
  virtual std::optional<KeptTable> Table(const std::string& name) = 0;
  //! The table of that name with at least its rows of the given worksheets
  //! (Sheet_No; none given: every row), in table order, and at least its
  //! first `columns` columns (0: all), or nullopt when there is none. Here the table read whole; the
  //! results database reads only those rows, and only those columns when
  //! Sheet_No, Area_No and Koumoku are among them.
  virtual std::optional<KeptTable> TableOfSheets(const std::string& name, const std::vector<int>& sheets,
                                                 std::size_t columns = 0) {
    static_cast<void>(sheets);
    static_cast<void>(columns);
    return Table(name);
  }
};

//! The kept data of the run's results database (g.gData_DB), through the
//! database layer's session of the run.
std::unique_ptr<KeptData> ResultsKeptData(run::RunState& g);

//! Check_Cross over the given CrossCheck rows (positions 0..20, table order).
void Check_Cross(run::RunState& g, const std::vector<db::RuleRow>& rules, KeptData& kept);
//! Check_Multi over the given Multi_Chk rows (positions 0..15, table order).
void Check_Multi(run::RunState& g, const std::vector<db::RuleRow>& rules, KeptData& kept);
//! Check_Bumon over the given kept data.
void Check_Bumon(run::RunState& g, KeptData& kept);
//! The item name of matrix row r of the area under check (Get_Koumoku of the
//! row's first value cell).
using ItemNameOf = std::function<std::string(int r)>;
//! Check_Uchiwake over the given kept data, naming rows with item_of.
void Check_Uchiwake(run::RunState& g, KeptData& kept, const ItemNameOf& item_of);

// --- shared by the four checks ---

//! The number a rule field or kept field denotes: a number as it is, a numeric
//! text by ParseNumeric, any other text by Val, empty as 0.
double NumberOf(const run::Variant& v);
//! A sheet or area number: NumberOf rounded to an int, 0 when out of range.
int IntOf(const run::Variant& v);
//! A coefficient: its number when the field is numeric, else 0.
double CoefficientOf(const run::Variant& v);
//! The field as text ("" for empty).
std::string TextOf(const db::RuleRow& row, std::size_t pos);
//! TextOf(row, pos) == text, without making a copy of a text field (the
//! checks ask it of every rule for every area).
bool TextIs(const db::RuleRow& row, std::size_t pos, std::string_view text);
//! The field by position, or an empty value when the row is shorter.
const run::Variant& FieldOf(const db::RuleRow& row, std::size_t pos);
//! The matrix rows (1..) whose row code, shown with one decimal ("##0.0"),
//! equals code.
std::vector<int> RowsOfCode(const run::RunState& g, double code);
//! The last matrix column (1..) whose column number (row 0) is column, or 0.
int ColumnOf(const run::RunState& g, double column);
//! Empties the finding record (captions, values, notes, tables, buttons).
void ClearFinding(run::RunState& g);
//! Shows the finding record in the inter-table view; true when the user ended
//! the run there ("Final_End").
bool ShowFinding(run::RunState& g);
}  // namespace tally::checks
