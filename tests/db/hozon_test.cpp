// The data keeping over a real results database and workbooks written by
// libxlsxwriter: what a kept-data table holds (read back with the sqlcipher
// shell), the kept-value lookup, what a check's lookups see of its own table
// while the file keeps the previous one until the commit, the replacement of
// a table without losing the previous one (a failure and a crash part-way),
// the areas kept at once that the whole-workbook keeping does not read or
// write again, the item names read in one block, the inter-department check
// at the end, and refused sheet identifiers.
#include "db/hozon.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "checks/single/matrix.h"
#include "db/engine.h"
#include "db/results.h"
#include "db/rules.h"
#include "driver/hozon_all.h"
#include "run/errors.h"
#include "run/kanma.h"
#include "run/state.h"
#include "run/xl_app.h"
#include "support/recording_ui.h"
#include "support/support.h"
#include "support/xlsx_fixture.h"

namespace {

using tally::run::Variant;
namespace db = tally::db;

const std::string kTable = "QTRV008000";
const std::string kPassword = "hozon-test-key";
const std::string kNotice = "          しばらくお待ちください。\rデータをプログラム中に保存しています。\r\r";

// The report's column numbers (4, 7 and 8 allow two decimals) and the names
// the kept tables give them; one name holds a quote and a space, as a column
// name from rule data may.
std::vector<db::RuleRow> RetuMei() {
  return {{4, "当期"}, {7, "前期 \"比\""}, {8, "増減"}, {10, "構成比"}, {11, "参考"}};
}

// An AREA row: key column B, value columns from C, item names in A.
db::RuleRow Area(const std::string& hyo_id, int sheet, int area, const std::string& letters, const std::string& rows,
                 const std::string& kinds, const std::string& numbers) {
  return {1, hyo_id, sheet, area, letters, rows, kinds, numbers, "A,", ""};
}

// Table 8's areas: worksheet 1 areas 1 (rows 5..9) and 2 (rows 12..13),
// worksheet 2 area 1 (rows 5..6); values in C and D, columns 4 and 7.
std::vector<db::RuleRow> Table8Areas() {
  return {Area(kTable, 1, 1, "B,C,D,", "005009", "0,1,1,", "0,4,7,"),
          Area(kTable, 1, 2, "B,C,D,", "012013", "0,1,1,", "0,4,7,"),
          Area(kTable, 2, 1, "B,C,D,", "005006", "0,1,1,", "0,4,7,")};
}

// Table 8's workbook. c5 and c12 are the figures that a new check changes;
// c12 is written as a text (which the cleaning makes a number) unless told.
void WriteTable8(const std::filesystem::path& file, double c5 = 1234.5, const std::string& c12 = "50",
                 bool c12_text = true) {
  tally::test::XlsxFixture f;
  auto& s1 = f.Sheet("経費");
  s1.Text("A5", "人件費").Number("B5", 3).Number("C5", c5);
  s1.Text("A6", "その他").Number("C6", 10).Text("D6", "-");
  s1.Text("A7", "その他").Number("C7", 20).Number("D7", 1);
  s1.Text("A8", "合計").Number("B8", 4).Number("C8", 30).Number("D8", 2);
  s1.Text("A9", "その 他").Number("B9", 5).Number("C9", 40).Number("D9", 3);
  s1.Text("A12", "その他").Number("B12", 6).Number("D12", 5);
  if (c12_text) {
    s1.Text("C12", c12);
  } else {
    s1.Number("C12", std::stod(c12));
  }
  s1.Text("A13", "合計").Number("B13", 7).Number("C13", 60);
  auto& s2 = f.Sheet("経費２");
  s2.Text("A5", "その他").Number("B5", 1).Number("C5", 70);
  s2.Text("A6", "合計").Number("B6", 2).Number("C6", 80);
  f.Write(file);
}

// A home folder with a results database, rule tables in memory and a
// workbook; one run state, as one run of the program.
class Keeping : public testing::Test {
 protected:
  Keeping() { Prepare(g, ui); }

  void Prepare(tally::run::RunState& run, tally::test::RecordingUi& front,
               std::vector<db::RuleRow> areas = Table8Areas()) {
    run.ui = &front;
    run.settings.home = home.path();
    run.settings.db_password = kPassword;
    run.gData_DB = "UWYI555134.mdb";
    run.gHyo_ID = kTable;
    db::RuleTables rules;
    rules.area = std::move(areas);
    rules.retu_mei = RetuMei();
    db::UseRuleTables(run, std::move(rules));
  }

  void MakeResults() { db::Make_DataDB(g); }
  void OpenBook(const std::filesystem::path& file) {
    g.gXlApp.reset();  // released before it is opened again, as the driver does
    g.gXlApp = tally::run::XlApp::Open(file, &ui);
  }

