// Data keeping: the values of every checked workbook are kept in the
// institution's results database, one kept-data table per sheet identifier,
// for the inter-table checks of later workbooks.
#pragma once

#include <string>

#include "run/state.h"
#include "run/variant.h"

namespace tally::db {

//! Hozon_Init: prepares keeping for gHyo_ID: opens the results database and
//! sets gHozon_Clear = 1. The old kept table stays complete until the first
//! area kept replaces it (in one transaction). A gHyo_ID that is not "QTRV"
//! and six digits is refused with a message; gHozon_Clear is then unchanged.
void Hozon_Init(run::RunState& g);
//! Hozon_Area: keeps the area gSheet_No, gArea_No of gHyo_ID from the value
//! matrix, in one transaction: with gHozon_Clear = 1 the table is replaced,
//! otherwise missing value columns are added and earlier rows of the area
//! replaced. Throws db::DbError (nothing changed) for an invalid gHyo_ID, a
//! value that is not a number, or a failing database.
void Hozon_Area(run::RunState& g);
//! Hozon_All: keeps every area of every worksheet in one transaction (wait
//! notice Form4 shown meanwhile), then runs the inter-department check and
//! closes the database. A failure rolls the keeping back and is rethrown.
void Hozon_All(run::RunState& g);
//! Get_Hozon_Value: the kept value (x 1,000,000) as text, "" when no row
//! matches (or the cell was blank, or the table has no such column), "None"
//! when the table of that sheet identifier was never kept. column is the
//! report's column number as text; code 0 looks the row up by item name.
run::Variant Get_Hozon_Value(run::RunState& g, const std::string& hyo_id, int sheet_no, int area_no,
                             const std::string& column, double code, const std::string& koumoku);

}  // namespace tally::db
