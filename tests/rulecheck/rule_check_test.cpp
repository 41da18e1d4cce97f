// The rule database checker: one small rule text per problem, each giving
// exactly its line; the bundled sample's rules giving none; and the command's
// exact output and exit status.
#include "rulecheck/rule_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine.h"
#include "db/rules_text.h"
#include "support/support.h"

namespace tally::test {
namespace {

namespace fs = std::filesystem;

// The one password every test database is built with and opened with; the last test shows a
// different one makes the command exit 2.
constexpr const char* kPassword = "rule-check 'key'";

// Resolves a fixture under the rulecheck folder of the test data directory: DataFile("base.sql")
// gives TALLYSCOPE_TEST_DATA/rulecheck/base.sql.
fs::path DataFile(const std::string& name) { return fs::path(TALLYSCOPE_TEST_DATA) / "rulecheck" / name; }

// Builds a rule database from rule text in a temporary folder and returns
// the checker's lines for it.
std::vector<std::string> LinesFor(const std::string& rule_text) {
  // Each call makes its own temporary folder, so no two cases share a database file.
  TempDir dir;
  const fs::path db = dir / "rules.mdb";
  // The database is built with kPassword, the same password CheckRuleDatabase opens it with on the
  // next line.
  db::BuildRulesFromText(rule_text, "case.sql", db, kPassword);
  std::vector<std::string> lines;
  // Each problem becomes one formatted line, kept in the order CheckRuleDatabase returns them; the
  // tests compare these lines exactly, so both wording and order matter.
  for (const db::RuleProblem& p : db::CheckRuleDatabase(db, kPassword)) lines.push_back(db::FormatRuleProblem(p));
  return lines;
}

std::string Base() { return ReadFile(DataFile("base.sql")); }

// Ends every line with a newline, so {"a", "b"} gives "a\nb\n" and an empty list gives "". A clean
// database then compares equal to the empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Every case in kCases relies on this: if the base gave a line, each case would see it in addition
// to its own.
TEST(RuleCheck, TheBaseRulesAreClean) { EXPECT_EQ(Joined(LinesFor(Base())), ""); }

// The bundled sample is checked with the same text-building path as the cases, and must also
// produce nothing.
TEST(RuleCheck, TheSampleRulesAreClean) {
  EXPECT_EQ(Joined(LinesFor(ReadFile(fs::path(TALLYSCOPE_SOURCE_DIR) / "rules/sample.sql"))), "");
}

// One faulty row added to the base rules, and the one line it must give.
struct Case {
  const char* name;
  // SQL appended to the base text. It may hold more than one statement separated by "\n", as in
  // the case that adds both an AREA row and a Retu_Chk row.
  const char* row;
  // The exact text FormatRuleProblem must give for the row, without the trailing newline that
  // Joined adds.
  const char* line;
};
// gtest calls this to describe a parameter, so failure output shows the case name rather than the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Each row names an area or column that the base rules do or do not define. The messages show that
// the base defines QTRV001001 Sheet_No 2 areas 1 and 2, that its ID 1 defines area 1 first, and
// that it names column 3 in Retu_Mei. Editing base.sql can therefore change these expected lines.
// Most rows use ID 9 for the added record, and that ID appears in the expected prefix, as in "AREA
// ID 9 (QTRV001001 Sheet_No 2 Area_No 1)".
const Case kCases[] = {
    // AREA
    {"area_shadowed", "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 1, 'B,D,', '005009', '0,1,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Hyo_ID/Sheet_No/Area_No: 同じエリアを先に ID 1 "
     "が定義しているため、この行は使われません（先の行が優先）。 / Shadowed: ID 1 defines the same area first, so "
     "this record is never used."},
    {"area_sheet_id", "INSERT INTO AREA VALUES (9, 'QTRV01001', 2, 1, 'B,D,', '005009', '0,1,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV01001 Sheet_No 2 Area_No 1) Hyo_ID: 「QTRV01001」はシート識別子（QTRV "
     "と6桁の数字）ではないため、どの計表にも使われません。 / \"QTRV01001\" is not a sheet identifier (QTRV and six "
     "digits); no report table uses it."},
    {"area_number_past_10",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 11, 'B,D,', '005009', '0,1,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 11) Area_No: エリア番号 11 は読まれません（1 から 10 まで）。 / Area "
     "11 is never read; areas run from 1 to 10."},
    {"area_letters_without_comma",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D', '005009', '0,1,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Col_Letters: 「B,D」の最後にカンマがありません（チェックはここでプロ"
     "グラムを終了します）。 / \"B,D\" does not end with a comma (the check ends the program there)."},
    {"area_letters_empty", "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, '', '005009', '0,1,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Col_Letters: リストが空です。 / The list is empty."},
    {"area_letter_not_a_column",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D4,', '005009', '0,1,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Col_Letters: 「D4」は列の文字（A から XFD）ではありません。 / "
     "\"D4\" is not a column letter (A to XFD)."},
    {"area_value_letter_empty",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,,', '005009', '0,1,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Col_Letters: 「B,,」の 2 番目の要素が空です。 / Element 2 of "
     "\"B,,\" is empty."},
    {"area_range_unreadable",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '5-9', '0,1,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Row_Range: 行範囲「5-9」が2つの3桁の行番号（005020 "
     "など）として読めません。 / Row range \"5-9\" does not read as two three-digit row numbers (as 005020)."},
    {"area_range_reversed",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '009005', '0,1,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Row_Range: 行範囲「009005」の最初の行 9 が最後の行 5 "
     "より後です。 / Row range \"009005\": the first row 9 comes after the last row 5."},
    {"area_kinds_short",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,E,', '005009', '0,1,', '0,1,2,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Col_Kinds: 列の種類が 2 個、列が 3 個あります。 / 2 column kinds "
     "for 3 columns."},
    {"area_kind_full_width",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '005009', '0,１,', '0,1,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Col_Kinds: 「１」は 0 でも 1 でもありません（1 "
     "の列だけが列チェックの対象です）。 / \"１\" is neither 0 nor 1 (only columns marked 1 are column-checked)."},
    {"area_numbers_long",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '005009', '0,1,', '0,1,2,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Col_Numbers: 列番号が 3 個、列が 2 個あります。 / 3 column "
     "numbers for 2 columns."},
    {"area_column_without_name",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '005009', '0,1,', '0,8,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Col_Numbers: 列番号 8 に Retu_Mei の名前がありません。 / Column 8 "
     "has no name in Retu_Mei."},
    {"area_column_number_word",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '005009', '0,1,', '0,one,', 'C,', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Col_Numbers: 「one」は列番号（0 以上の整数）ではありません。 / "
     "\"one\" is not a column number (a whole number from 0)."},
    {"area_item_columns_empty",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '005009', '0,1,', '0,1,', '', '');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Koumoku_Cols: リストが空です。 / The list is empty."},
    {"area_excluded_row_outside",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '005009', '0,1,', '0,1,', 'C,', '7,12,');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Skip_Rows: 除外行 12 が行範囲 5〜9 "
     "の外にあるため、エリアの最後の行が読まれません。 / Excluded row 12 lies outside the row range 5 to 9, so the "
     "area's last rows are not read."},
    {"area_excluded_rows_without_comma",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '005009', '0,1,', '0,1,', 'C,', '7');",
     "AREA ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Skip_Rows: 「7」の最後にカンマがありません（チェックはここでプログラ"
     "ムを終了します）。 / \"7\" does not end with a comma (the check ends the program there)."},