  // Builds the matrix of an area as the driver does and keeps it at once.
  void KeepAtOnce(int sheet, int area) {
    LoadMatrix(sheet, area);
    db::Hozon_Area(g);
  }
  void LoadMatrix(int sheet, int area) {
    db::AreaDef def;
    db::Load_Area(g, sheet, area, def);
    ASSERT_EQ(def.found, 1);
    g.gKoumoku_Retu = def.koumoku;
    tally::checks::Set_Matrix(g, sheet, area, def.row_range, def.col_letters, def.col_kinds, def.col_numbers,
                              def.excluded);
    g.gSheet_No = sheet;
    g.gArea_No = area;
  }

  std::string Get(int sheet, int area, const std::string& column, double code, const std::string& item = "") {
    return db::Get_Hozon_Value(g, kTable, sheet, area, column, code, item).Text();
  }
  // What the file holds, as another program sees it: the rows of the kept
  // table, and one kept value ("" for none).
  long Count(const std::string& where = "1") {
    db::Database d(home / "UWYI555134.mdb", kPassword);
    return static_cast<long>(d.Query("SELECT count(*) FROM " + kTable + " WHERE " + where).Field(0).Number());
  }
  std::string InFile(int sheet, int area, const std::string& code) {
    db::Database d(home / "UWYI555134.mdb", kPassword);
    const auto rs = d.Query("SELECT \"当期\" FROM " + kTable + " WHERE Sheet_No = ? AND Area_No = ? AND CODE = ?",
                            {Variant(sheet), Variant(area), Variant(code)});
    return rs.Eof() ? "" : tally::run::CStr(rs.Field(0));
  }
  std::string ResultsFile() const { return (home.path() / "UWYI555134.mdb").string(); }
  // From now on, counts the rows this run writes into its staged table
  // (Written tells how many of an area); the staged table must exist.
  void CountWrites() {
    auto& d = db::SessionDatabase(g, g.gData_DB, kPassword);
    d.Execute("CREATE TEMP TABLE written (sheet INTEGER, area INTEGER)");
    d.Execute("CREATE TEMP TRIGGER written_rows AFTER INSERT ON " + kTable +
              " BEGIN INSERT INTO written VALUES (NEW.Sheet_No, NEW.Area_No); END");
  }
  long Written(int sheet, int area) {
    auto& d = db::SessionDatabase(g, g.gData_DB, kPassword);
    return static_cast<long>(
        d.Query("SELECT count(*) FROM temp.written WHERE sheet = ? AND area = ?", {Variant(sheet), Variant(area)})
            .Field(0)
            .Number());
  }

