// The rule database's tables and the loaders of the single-table checks.
//
// The rule tables are read once per run into memory (RuleTables) and every
// loader answers from there, in the tables' own order (primary-key order for
// Retu_Chk, table order for the others): the system scanned the whole table
// on every call, which costs a database open per call here. Tests install
// tables made in memory with UseRuleTables, without a database file.
//
// Retu_Chk's primary key is (Hyo_ID, Sheet_No, Area_No, ID): an area's column
// rules come in the order of their rule numbers. A row takes part when its
// rule number (position 0) is a number >= 0 (a numeric text counts as its
// number, an empty value never does); positions 1..3 match gHyo_ID as text
// and the sheet and area numbers as whole numbers. The rule tables live in
// the rule database described by rules/schema.sql (db/rules_text.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "run/state.h"
#include "run/variant.h"

namespace tally::db {

//! One row of a rule table, its fields by position.
using RuleRow = std::vector<run::Variant>;

//! The rule tables that the loaders and the inter-table checks read.
struct RuleTables {
  std::vector<RuleRow> area;               //!< AREA, positions 0..9, table order
  std::vector<RuleRow> retu_chk;           //!< Retu_Chk, positions 0..12, primary-key order
  std::vector<RuleRow> gyo_chk;            //!< Gyo_Chk, positions 0..11, table order
  std::vector<RuleRow> retu_mei;           //!< Retu_Mei, positions 0..1, table order
  std::vector<RuleRow> cross;              //!< CrossCheck, positions 0..20, table order
  std::vector<RuleRow> multi;              //!< Multi_Chk, table order
  std::vector<std::string> cross_columns;  //!< CrossCheck's column names, by position
  std::vector<std::string> multi_columns;  //!< Multi_Chk's column names, by position
};

//! The rule tables of the run: read from the rule database on first use
//! (one open, one key derivation per run). Throws db::DbError with a message
//! naming the file when the rule database cannot be read.
const RuleTables& Rules(run::RunState& g);
//! Installs rule tables made in memory as the run's rule tables.
void UseRuleTables(run::RunState& g, RuleTables tables);

//! The definition of one area (AREA positions 4..9) and the found flag.
struct AreaDef {
  std::string col_letters;  //!< position 4: column letters, element 0 the key column
  std::string row_range;    //!< position 5: "ffflll" first and last sheet row
  std::string col_kinds;    //!< position 6: "1" per column subject to the column checks
  std::string col_numbers;  //!< position 7: the report's column numbers
  std::string koumoku;      //!< position 8: item-name column letters
  std::string excluded;     //!< position 9: excluded sheet rows, or ""
  int found = 0;            //!< 1 when the area is defined
};

//! Load_Area: the first AREA record (rule number >= 0) of gHyo_ID, sheet and
//! area; found = 0 and the other outputs unchanged when there is none.
void Load_Area(run::RunState& g, int sheet, int area, AreaDef& out);

//! A Retu_Chk rule's contents, positions 4..12 (9..12 as texts).
struct RetuChkRule {
  std::string code;  //!< 4: CODE ("G"/"H" suffix ties it to a sheet part)
  std::string p5;    //!< row-code list
  std::string p6;    //!< coefficient field ("D..." or a list)
  std::string p7;    //!< tolerance field ("D" or two bounds)
  std::string p8;    //!< exempt columns ("G" or a list)
  std::string p9;    //!< advice number
  std::string p10;   //!< error reason
  std::string p11;   //!< note
  std::string p12;   //!< formula
};

//! Load_RetuChk: with n = 0 sets n to the number of rules of the current area
//! (gHyo_ID, gSheet_No, gArea_No; rule number >= 0); with n > 0 copies the
//! n-th of them (1-based) to out and sets gAdvice_No = p9; n past the count
//! leaves out unchanged.
void Load_RetuChk(run::RunState& g, RetuChkRule& out, int& n);

//! A Gyo_Chk rule's contents, positions 4..11.
struct GyoChkRule {
  std::string p4;  //!< column-number list
  std::string p5;  //!< coefficient list (PM_3), may hold a calculation keyword
  std::string p6;  //!< tolerance ("Diff") field
  std::string p7;  //!< excluded row codes, or "" (also the advice number's field)
  std::string p8;
  std::string p9;   //!< error reason
  std::string p10;  //!< note (left unchanged when the field is empty)
  std::string p11;  //!< formula
};

//! Load_GyoChk: the same scheme for Gyo_Chk; gAdvice_No = p7.
void Load_GyoChk(run::RunState& g, GyoChkRule& out, int& n);

//! Load_RetuMei: the name of a column number; without a match shows
//! "該当するレコードがありません。(Retu_Mei)" and leaves name unchanged.
void Load_RetuMei(run::RunState& g, std::string& name, int column_number);

}  // namespace tally::db
