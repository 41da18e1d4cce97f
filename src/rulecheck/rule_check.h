// The rule database checker: every problem in the rule tables that the checks
// would stumble on, found before a bank runs them.
//
// The rule database is maintained by hand, once a period. A list without its
// trailing comma ends the program at the user's desk; a coefficient list one
// element short, a tolerance with one bound or an area no AREA record defines
// makes a rule that is reported as faulty or silently never applied. The
// checker reads every table the checks read and names each such problem: the
// table, the rule (its number and area), the field, and a plain explanation
// in Japanese and English. It reads the lists as the checks do
// (Kanma_Count and Kanma_Split), so that what it accepts the checks accept.
//
// What it looks at:
//   - every list field: present where the checks need it, ending with a
//     comma, at most 201 elements, no empty element, only known tokens
//     (numbers; Max, Min, ZT followed by three digits; in a row rule's
//     coefficients the calculation keywords; in AREA the column letters and
//     the column kinds 0 and 1); a ZT token names a row of its area; a row
//     code has at most one decimal (the checks compare codes to one decimal);
//   - column rules: as many coefficients as row codes, the hexadecimal digits
//     of a "D" coefficient field inside the row-code list, exempt columns of
//     the area, an area with a column marked for the column checks; row rules: one coefficient per column of the area,
//     the column-number list equal to the area's, at most one calculation keyword, placed in the column it checks,
//     whose area has the columns the calculation reads;
//   - tolerances and ranges: "D" or exactly two bounds, the lower not above
//     the upper;
//   - AREA: a valid sheet identifier, sheet number from 1, area number 1 to
//     10, a row range of two three-digit row numbers, one column kind and one
//     column number per column letter, excluded rows inside the range, a
//     Retu_Mei name for every value column, and no second record of the same
//     area (the first wins; the later one is named as shadowed);
//   - rules that point at areas: column and row rules, both sides of a
//     cross-table pair and every member of a multi-table group name an area
//     an AREA record defines, and a column number of that area with a
//     Retu_Mei name; multi-table flags, coefficients and special groups;
//   - Retu_Mei: a name for each column number, given once.
// Rows the checks never read (a negative rule number or group number) are
// not looked at.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "db/rules.h"

namespace tally::db {

//! One problem of a rule database.
struct RuleProblem {
  std::string table;  //!< rule table, as "Retu_Chk"
  std::string rule;   //!< the row: its number and area, as "ID 3 (QTRV001001 Sheet_No 2 Area_No 1)"
  std::string field;  //!< the column name(s) of the field, as "Coef"
  std::string ja;     //!< what is wrong, in Japanese
  std::string en;     //!< the same in English
  friend bool operator==(const RuleProblem&, const RuleProblem&) = default;
};

//! Every problem of the rule tables, table by table in the schema's order
//! (AREA, Retu_Chk, Gyo_Chk, Retu_Mei, CrossCheck, Multi_Chk) and within a
//! table in the order the checks read its rows; a database without a
//! single area is a problem of its own (nothing would be checked). Never
//! throws for rule data.
std::vector<RuleProblem> CheckRuleTables(const RuleTables& tables);

//! CheckRuleTables over the rule database file db_file, opened with
//! password. Throws DbError naming the file when it cannot be opened or
//! lacks a rule table.
std::vector<RuleProblem> CheckRuleDatabase(const std::filesystem::path& db_file, const std::string& password);

//! The problem as one line (without a line break):
//! "<table> <rule> <field>: <Japanese> / <English>".
std::string FormatRuleProblem(const RuleProblem& problem);

//! `tallyscope rules check DB`: writes one line per problem to out, then a
//! closing line with the count, or "問題はありません。 / No problems found.";
//! returns 0 when the database is clean, 1 when problems were found, and 2,
//! after a line "tallyscope rules check: <why>" to err, when the database
//! cannot be read.
int RunRulesCheck(const std::filesystem::path& db_file, const std::string& password, std::ostream& out,
                  std::ostream& err);
//! The same with errors to standard error.
int RunRulesCheck(const std::filesystem::path& db_file, const std::string& password, std::ostream& out);

}  // namespace tally::db