  tally::test::TempDir home;
  tally::test::RecordingUi ui;
  tally::run::RunState g;
};

// Runs SQL through the standard sqlcipher shell on the results database.
std::string Shell(const std::string& file, const std::string& sql) {
  tally::test::TempDir dir;
  tally::test::WriteFile(dir / "in.sql", "PRAGMA key = '" + kPassword + "';\n" + sql + "\n");
  std::string out;
  EXPECT_EQ(tally::test::RunCommand("sqlcipher -batch '" + file + "' < '" + (dir / "in.sql").string() + "' 2>&1", &out),
            0);
  return out;
}

TEST_F(Keeping, WholeWorkbookKeptWithDotsPerWorksheetScaledValuesAndNulls) {
  MakeResults();
  WriteTable8(home / "book.xlsx");
  OpenBook(home / "book.xlsx");

  tally::run::Hozon_All(g);
  db::Hozon_Commit(g);

  // Read back by the sqlcipher shell. Item names lose their spaces; rows
  // named その他 / 合計 are told apart by dots counted per worksheet; the
  // unnumbered rows under 3 get 3.1 and 3.2; blank and "-" cells are null.
  EXPECT_EQ(Shell(ResultsFile(),
                  "SELECT Hyo_ID, Sheet_No, Area_No, quote(Koumoku), CODE, quote(\"当期\"), quote(\"前期 \"\"比\"\"\") "
                  "FROM " +
                      kTable + " ORDER BY rowid;"),
            "QTRV008000|1|1|'人件費'|3|1234500000.0|NULL\n"
            "QTRV008000|1|1|'その他.'|3.1|10000000.0|NULL\n"
            "QTRV008000|1|1|'その他..'|3.2|20000000.0|1000000.0\n"
            "QTRV008000|1|1|'合計.'|4|30000000.0|2000000.0\n"
            "QTRV008000|1|1|'その他...'|5|40000000.0|3000000.0\n"
            "QTRV008000|1|2|'その他....'|6|50000000.0|5000000.0\n"
            "QTRV008000|1|2|'合計..'|7|60000000.0|NULL\n"
            "QTRV008000|2|1|'その他.'|1|70000000.0|NULL\n"
            "QTRV008000|2|1|'合計.'|2|80000000.0|NULL\n");
  // The wait notice stood over the whole keeping; the results database was
  // keyed once for the run.
  ASSERT_FALSE(ui.calls.empty());
  EXPECT_EQ(ui.calls.front(), "ShowNotice:" + kNotice);
  EXPECT_EQ(ui.calls.back(), "CloseNotice");
  EXPECT_EQ(db::RealOpenCount(g), 1u);
  EXPECT_EQ(g.gHozon_Clear, 0);
}

struct LookupCase {
  const char* name;
  std::string hyo_id;
  int sheet;
  int area;
  std::string column;
  double code;
  std::string item;
  std::string expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class Lookup : public Keeping, public testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, Value) {
  const LookupCase& c = GetParam();
  MakeResults();
  WriteTable8(home / "book.xlsx");
  OpenBook(home / "book.xlsx");
  tally::run::Hozon_All(g);
  EXPECT_EQ(db::Get_Hozon_Value(g, c.hyo_id, c.sheet, c.area, c.column, c.code, c.item), Variant(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lookup,
    testing::Values(LookupCase{"by_code", kTable, 1, 1, "4", 3, "", "1234500000"},
                    LookupCase{"by_code_of_an_unnumbered_row", kTable, 1, 1, "7", 3.2, "", "1000000"},
                    LookupCase{"by_code_other_area", kTable, 1, 2, "7", 6, "", "5000000"},
                    LookupCase{"by_item_name", kTable, 1, 1, "4", 0, "人件費", "1234500000"},
                    LookupCase{"by_dotted_item_name", kTable, 1, 1, "4", 0, "その他..", "20000000"},
                    LookupCase{"column_by_number_text", kTable, 1, 1, "7", 0, "合計.", "2000000"},
                    LookupCase{"blank_cell", kTable, 1, 1, "7", 3, "", ""},
                    LookupCase{"no_such_code", kTable, 1, 1, "4", 9, "", ""},
                    LookupCase{"no_such_item", kTable, 1, 1, "4", 0, "人件費x", ""},
                    LookupCase{"item_name_is_data_not_sql", kTable, 1, 1, "4", 0, "x' OR '1'='1", ""},
                    LookupCase{"other_sheet", kTable, 2, 1, "4", 3, "", ""},
                    LookupCase{"column_not_kept", kTable, 1, 1, "8", 3, "", ""},
                    LookupCase{"table_never_kept", "QTRV009000", 1, 1, "4", 3, "", "None"},
                    LookupCase{"identifier_that_cannot_be_a_table", "QTRV0'--", 1, 1, "4", 3, "", "None"}),
    [](const testing::TestParamInfo<LookupCase>& p) { return std::string(p.param.name); });

TEST_F(Keeping, LookupWithoutColumnNameTellsAndFindsNothing) {
  MakeResults();
  WriteTable8(home / "book.xlsx");
  OpenBook(home / "book.xlsx");
  tally::run::Hozon_All(g);
  EXPECT_EQ(Get(1, 1, "5", 3), "");
  EXPECT_EQ(ui.Count("該当するレコードがありません。(Retu_Mei)"), 1);
}

TEST_F(Keeping, CheckSeesWhatItKeptWhileTheFileKeepsThePreviousTableUntilTheCommit) {
  MakeResults();
  WriteTable8(home / "book.xlsx");
  OpenBook(home / "book.xlsx");
  tally::run::Hozon_All(g);  // the previous check
  db::Hozon_Commit(g);

  // The new check: C5 and C12 changed. Its lookups see nothing of the
  // previous check's table; the file still holds all of it.
  g.gXlApp->SetValue(1, "C5", 2000.0);
  g.gXlApp->SetValue(1, "C12", 500.0);
  db::Hozon_Init(g);
  EXPECT_EQ(g.gHozon_Clear, 1);
  EXPECT_EQ(Get(1, 1, "4", 3), "None");
  EXPECT_EQ(Get(1, 2, "4", 6), "None");
  EXPECT_EQ(Count(), 9);

  // Area 2 kept at once: the check sees it alone.
  KeepAtOnce(1, 2);
  EXPECT_EQ(g.gHozon_Clear, 0);
  EXPECT_EQ(Get(1, 2, "4", 6), "500000000");
  EXPECT_EQ(Get(1, 1, "4", 3), "");
  // Corrected and kept again: the area's rows are replaced, not repeated.
  g.gXlApp->SetValue(1, "C12", 600.0);
  KeepAtOnce(1, 2);
  EXPECT_EQ(Get(1, 2, "4", 6), "600000000");
  EXPECT_EQ(Get(1, 2, "4", 0, "その他."), "600000000");

  // The completed check keeps every area; the file changes at the commit only.
  tally::run::Hozon_All(g);
  EXPECT_EQ(Get(1, 1, "4", 3), "2000000000");
  EXPECT_EQ(Get(1, 2, "4", 0, "その他...."), "600000000");
  EXPECT_EQ(Count(), 9);
  EXPECT_EQ(InFile(1, 1, "3"), "1234500000");
  db::Hozon_Commit(g);
  EXPECT_EQ(Count(), 9);
  EXPECT_EQ(InFile(1, 1, "3"), "2000000000");
  EXPECT_EQ(InFile(1, 2, "6"), "600000000");
  EXPECT_EQ(Get(1, 1, "4", 3), "2000000000");
  EXPECT_EQ(db::RealOpenCount(g), 1u) << "one key derivation for the whole run";
}

// A check ended early: the areas kept at once replace the table; none kept,
// the previous table stays whole.
TEST_F(Keeping, EndedCheckWritesTheAreasKeptAtOnceOrLeavesThePreviousTable) {
  for (const bool kept_one : {false, true}) {
    SCOPED_TRACE(kept_one ? "area 2 kept at once" : "nothing kept");
    MakeResults();
    WriteTable8(home / "book.xlsx");
    OpenBook(home / "book.xlsx");
    tally::run::Hozon_All(g);
    db::Hozon_Commit(g);

    g.gXlApp->SetValue(1, "C12", 500.0);
    db::Hozon_Init(g);
    if (kept_one) KeepAtOnce(1, 2);
    db::Hozon_Commit(g);
    EXPECT_EQ(Count(), kept_one ? 2 : 9);
    EXPECT_EQ(InFile(1, 2, "6"), kept_one ? "500000000" : "50000000");
    EXPECT_EQ(InFile(1, 1, "3"), kept_one ? "" : "1234500000");
    g.gXlApp.reset();
    g.db_session.reset();
    std::filesystem::remove(home / "UWYI555134.mdb");
    Prepare(g, ui);
  }
}

// The whole-workbook keeping does not write again an area kept at once whose
// rows did not change (its staged rows keep their places), writes one that
// changed since, and the file gets the rows worksheet by worksheet and area
// by area. (Worksheet 2's area is its first: its dotted names are the same
// kept at once or in the whole pass.)
TEST_F(Keeping, AreaKeptAtOnceIsWrittenAgainOnlyWhenItChanged) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    MakeResults();
    WriteTable8(home / "book.xlsx");
    OpenBook(home / "book.xlsx");
    db::Hozon_Init(g);
    KeepAtOnce(2, 1);
    CountWrites();
    if (changed) g.gXlApp->SetValue(2, "C5", 700.0);

    tally::run::Hozon_All(g);
    EXPECT_EQ(Written(2, 1), changed ? 2 : 0);
    EXPECT_EQ(Written(1, 1), 5);
    // This run reads its staged table in worksheet and area order, the
    // order the file gets, though worksheet 2 was kept first.
    auto& d = db::SessionDatabase(g, g.gData_DB, kPassword);
    const auto staged = d.Query("SELECT Sheet_No || '.' || Area_No || ':' || CODE FROM " + kTable + " ORDER BY rowid");
    std::string order;
    for (const auto& row : staged.Rows()) order += row[0].Text() + "\n";
    EXPECT_EQ(Get(2, 1, "4", 1), changed ? "700000000" : "70000000");
    db::Hozon_Commit(g);
    EXPECT_EQ(
        Shell(ResultsFile(), "SELECT Sheet_No || '.' || Area_No || ':' || CODE FROM " + kTable + " ORDER BY rowid;"),
        "1.1:3\n1.1:3.1\n1.1:3.2\n1.1:4\n1.1:5\n1.2:6\n1.2:7\n2.1:1\n2.1:2\n");
    EXPECT_EQ(order, "1.1:3\n1.1:3.1\n1.1:3.2\n1.1:4\n1.1:5\n1.2:6\n1.2:7\n2.1:1\n2.1:2\n");
    // The file's rows are numbered from 1, as a table written in one go.
    EXPECT_EQ(Shell(ResultsFile(), "SELECT min(rowid), max(rowid), count(*) FROM " + kTable + ";"), "1|9|9\n");
    EXPECT_EQ(InFile(2, 1, "1"), changed ? "700000000" : "70000000");
    g.gXlApp.reset();
    g.db_session.reset();
    std::filesystem::remove(home / "UWYI555134.mdb");
    Prepare(g, ui);
  }
}

// Areas kept at once in any order, one kept again after a correction: this
// run's lookups find each area's latest rows, and the file gets the rows in
// worksheet and area order, numbered from 1, with the table's index. The
// same holds for an area whose number is beyond those the staged table
// numbers its rows by (it is then indexed and sorted as it is written).
TEST_F(Keeping, AreasKeptInAnyOrderReachTheFileInWorksheetAndAreaOrder) {
  for (const int odd_area : {2, 16}) {
    SCOPED_TRACE("area " + std::to_string(odd_area));
    std::vector<db::RuleRow> areas = Table8Areas();
    areas[1] = Area(kTable, 1, odd_area, "B,C,D,", "012013", "0,1,1,", "0,4,7,");
    Prepare(g, ui, areas);
    MakeResults();
    WriteTable8(home / "book.xlsx");
    OpenBook(home / "book.xlsx");
    db::Hozon_Init(g);
    KeepAtOnce(2, 1);
    KeepAtOnce(1, odd_area);
    KeepAtOnce(1, 1);
    g.gXlApp->SetValue(1, "C12", 600.0);
    KeepAtOnce(1, odd_area);
    EXPECT_EQ(Get(1, odd_area, "4", 6), "600000000");
    EXPECT_EQ(Get(1, 1, "4", 3), "1234500000");
    EXPECT_EQ(Get(2, 1, "4", 1), "70000000");
    EXPECT_EQ(Get(1, odd_area, "4", 3), "");
    EXPECT_EQ(Get(3, 1, "4", 1), "");
    db::Hozon_Commit(g);  // as a check ended early: the areas kept at once
    const std::string a = std::to_string(odd_area);
    EXPECT_EQ(
        Shell(ResultsFile(), "SELECT Sheet_No || '.' || Area_No || ':' || CODE FROM " + kTable + " ORDER BY rowid;"),
        "1.1:3\n1.1:3.1\n1.1:3.2\n1.1:4\n1.1:5\n1." + a + ":6\n1." + a + ":7\n2.1:1\n2.1:2\n");
    EXPECT_EQ(Shell(ResultsFile(), "SELECT min(rowid), max(rowid), count(*) FROM " + kTable + ";"), "1|9|9\n");
    EXPECT_EQ(Shell(ResultsFile(), "SELECT sql FROM sqlite_master WHERE type = 'index';"),
              "CREATE INDEX \"" + kTable + "_Area\" ON \"" + kTable + "\" (\"Sheet_No\", \"Area_No\")\n");
    EXPECT_EQ(InFile(1, odd_area, "6"), "600000000");
    g.gXlApp.reset();
    g.db_session.reset();
    std::filesystem::remove(home / "UWYI555134.mdb");
  }
}

// An area kept at once is read and written again by the whole-workbook
// keeping exactly when what it would keep differs: a value or an item name
// of its worksheet written since (the cleaning and the corrections write
// through the workbook), or dotted names that count on rows of areas before
// it that were not kept at once. A write on another worksheet changes
// nothing of it. Whatever was kept at once, the file ends with the rows a
// keeping of the whole workbook alone gives.
struct KeptAgainCase {
  const char* name;
  int sheet, area;     // kept at once
  int edit_sheet = 0;  // 0: nothing written after
  const char* edit_cell = "";
  Variant edit_value;
  bool rewritten;
};

void PrintTo(const KeptAgainCase& c, std::ostream* os) { *os << c.name; }

class KeptAgain : public Keeping, public testing::WithParamInterface<KeptAgainCase> {
 protected:
  void Restart() {
    g.gXlApp.reset();
    g.db_session.reset();
    std::filesystem::remove(home / "UWYI555134.mdb");
    Prepare(g, ui);
    MakeResults();
    OpenBook(home / "book.xlsx");
  }
  void Edit() {
    const KeptAgainCase& c = GetParam();
    if (c.edit_sheet != 0) g.gXlApp->SetValue(c.edit_sheet, c.edit_cell, c.edit_value);
  }
  std::string Dump() { return Shell(ResultsFile(), "SELECT * FROM " + kTable + " ORDER BY rowid;"); }
};

TEST_P(KeptAgain, OnlyWhatChangedIsReadAgainAndTheFileHoldsTheWholeWorkbook) {
  const KeptAgainCase& c = GetParam();
  WriteTable8(home / "book.xlsx", 1234.5, "55", false);  // every area settled: nothing to clean
  Restart();
  Edit();
  tally::run::Hozon_All(g);
  db::Hozon_Commit(g);
  const std::string whole = Dump();

  Restart();
  db::Hozon_Init(g);
  KeepAtOnce(c.sheet, c.area);
  CountWrites();
  Edit();
  tally::run::Hozon_All(g);
  EXPECT_EQ(Written(c.sheet, c.area) != 0, c.rewritten);
  db::Hozon_Commit(g);
  EXPECT_EQ(Dump(), whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptAgain,
    testing::Values(KeptAgainCase{"unchanged", 2, 1, 0, "", Variant(), false},
                    KeptAgainCase{"value_written", 2, 1, 2, "C6", Variant(800.0), true},
                    KeptAgainCase{"item_name_written", 2, 1, 2, "A6", Variant(std::string("総合計")), true},
                    KeptAgainCase{"other_worksheet_written", 2, 1, 1, "C5", Variant(99.0), false},
                    KeptAgainCase{"same_value_written_again", 2, 1, 2, "C5", Variant(70.0), false},
                    KeptAgainCase{"names_count_on_areas_not_kept_at_once", 1, 2, 0, "", Variant(), true},
                    KeptAgainCase{"first_area_unchanged", 1, 1, 0, "", Variant(), false}),
    [](const testing::TestParamInfo<KeptAgainCase>& p) { return std::string(p.param.name); });

// The item names kept with an area's rows are those Get_Koumoku gives row by
// row, whether the item-name columns are read in one block (one or several
// letters, in any case) or, for a list the block read cannot take, cell by
// cell.
class ItemNames : public Keeping, public testing::WithParamInterface<const char*> {};

TEST_P(ItemNames, KeptNamesAreThoseOfEachRow) {
  const std::string list = GetParam();
  MakeResults();
  Prepare(g, ui, {{1, kTable, 1, 1, "B,C,D,", "005008", "0,1,1,", "0,4,7,", list, ""}});
  tally::test::XlsxFixture f;
  auto& s1 = f.Sheet("経費");
  s1.Text("A5", "人件 費").Text("E5", "（内 訳）").Number("B5", 1).Number("C5", 10);
  s1.Number("A6", 12.5).Text("E6", "　計").Number("B6", 2).Number("C6", 20);
  s1.Number("B7", 3).Number("C7", 30);  // no name
  s1.Text("A8", "その他").Text("E8", "").Number("B8", 4).Number("C8", 40);
  f.Write(home / "book.xlsx");
  OpenBook(home / "book.xlsx");

  tally::run::Hozon_All(g);
  db::Hozon_Commit(g);

  std::string expected;
  for (int row = 5; row <= 8; ++row) {
    std::string name = tally::run::Get_Koumoku(g, list, "C" + std::to_string(row), 1);
    if (name == "その他") name += ".";
    expected += (name.empty() ? "NULL" : "'" + name + "'") + "\n";
  }
  EXPECT_EQ(Shell(ResultsFile(), "SELECT quote(Koumoku) FROM " + kTable + " ORDER BY rowid;"), expected);
  EXPECT_NE(expected, "NULL\nNULL\nNULL\nNULL\n");
}

INSTANTIATE_TEST_SUITE_P(Lists, ItemNames, testing::Values("A,", "A,E,", "E,A,", "a,", "A,1,", "A,,E,"));

// A whole-workbook keeping that fails (here a row code no cleaning can read,
// which ends the program) writes nothing of the check: the recording is
// refused and told, and the file keeps the previous table and result.
TEST_F(Keeping, FailedWholeWorkbookKeepingWritesNothingOfTheCheck) {
  MakeResults();
  WriteTable8(home / "book.xlsx");
  OpenBook(home / "book.xlsx");
  tally::run::Hozon_All(g);
  db::Hozon_Commit(g);

  db::Hozon_Init(g);
  KeepAtOnce(1, 2);
  g.gXlApp->SetValue(1, "C12", 900.0);
  g.gXlApp->SetValue(2, "B5", "abc");
  EXPECT_THROW(tally::run::Hozon_All(g), tally::run::EndProgram);
  g.gKinyu_CD = "0123";
  EXPECT_FALSE(db::Record_Result(g, 0, 0, 0));
  EXPECT_EQ(ui.Count("チェック結果を結果データベースに記録できませんでした。"), 1);
  EXPECT_EQ(Count(), 9);
  EXPECT_EQ(InFile(1, 2, "6"), "50000000");
  db::Database d(home / "UWYI555134.mdb", kPassword);
  EXPECT_TRUE(d.Select("Hyo_Kanri", "\"表の番号\" = ?", {Variant(kTable)}).Field("チェック結果").IsBlank());
}

TEST_F(Keeping, FailedAreaLeavesThePreviousTable) {
  MakeResults();
  WriteTable8(home / "book.xlsx");
  OpenBook(home / "book.xlsx");
  tally::run::Hozon_All(g);
  db::Hozon_Commit(g);

  db::Hozon_Init(g);
  LoadMatrix(1, 1);
  g.gData.at(1, 4) = Variant("abc");  // a value no cleaning left: the area cannot be kept
  EXPECT_THROW(db::Hozon_Area(g), db::DbError);
  EXPECT_EQ(Get(1, 1, "4", 3), "None") << "nothing of this check was kept";
  EXPECT_EQ(g.gHozon_Clear, 1) << "the table still has to be made";

  LoadMatrix(1, 1);
  db::Hozon_Area(g);
  EXPECT_EQ(Get(1, 1, "4", 3), "1234500000");
  EXPECT_EQ(Count(), 9) << "the file holds the previous table until the commit";
  db::Hozon_Commit(g);
  EXPECT_EQ(Count(), 5);
}

TEST_F(Keeping, CrashBetweenDeleteAndRewriteLeavesThePreviousTable) {
  MakeResults();
  WriteTable8(home / "old.xlsx");
  OpenBook(home / "old.xlsx");
  tally::run::Hozon_All(g);
  db::Hozon_Commit(g);
  g.gXlApp.reset();
  g.db_session.reset();  // no connection crosses the fork: the child opens its own

  // The new workbook holds a word in C12: building area 2's matrix shows a
  // message. The child process dies there, inside the keeping, after area 1
  // made the new table in the run's staged table (exit 7 says so).
  WriteTable8(home / "new.xlsx", 777, "abc");
  class DieAtMessage : public tally::test::RecordingUi {
   public:
    tally::run::RunState* run = nullptr;
    tally::run::MsgResult MsgBox(std::string_view, tally::run::Buttons, tally::run::Icon, std::string_view) override {
      auto& d = db::SessionDatabase(*run, run->gData_DB, kPassword);
      const double rows = d.Query("SELECT count(*) FROM " + kTable).Field(0).Number();
      const double c5 = d.Query("SELECT \"当期\" FROM " + kTable + " WHERE CODE = '3'").Field(0).Number();
      _exit(rows == 5 && c5 == 777000000 ? 7 : 8);
    }
  };
  EXPECT_EXIT(
      {
        tally::run::RunState child;
        DieAtMessage front;
        front.run = &child;
        Prepare(child, front);
        child.gXlApp = tally::run::XlApp::Open(home / "new.xlsx", &front);
        tally::run::Hozon_All(child);
        _exit(0);
      },
      testing::ExitedWithCode(7), "");

  Prepare(g, ui);  // the rule tables went with the session
  EXPECT_EQ(Count(), 9);
  EXPECT_EQ(Get(1, 1, "4", 3), "1234500000");
  EXPECT_EQ(Get(1, 2, "4", 6), "50000000");
  EXPECT_EQ(Shell(ResultsFile(), "PRAGMA integrity_check;"), "ok\n");
}

TEST_F(Keeping, AreasWithOtherColumnsAddColumnsInsteadOfDroppingValues) {
  MakeResults();
  std::vector<db::RuleRow> areas = {Area(kTable, 1, 1, "B,C,D,", "005009", "0,1,1,", "0,4,7,"),
                                    Area(kTable, 1, 2, "B,C,D,E,", "012013", "0,1,1,1,", "0,8,7,9,")};
  Prepare(g, ui, areas);
  WriteTable8(home / "book.xlsx");
  OpenBook(home / "book.xlsx");

  tally::run::Hozon_All(g);

  auto& d = db::SessionDatabase(g, g.gData_DB, kPassword);
  EXPECT_EQ(d.ColumnNames(kTable), (std::vector<std::string>{"Hyo_ID", "Sheet_No", "Area_No", "Koumoku", "CODE", "当期",
                                                             "前期 \"比\"", "増減"}));
  EXPECT_EQ(Get(1, 2, "8", 6), "50000000");
  EXPECT_EQ(Get(1, 2, "7", 6), "5000000");
  EXPECT_EQ(Get(1, 1, "8", 3), "") << "a column added later is null for the areas before";
  EXPECT_EQ(Get(1, 1, "4", 3), "1234500000");
  // Column number 9 has no name: told once, its values cannot be kept.
  EXPECT_EQ(ui.Count("該当するレコードがありません。(Retu_Mei)"), 1);
}

// The inter-department check compares the first three value columns of the
// three departments' worksheets, read from the staged table, whether the
// table has just those columns or more (the columns beyond are not read).
TEST_F(Keeping, EndOfWorkbookRunsTheInterDepartmentCheckOnTheKeptData) {
  for (const bool more_columns : {false, true}) {
    SCOPED_TRACE(more_columns ? "five value columns" : "three value columns");
    MakeResults();
    const std::string id = "QTRV002001";
    std::vector<db::RuleRow> areas;
    tally::test::XlsxFixture f;
    const char* names[] = {"表紙", "全店", "頁", "国内", "国際"};
    const double interest[] = {0, 1000, 0, 700, 297};
    for (int s = 1; s <= 5; ++s) {
      auto& sheet = f.Sheet(names[s - 1]);
      if (s == 1 || s == 3) continue;
      sheet.Text("A5", "貸出金利息").Number("B5", 1).Number("C5", interest[s - 1]).Number("D5", s == 2 ? 10 : 5);
      sheet.Text("A6", "経常収益").Number("B6", 2).Number("C6", s == 2 ? 9 : 1);
      sheet.Number("E5", s == 2 ? 50 : 20);
      // Columns beyond the third differ, and are not compared.
      sheet.Number("F5", s == 2 ? 500 : 1).Number("G5", s * 100);
      areas.push_back(more_columns ? Area(id, s, 1, "B,C,D,E,F,G,", "005006", "0,1,1,1,1,1,", "0,4,7,8,10,11,")
                                   : Area(id, s, 1, "B,C,D,E,", "005006", "0,1,1,1,", "0,4,7,8,"));
    }
    f.Write(home / "book.xlsx");
    ui.calls.clear();
    ui.msgs.clear();
    g.gBumon_Count = 0;
    Prepare(g, ui, areas);
    g.gHyo_ID = id;
    OpenBook(home / "book.xlsx");

    tally::run::Hozon_All(g);

    // 1000 - 700 - 297 = 3 and 50 - 20 - 20 = 10 are beyond the allowance
    // of 2 (10 - 5 - 5 is not); the rows from 経常収益 on are not compared.
    EXPECT_EQ(g.gBumon_Count, 2);
    EXPECT_NE(g.gQ_Message.find("貸出金利息 ／ 増減を確認"), std::string::npos) << g.gQ_Message;
    ASSERT_GE(ui.calls.size(), 3u);
    EXPECT_EQ(ui.calls.front(), "ShowNotice:" + kNotice);
    EXPECT_EQ(ui.calls[ui.calls.size() - 2], "InterTable:部門間チェック");
    EXPECT_EQ(ui.calls.back(), "CloseNotice");
    g.gXlApp.reset();
    g.db_session.reset();
    std::filesystem::remove(home / "UWYI555134.mdb");
  }
}

struct BadIdCase {
  const char* name;
  std::string id;
};
void PrintTo(const BadIdCase& c, std::ostream* os) { *os << c.name; }

class RefusedIdentifier : public Keeping, public testing::WithParamInterface<BadIdCase> {};

TEST_P(RefusedIdentifier, NothingIsKeptOrTouched) {
  MakeResults();
  WriteTable8(home / "book.xlsx");
  OpenBook(home / "book.xlsx");
  auto& d = db::SessionDatabase(g, g.gData_DB, kPassword);
  const auto before = d.TableNames();
  g.gHyo_ID = GetParam().id;

  db::Hozon_Init(g);
  EXPECT_EQ(g.gHozon_Clear, 0);
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_NE(ui.msgs[0].text.find("この計表のデータは保存されません。"), std::string::npos);
  EXPECT_EQ(ui.msgs[0].icon, tally::run::Icon::Exclamation);

  g.gSheet_No = 1;
  g.gArea_No = 1;
  EXPECT_THROW(db::Hozon_Area(g), db::DbError);
  tally::run::Hozon_All(g);
  EXPECT_EQ(db::Get_Hozon_Value(g, GetParam().id, 1, 1, "4", 3, ""), Variant("None"));
  EXPECT_EQ(d.TableNames(), before);
  EXPECT_EQ(d.Query("SELECT count(*) FROM Hyo_Kanri").Field(0).Number(), 21);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedIdentifier,
                         testing::Values(BadIdCase{"sql_in_the_cells", "QTRV0'; DROP TABLE Hyo_Kanri; --"},
                                         BadIdCase{"five_digits", "QTRV00800"},
                                         BadIdCase{"seven_digits", "QTRV0080001"},
                                         BadIdCase{"lower_case", "qtrv008000"},
                                         BadIdCase{"full_width_digit", "QTRV00800０"}, BadIdCase{"empty", ""}),
                         [](const testing::TestParamInfo<BadIdCase>& p) { return std::string(p.param.name); });

}  // namespace