    // Retu_Chk
    {"retu_no_area",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 3, 1, '1', '5,1,', 'D', 'D', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 3 Area_No 1) Hyo_ID/Sheet_No/Area_No: このエリアを定義する AREA "
     "の行がないため、この規則は使われません。 / No AREA record defines this area, so the rule is never applied."},
    {"retu_area_without_checked_column",
     "INSERT INTO AREA VALUES (9, 'QTRV001001', 2, 3, 'B,D,', '005009', '0,0,', '0,1,', 'C,', '');\n"
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 3, '1', '5,1,', 'D', 'D', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 3) Hyo_ID/Sheet_No/Area_No: エリアの Col_Kinds に 1 "
     "の列（列チェックの対象）がないため、この規則は使われません。 / The area's Col_Kinds mark no column 1 (for the "
     "column checks), so the rule is never applied."},
    {"retu_coefficients_short",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', '5,1,2,', '1,-1,', 'D', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Coef: 係数が 2 個、行コードが 3 個あります。 / 2 coefficients "
     "for 3 row codes."},
    {"retu_hex_digit_past_list",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', '5,1,2,3,', 'DA', 'D', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Coef: 係数「DA」の A は 4 個の行コード（0 "
     "から数えます）の外を指しています。 / Digit A of \"DA\" points past the 4 row codes (counted from 0)."},
    {"retu_not_a_hex_digit",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', '5,1,2,3,', 'D,', 'D', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Coef: 係数「D,」の D "
     "の後に16進数字でない文字があります。 / Coefficients \"D,\" hold a character after the D that is not a "
     "hexadecimal digit."},
    {"retu_lower_case_d",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', '5,1,2,3,', 'd', 'D', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Coef: 係数「d」は D で始まりませんが、D の形（最初の行 "
     "+1、他は -1）として読まれます。 / Coefficients \"d\" do not begin with D, yet are read in the D form (first row "
     "+1, the others -1)."},
    {"retu_tolerance_one_bound",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', '5,1,', 'D', '0,', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Diff: 許容範囲「0,」は D でも、下限と上限の2つ（それぞれカンマ"
     "付き）でもありません。 / Tolerance \"0,\" is neither D nor two bounds, lower and upper, each followed by a "
     "comma."},
    {"retu_tolerance_reversed",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', '5,1,', 'D', 'Max,0,', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Diff: 下限 Max が上限 0 より大きく、どの値も通りません。 / The "
     "lower bound Max is above the upper bound 0; nothing can pass."},
    {"retu_unknown_token",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', '5,1,', 'D', '0,MAX,', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Diff: 「MAX」は数値でも Max、Min、ZT "
     "と3桁の数字でもありません。 / \"MAX\" is neither a number nor Max, Min or ZT and three digits."},
    {"retu_zt_two_digits",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', 'ZT01,1,', 'D', 'D', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Gyo_List: 「ZT01」は ZT と3桁の数字（ZT001 "
     "など）になっていません。 / \"ZT01\" is not ZT followed by three digits (as ZT001)."},
    {"retu_zt_past_the_rows",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 2, '9', 'ZT004,', '1,', 'D', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 2) Gyo_List: 「ZT004」の行 4 はエリアの行（1〜3）にありません。 / "
     "\"ZT004\" names row 4, which is not a row of the area (1 to 3)."},
    {"retu_row_code_two_decimals",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', '5,1.25,', 'D', 'D', 'G', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Gyo_List: 行コード「1.25」は小数第1位までで比べるため、どの行に"
     "も一致しません。 / Row code \"1.25\" never matches a row: row codes are compared to one decimal."},
    {"retu_exempt_column_elsewhere",
     "INSERT INTO Retu_Chk VALUES (9, 'QTRV001001', 2, 1, '9', '5,1,', 'D', 'D', '6,', NULL, 'r', NULL, 'f');",
     "Retu_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Jogai: 除外列 6 はこのエリアの列番号にありません。 / Exempt "
     "column 6 is not a column of this area."},

    // Gyo_Chk
    {"gyo_coefficients_short",
     "INSERT INTO Gyo_Chk VALUES (9, 'QTRV001001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,', 'D', '', NULL, 'r', NULL, 'f');",
     "Gyo_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Coef: 係数が 4 個、エリアの列が 5 個あります（キー列を含む）。 "
     "/ 4 coefficients for the area's 5 columns (the key column included)."},
    {"gyo_columns_in_another_order",
     "INSERT INTO Gyo_Chk VALUES (9, 'QTRV001001', 2, 1, '0,2,1,3,4,', '0,-1,1,-1,0,', 'D', '', NULL, 'r', NULL, "
     "'f');",
     "Gyo_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Retu_List: 列番号「0,2,1,3,4,」がエリアの列番号「0,1,2,3,4,」と"
     "違います。 / Column numbers \"0,2,1,3,4,\" differ from the area's \"0,1,2,3,4,\"."},
    {"gyo_misspelt_keyword",
     "INSERT INTO Gyo_Chk VALUES (9, 'QTRV001001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITSU,', 'D', '', NULL, 'r', "
     "NULL, 'f');",
     "Gyo_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Coef: 「ZOUGENRITSU」は数値でも Max、Min、ZT "
     "と3桁の数字でも、計算キーワード（ZOUGENRITU、RIMAWARI、SENBUNRITU、KAKEME）でもありません。 / \"ZOUGENRITSU\" "
     "is neither a number, nor Max, Min or ZT and three digits, nor a calculation keyword (ZOUGENRITU, RIMAWARI, "
     "SENBUNRITU, KAKEME)."},
    {"gyo_two_keywords",
     "INSERT INTO Gyo_Chk VALUES (9, 'QTRV001001', 2, 1, '0,1,2,3,4,', '0,1,KAKEME,-1,ZOUGENRITU,', 'D', '', NULL, "
     "'r', NULL, 'f');",
     "Gyo_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Coef: 計算キーワードが KAKEME, ZOUGENRITU "
     "とあります。使われるのは最後の ZOUGENRITU だけです。 / Calculation keywords KAKEME, ZOUGENRITU: only the "
     "last, ZOUGENRITU, is used."},
    {"gyo_keyword_without_its_columns",
     "INSERT INTO Gyo_Chk VALUES (9, 'QTRV001001', 2, 1, '0,1,2,3,4,', '0,0,0,0,RIMAWARI,', 'D', '', NULL, 'r', NULL, "
     "'f');",
     "Gyo_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Coef: RIMAWARI には列番号 5、6、7 が要りますが、エリアに列 5、6、"
     "7 がありません。 / RIMAWARI needs columns 5, 6 and 7; the area has no column 5, 6, 7."},
    {"gyo_keyword_out_of_place",
     "INSERT INTO Gyo_Chk VALUES (9, 'QTRV001001', 2, 1, '0,1,2,3,4,', '0,1,-1,ZOUGENRITU,0,', 'D', '', NULL, 'r', "
     "NULL, 'f');",
     "Gyo_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Coef: ZOUGENRITU が列番号 3 "
     "の位置にあります。計算チェックの指摘はこの位置の列に示されるため、列番号 4 の位置に置きます。 / ZOUGENRITU "
     "stands in the place of column 3; calculation findings are marked in the keyword's column, so it belongs in the "
     "place of column 4."},
    {"gyo_tolerance_without_comma",
     "INSERT INTO Gyo_Chk VALUES (9, 'QTRV001001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,0,', '0,0', '', NULL, 'r', NULL, "
     "'f');",
     "Gyo_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Diff: 「0,0」の最後にカンマがありません（チェックはここでプログラ"
     "ムを終了します）。 / \"0,0\" does not end with a comma (the check ends the program there)."},
    {"gyo_excluded_code_word",
     "INSERT INTO Gyo_Chk VALUES (9, 'QTRV001001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,0,', 'D', '7,x,', NULL, 'r', NULL, "
     "'f');",
     "Gyo_Chk ID 9 (QTRV001001 Sheet_No 2 Area_No 1) Jogai: 「x」は数値でも Max、Min、ZT と3桁の数字でもありません。 / "
     "\"x\" is neither a number nor Max, Min or ZT and three digits."},

    // Retu_Mei
    {"retu_mei_named_twice", "INSERT INTO Retu_Mei VALUES (3, '増減');",
     "Retu_Mei Retu_No 3 Retu_No: 列番号 3 の名前は先の行にあるため、この「増減」は使われません。 / Column 3 is "
     "named by an earlier row, so \"増減\" is never used."},
    {"retu_mei_empty_name", "INSERT INTO Retu_Mei VALUES (9, '');",
     "Retu_Mei Retu_No 9 Retu_Name: 列番号 9 の名前が空のため、この列の値は保存されません。 / Column 9 has an empty "
     "name, so its values are not kept."},

    // CrossCheck
    {"cross_area_undefined",
     "INSERT INTO CrossCheck VALUES (9, 'QTRV001001', 2, 1, 5, 'a', 'b', 1, '', 'QTRV002001', 2, 1, 5, 'c', 'd', 1, "
     "'', 'm', NULL, 'f', 0);",
     "CrossCheck ID 9 Hyo_ID2/Sheet_No2/Area_No2: エリア（QTRV002001 Sheet_No 2 Area_No 1）を定義する AREA "
     "の行がありません。 / No AREA record defines the area (QTRV002001 Sheet_No 2 Area_No 1)."},
    {"cross_column_elsewhere",
     "INSERT INTO CrossCheck VALUES (9, 'QTRV001001', 2, 1, 5, 'a', 'b', 7, '', 'QTRV001001', 2, 2, 12, 'c', 'd', 7, "
     "'', 'm', NULL, 'f', 0);",
     "CrossCheck ID 9 Retu1: 列番号 7 はエリア（QTRV001001 Sheet_No 2 Area_No 1）の列にありません。 / Column 7 is "
     "not a column of the area (QTRV001001 Sheet_No 2 Area_No 1)."},
    {"cross_blank_flag",
     "INSERT INTO CrossCheck VALUES (9, 'QTRV001001', 2, 1, 5, 'a', 'b', 1, 'b', 'QTRV001001', 2, 2, 12, 'c', 'd', 5, "
     "'', 'm', NULL, 'f', 0);",
     "CrossCheck ID 9 Blank1: 空欄フラグ「b」は B でも空でもありません。 / Blank flag \"b\" is neither B nor empty."},
    {"cross_code_two_decimals",
     "INSERT INTO CrossCheck VALUES (9, 'QTRV001001', 2, 1, 5, 'a', 'b', 1, '', 'QTRV001001', 2, 2, 12.25, 'c', 'd', "
     "5, '', 'm', NULL, 'f', 0);",
     "CrossCheck ID 9 Code2: 行コード 12.25 は小数第1位までで比べるため、どの行にも一致しません。 / Row code 12.25 "
     "never matches a row: row codes are compared to one decimal."},

    // Multi_Chk
    {"multi_area_undefined",
     "INSERT INTO Multi_Chk VALUES (1, 3, 'QTRV001001', 2, 4, 5, 'a', 'b', 1, 1, 'D', '', 'm', NULL, 'f', 0);",
     "Multi_Chk Main_No 1 Sub_No 3 (QTRV001001 Sheet_No 2 Area_No 4) Hyo_ID/Sheet_No/Area_No: エリア（QTRV001001 "
     "Sheet_No 2 Area_No 4）を定義する AREA の行がありません。 / No AREA record defines the area (QTRV001001 "
     "Sheet_No 2 Area_No 4)."},
    {"multi_range_one_bound",
     "INSERT INTO Multi_Chk VALUES (2, 3, 'QTRV001001', 2, 1, 3, 'a', 'b', 1, -1, 'Max,', '', 'm', NULL, 'f', 0);",
     "Multi_Chk Main_No 2 Sub_No 3 (QTRV001001 Sheet_No 2 Area_No 1) Hani: 許容範囲「Max,」は D "
     "でも、下限と上限の2つ（それぞれカンマ付き）でもありません。 / Tolerance \"Max,\" is neither D nor two bounds, "
     "lower and upper, each followed by a comma."},
    {"multi_unknown_flag",
     "INSERT INTO Multi_Chk VALUES (1, 3, 'QTRV001001', 2, 1, 3, 'a', 'b', 1, 1, 'D', 'Zero', 'm', NULL, 'f', 0);",
     "Multi_Chk Main_No 1 Sub_No 3 (QTRV001001 Sheet_No 2 Area_No 1) Flag: Flag「Zero」は B、Z、* "
     "のどれでもありません。 / Flag \"Zero\" is none of B, Z and *."},
    {"multi_coefficient_word",
     "INSERT INTO Multi_Chk VALUES (1, 3, 'QTRV001001', 2, 1, 3, 'a', 'b', 1, 'minus', 'D', '', 'm', NULL, 'f', 0);",
     "Multi_Chk Main_No 1 Sub_No 3 (QTRV001001 Sheet_No 2 Area_No 1) Coef: 係数「minus」が数値ではないため、0 "
     "として扱われます。 / Coefficient \"minus\" is not a number and counts as 0."},
    {"multi_subtotal_in_ordinary_group",
     "INSERT INTO Multi_Chk VALUES (1, 3, 'SubTotal', 0, 0, 0, 'a', 'b', 0, 1, 'D', '', 'm', NULL, 'f', 0);",
     "Multi_Chk Main_No 1 Sub_No 3 (SubTotal Sheet_No 0 Area_No 0) Hyo_ID: SubTotal の行は Tokusyu "
     "のあるグループでしか使えません。このグループはチェックされません。 / A SubTotal line belongs in a group with a "
     "Tokusyu member; this group is never checked."},
    {"multi_special_level_gap",
     "INSERT INTO Multi_Chk VALUES (3, 0, 'QTRV001001', 2, 1, 2, 'a', 'b', 1, 1, 0.5, '', 'm', NULL, 'f', 0);",
     "Multi_Chk Main_No 3 Sub_No: 特殊グループの段階（Sub_No）が 1 から順に続いていません（0, 1, 2, 3, 4）。 / The "
     "special group's levels (Sub_No) do not run 1, 2, 3 ... without a gap (0, 1, 2, 3, 4)."},
    {"multi_special_allowance_word",
     "INSERT INTO Multi_Chk VALUES (3, 1, 'QTRV001001', 2, 1, 2, 'a', 'b', 1, 1, 'D', '', 'm', NULL, 'f', 0);",
     "Multi_Chk Main_No 3 Sub_No 1 (QTRV001001 Sheet_No 2 Area_No 1) Hani: Hani「D」が丸めの幅（数値）ではありません。 "
     "/ Hani \"D\" is not a rounding allowance (a number)."},
};

