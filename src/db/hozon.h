// Data keeping: the values of every checked workbook are kept in the
// institution's results database, one kept-data table per sheet identifier,
// for the inter-table checks of later workbooks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "run/state.h"
#include "run/variant.h"

namespace tally::db {

class Database;

//! Hozon_Init: prepares keeping for gHyo_ID: opens the results database,
//! begins a new kept table for this check (staged: seen by this run, written
//! into the file by Hozon_Commit) and sets gHozon_Clear = 1. From here on
//! this run's lookups see no table of gHyo_ID until an area is kept; the
//! file's table stays complete for everybody else. A gHyo_ID that is not
//! "QTRV" and six digits is refused with a message; gHozon_Clear is then
//! unchanged.
void Hozon_Init(run::RunState& g);
//! Hozon_Area: keeps the area gSheet_No, gArea_No of gHyo_ID from the value
//! matrix in the staged table: with gHozon_Clear = 1 the table is made
//! afresh, otherwise missing value columns are added and earlier rows of the
//! area replaced. Throws db::DbError (nothing changed) for an invalid
//! gHyo_ID, a value that is not a number, or a failing database.
void Hozon_Area(run::RunState& g);
//! The keeping of a whole workbook (Hozon_All, in the driver, walks the
//! areas): BeginWholeKeeping, then KeepAreaOfWhole for every defined area of
//! every worksheet in order (with the value matrix of that area set and
//! gSheet_No, gArea_No naming it), then FinishWholeKeeping. The areas go
//! into the staged table; an area kept at once whose rows did not change
//! since is not written again. A failure of any of them marks the keeping
//! failed (so Hozon_Commit writes nothing of this check) and is rethrown.
struct WholeKeeping;
struct WholeKeepingDeleter {
  void operator()(WholeKeeping* whole) const;
};
using WholeKeepingPtr = std::unique_ptr<WholeKeeping, WholeKeepingDeleter>;
//! Starts the keeping of the whole workbook gHyo_ID: the staged table is
//! made afresh unless this check kept areas at once. Returns null, keeping
//! nothing, when gHyo_ID is not "QTRV" and six digits (the user was told when
//! the check began).
WholeKeepingPtr BeginWholeKeeping(run::RunState& g);
//! Keeps the area under check as part of the whole workbook.
void KeepAreaOfWhole(run::RunState& g, WholeKeeping& whole);
//! Takes area `area` of worksheet `sheet` as kept by the whole workbook
//! without reading it, when it was kept at once from a settled read of its
//! value matrix (run::RunState::MatrixSource) and nothing on its worksheet
//! was written since: its staged rows are those KeepAreaOfWhole would keep.
//! Returns false, changing nothing, when it must be read and kept.
bool KeepUnchangedAreaOfWhole(run::RunState& g, WholeKeeping& whole, int sheet, int area);
//! Ends the pass: the staged table holds exactly the areas kept by it.
void FinishWholeKeeping(run::RunState& g, WholeKeeping& whole);
//! Marks the keeping of this check failed: Hozon_Commit then writes nothing.
void WholeKeepingFailed(run::RunState& g);
//! Hozon_Commit: ends the keeping of the workbook under check in one
//! transaction of the results database: the staged table replaces the
//! file's table (when this check kept any area; otherwise the file's table
//! stays), and `also` writes its part in the same transaction (the result
//! row of Record_Result). A reader sees the previous complete state or the
//! new one. Throws DbError (nothing written) when the transaction fails or
//! the whole-workbook keeping failed; the staging ends either way.
void Hozon_Commit(run::RunState& g, const std::function<void(Database&)>& also = {});
//! Get_Hozon_Value: the kept value (x 1,000,000) as text, "" when no row
//! matches (or the cell was blank, or the table has no such column), "None"
//! when the table of that sheet identifier was never kept. column is the
//! report's column number as text; code 0 looks the row up by item name.
//! For the workbook under check it answers from what this check has kept.
run::Variant Get_Hozon_Value(run::RunState& g, const std::string& hyo_id, int sheet_no, int area_no,
                             const std::string& column, double code, const std::string& koumoku);

}  // namespace tally::db
