// Data keeping: the values of every checked workbook are kept in the
// institution's results database, one kept-data table per sheet identifier,
// for the inter-table checks of later workbooks.
#pragma once

#include <string>

#include "run/state.h"
#include "run/variant.h"

namespace tally::db {

//! Hozon_Init: prepares keeping for gHyo_ID (the old kept table goes when the
//! new one is complete; gHozon_Clear = 1).
void Hozon_Init(run::RunState& g);
//! Hozon_Area: keeps the area gSheet_No, gArea_No of gHyo_ID from the value matrix.
void Hozon_Area(run::RunState& g);
//! Hozon_All: keeps every area of every worksheet (wait notice Form4 shown
//! meanwhile) and runs the inter-department check.
void Hozon_All(run::RunState& g);
//! Get_Hozon_Value: the kept value (x 1,000,000) as text, "" when no row
//! matches, "None" when the table of that sheet identifier was never kept.
run::Variant Get_Hozon_Value(run::RunState& g, const std::string& hyo_id, int sheet_no, int area_no,
                             const std::string& column, double code, const std::string& koumoku);

}  // namespace tally::db