// An empty fixture that exists only so TEST_P can draw a Case from GetParam.
class RuleCheckCase : public ::testing::TestWithParam<Case> {};

TEST_P(RuleCheckCase, GivesExactlyItsLine) {
  const Case& c = GetParam();
  // A row must give exactly its own line and no other. A row that also set off a second rule, or
  // none, fails here. The streamed row is printed on failure.
  EXPECT_EQ(Joined(LinesFor(Base() + c.row + "\n")), std::string(c.line) + "\n") << c.row;
}

// Test names come from Case::name, for example
// Problems/RuleCheckCase.GivesExactlyItsLine/area_shadowed. A duplicate or invalid name makes
// gtest reject the suite.
INSTANTIATE_TEST_SUITE_P(Problems, RuleCheckCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// The command: the planted faults' lines exactly, in table order, with the
// count, and exit status 1; the sample's "no problems" line and 0; an
// unreadable database 2, with the reason on the error stream.
class RulesCheckCommand : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test gets a fresh folder.
  TempDir dir;
  // Captures the command's standard and error streams into strings and returns its exit status.
  // out and err are overwritten on each call, so the last test can reuse them across two runs.
  int Run(const fs::path& db, const std::string& password, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int status = db::RunRulesCheck(db, password, o, e);
    out = o.str();
    err = e.str();
    return status;
  }
};

