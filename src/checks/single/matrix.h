// The value matrix of an area.
//
// Set_Matrix turns one area of a worksheet (a record of AREA) into the value
// matrix of the run state: the row codes (gKey_Val), the cleaned cell values
// (gData, with the report's column numbers in row 0), their addresses
// (gCell_Adr), the column-check flags (gRetu_List) and the count of filled
// cells (gData_Count, and per department gBumon_Data). On the way it cleans
// the workbook's value cells (Clean_Cell): texts are erased, numbers narrowed,
// decimals beyond what a column allows are cut off, each with its message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/kanma.h"
#include "run/state.h"
#include "run/variant.h"

namespace tally::checks {

//! Set_Matrix: reads area `area` of worksheet `sheet` into the value matrix of
//! g (gRow_Count, gCol_Count, gKey_Val, gKey_Cell, gData, gCell_Adr,
//! gRetu_List, gData_Count, gBumon_Data) and makes the worksheet active. The
//! text arguments are the AREA fields 5, 4, 6, 7 and 9 as the loader returns
//! them. Value cells are cleaned in the workbook (Clean_Cell).
//! A key cell that is not a number, or a cell that cannot be read, ends the
//! program: the message "金額欄に文字や…" is shown and run::EndProgram thrown.
//! A list without its trailing comma ends the program too (Kanma_Split).
//! Faults of the area definition that the program can step over (a row range
//! that does not read as row numbers, no column letters, more column numbers
//! than columns, excluded rows that leave more sheet rows than matrix rows)
//! are reported naming the sheet and area; the matrix then holds what fits
//! (nothing, for the first two).
void Set_Matrix(run::RunState& g, int sheet, int area, const std::string& row_range, const std::string& col_letters,
                const std::string& col_kinds, const std::string& col_numbers, const std::string& excluded);

//! Clean_Cell: cleans the value cell `address` of worksheet `sheet`, whose
//! column has the report column number `column_number`, as Set_Matrix does
//! for every value cell: a text that is not a number is erased (with a
//! message unless it is a single space), a numeric text becomes a number, a
//! text-formatted number gets the General format, a value beginning with a
//! space or an apostrophe is erased, and decimals beyond the column's
//! allowance are cut off toward zero with a message. Each step reads the cell
//! afresh; a step whose workbook operation fails is skipped.
void Clean_Cell(run::RunState& g, int sheet, const run::Variant& column_number, const std::string& address);

// The comma-list helpers and the item name of a row live in the base layer,
// which the data keeping below the checks uses too.
using run::Get_Koumoku;
using run::Kanma_Count;
using run::Kanma_Split;

}  // namespace tally::checks