TEST_F(RulesCheckCommand, PlantedFaultsPrintTheirLinesAndExitOne) {
  // BuildRules reads rule text from a file path, whereas LinesFor uses BuildRulesFromText on a
  // string.
  db::BuildRules(DataFile("planted.sql"), dir / "planted.mdb", kPassword);
  std::string out, err;
  EXPECT_EQ(Run(dir / "planted.mdb", kPassword, out, err), 1);
  // The whole output is compared byte for byte with the stored file, including the problem lines
  // in table order and the count line. Any change to a message's wording must be matched there.
  EXPECT_EQ(out, ReadFile(DataFile("planted.expected")));
  EXPECT_EQ(err, "");
}

TEST_F(RulesCheckCommand, TheSampleIsCleanAndExitsZero) {
  db::BuildRules(fs::path(TALLYSCOPE_SOURCE_DIR) / "rules/sample.sql", dir / "sample.mdb", kPassword);
  std::string out, err;
  EXPECT_EQ(Run(dir / "sample.mdb", kPassword, out, err), 0);
  // With no problems the output is this single line and the status is 0.
  EXPECT_EQ(out, "問題はありません。 / No problems found.\n");
  EXPECT_EQ(err, "");
}

// A database with its edition but not a single rule would pass every
// workbook unchecked: that is a problem of its own, and the only one.
TEST_F(RulesCheckCommand, ADatabaseWithoutRulesIsAProblem) {
  // The text holds only a Version_Inf row, so the database has an edition but no AREA rows.
  db::BuildRulesFromText("INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '01');\n", "empty.sql",
                         dir / "empty.mdb", kPassword);
  std::string out, err;
  EXPECT_EQ(Run(dir / "empty.mdb", kPassword, out, err), 1);
  // The lone problem uses "AREA - -" in place of an ID and key, and the count line follows it with
  // a count of 1.
  EXPECT_EQ(
      out,
      "AREA - -: チェックルールが一つもありません（AREA が空です）。どの計表もチェックされません。 / the database "
      "holds no rules (AREA is empty): no table would be checked\n"
      "1 件の問題があります。 / 1 problem found.\n");
  EXPECT_EQ(err, "");
}

TEST_F(RulesCheckCommand, AnUnreadableDatabaseExitsTwoNamingTheFile) {
  std::string out, err;
  // A file that does not exist gives status 2 and prints nothing to standard output; the error
  // text must name the file.
  EXPECT_EQ(Run(dir / "missing.mdb", kPassword, out, err), 2);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("missing.mdb"), std::string::npos) << err;

  // A database that exists but is opened with the wrong password also gives status 2, again naming
  // the file on the error stream.
  db::BuildRules(DataFile("planted.sql"), dir / "planted.mdb", kPassword);
  EXPECT_EQ(Run(dir / "planted.mdb", "wrong password", out, err), 2);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("planted.mdb"), std::string::npos) << err;
}

}  // namespace
}  // namespace tally::test
