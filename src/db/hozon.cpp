// Data keeping (see hozon.h): the values of each checked workbook go into the
// institution's results database, one kept-data table per sheet identifier
// (named like it, e.g. "QTRV002001"), for the inter-table checks of later
// workbooks and of later areas of the same workbook.
//
// Kept-data table: Hyo_ID, Sheet_No, Area_No, Koumoku (item name or null),
// CODE (the row code as text: "3", "7.1"), then one DOUBLE column per value
// column of the areas, named by Retu_Mei, holding value x 1,000,000 or null
// for a blank cell. Rows are in the order kept.
//
// Nothing kept is lost part-way. Hozon_Init only prepares (gHozon_Clear = 1);
// the old table stays until the first area of the new check is kept, and is
// replaced by it in one transaction together with that area's rows:
//
//   Hozon_Init           gHozon_Clear = 1; the old table is still complete
//   Hozon_Area (first)   one transaction: drop the old table, create the new
//                        one, write the area; gHozon_Clear = 0 on commit
//   Hozon_Area (later)   one transaction per area: add missing columns,
//                        replace the area's earlier rows, write the area
//   Hozon_All            Hozon_Init and every area in one transaction
//
// So a reader sees either the last complete table or the new one: during a
// check the areas kept at once (gHozon_Flag "ON") are visible to later
// lookups of the same run; after a completed check the table holds every
// area; a run ended with "Final_End" leaves the areas kept at once, or, when
// none was kept, the previous check's table untouched. A crash or a failure
// in a transaction rolls it back.
//
// An area kept again (checked again after a correction) replaces its earlier
// rows, so that lookups see the corrected values. The dots that tell rows
// named "その他" / "合計" apart count the rows of that name on the same
// worksheet in the areas before this one (in a whole-workbook pass: the rows
// kept so far on the worksheet), so a name does not depend on what was kept
// before on another worksheet or for another workbook.
//
// The sheet identifier comes from workbook cells: it must be "QTRV" and six
// digits, and is quoted as a table name; Retu_Mei names are quoted as column
// names; every value is a bound parameter.
#include "db/hozon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "checks/inter/inter.h"
#include "checks/single/matrix.h"
#include "db/engine.h"
#include "db/rules.h"
#include "run/interaction.h"
#include "run/numeric.h"
#include "sqldb/sqldb.h"
#include "text/utf8.h"

namespace tally::db {
namespace {

constexpr double kScale = 1000000.0;
constexpr std::string_view kSonota = "その他";
constexpr std::string_view kGoukei = "合計";
//! Form4's Label1.
constexpr std::string_view kNotice = "          しばらくお待ちください。\rデータをプログラム中に保存しています。\r\r";
//! The columns every kept-data table opens with.
constexpr std::string_view kFixedColumns[] = {"Hyo_ID", "Sheet_No", "Area_No", "Koumoku", "CODE"};

bool IsSheetId(std::string_view id) {
  return id.size() == 10 && id.substr(0, 4) == "QTRV" &&
         std::all_of(id.begin() + 4, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, name); });
}

Database& ResultsDB(run::RunState& g) { return Open_DB(g, g.gData_DB, g.settings.db_password); }

//! Form4 while it is in scope.
class Notice {
 public:
  Notice(run::Interaction& ui, std::string_view text) : ui_(ui) { ui_.ShowNotice(text); }
  ~Notice() { ui_.CloseNotice(); }
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;

 private:
  run::Interaction& ui_;
};

std::string BadSheetId(const std::string& id) {
  return "The sheet identifier \"" + text::Left(id, 40) +
         "\" is not \"QTRV\" followed by six digits; its values are not kept.";
}

//! A column number as the system reads it from a text or a value.
int ColumnNumber(const run::Variant& v) {
  const double d = std::nearbyint(run::Val(run::CStr(v)));
  if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(d);
}

//! A value column of the area: its matrix column and its kept name.
struct ValueColumn {
  long col;
  std::string name;
};

//! The value columns of the area under check, named by Retu_Mei. A column
//! number without a name (the loader has said so) or whose name another
//! column of the area already has cannot be kept and is left out.
std::vector<ValueColumn> ValueColumns(run::RunState& g) {
  std::vector<ValueColumn> out;
  std::vector<std::string> taken(std::begin(kFixedColumns), std::end(kFixedColumns));
  for (long c = 1; c <= g.gData.UBound(1); ++c) {
    std::string name;
    Load_RetuMei(g, name, ColumnNumber(g.gData.get(c, 0)));
    if (name.empty() || Contains(taken, name)) continue;
    taken.push_back(name);
    out.push_back({c, name});
  }
  return out;
}

//! Makes the table ready for the area's rows: a new table (replacing an old
//! one) when replace is set; otherwise the table with every value column of
//! the area (missing ones added) and, with delete_earlier, without earlier
//! rows of this area.
void PrepareTable(run::RunState& g, Database& db, const std::vector<ValueColumn>& columns, bool replace,
                  bool delete_earlier) {
  const std::string& id = g.gHyo_ID;
  if (replace || !db.HasTable(id)) {
    if (db.HasTable(id)) db.DeleteTable(id);
    std::vector<FieldDef> fields = {{"Hyo_ID", FieldType::Text, 0},
                                    {"Sheet_No", FieldType::Integer, 0},
                                    {"Area_No", FieldType::Integer, 0},
                                    {"Koumoku", FieldType::Text, 0},
                                    {"CODE", FieldType::Text, 0}};
    for (const auto& c : columns) fields.push_back({c.name, FieldType::Double, 0});
    db.CreateTable(id, fields);
    // The lookups of the inter-table checks, the deletion of an area kept
    // again and the count of earlier named rows ask for one worksheet's or
    // one area's rows: the index spares each a pass over the whole table,
    // which would make them grow with the table. It goes with the table.
    db.Execute("CREATE INDEX " + sqldb::QuoteIdentifier(id + "_Area") + " ON " + QuotedTableName(id) +
               " (Sheet_No, Area_No)");
    return;
  }
  const std::string table = QuotedTableName(id);
  const std::vector<std::string> existing = db.ColumnNames(id);
  for (const auto& c : columns) {
    if (!Contains(existing, c.name)) {
      db.Execute("ALTER TABLE " + table + " ADD COLUMN " + sqldb::QuoteIdentifier(c.name) + " DOUBLE");
    }
  }
  if (delete_earlier) {
    db.Execute("DELETE FROM " + table + " WHERE Sheet_No = ? AND Area_No = ?", {g.gSheet_No, g.gArea_No});
  }
}

//! Rows named "その他" / "合計" with their dots: the kept names that are the
//! name followed by one or more dots (a kept "その他.." counts, a bare
//! "その他" does not), as the counts below and the query of EarlierNamed
//! agree.
struct NamedCounts {
  int sonota = 0;
  int goukei = 0;
};

bool IsDotted(std::string_view kept, std::string_view name) {
  if (kept.size() <= name.size() || kept.substr(0, name.size()) != name) return false;
  std::string_view rest = kept.substr(name.size());
  // rtrim(kept, '.') = name: the rest is dots only.
  return rest.find_first_not_of('.') == std::string_view::npos;
}

//! The dotted "その他" / "合計" rows of the worksheet in areas before the area
//! under check, read from the kept table in one pass over it.
NamedCounts EarlierNamed(run::RunState& g, Database& db) {
  const std::string s(kSonota);
  const std::string k(kGoukei);
  const Recordset rs = db.Query(
      "SELECT total(Koumoku <> ? AND rtrim(Koumoku, '.') = ?), "
      "total(Koumoku <> ? AND rtrim(Koumoku, '.') = ?) FROM " +
          QuotedTableName(g.gHyo_ID) + " WHERE Sheet_No = ? AND Area_No < ?",
      {s, s, k, k, g.gSheet_No, g.gArea_No});
  return {static_cast<int>(rs.Field(0).Number()), static_cast<int>(rs.Field(1).Number())};
}

//! A number as the database layer binds it: integral values within range as
//! integers, others as doubles.
sqldb::Value NumberValue(double d) {
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
  return d;
}

DbError WriteFailed(const Database& db, const sqldb::Error& e) {
  return DbError(db.File().string() + ": the kept values cannot be written: " + e.what());
}

//! Writes one row per value row of the matrix through one prepared INSERT;
//! the dot counters start from earlier and end in gSonota_Count /
//! gGoukei_Count. Returns the dotted rows this area added.
NamedCounts WriteRows(run::RunState& g, Database& db, const std::vector<ValueColumn>& columns,
                      const NamedCounts& earlier) {
  std::string names;
  std::string marks;
  for (const auto f : kFixedColumns) {
    names += (names.empty() ? "" : ", ") + std::string(f);
    marks += marks.empty() ? "?" : ", ?";
  }
  for (const auto& c : columns) {
    names += ", " + sqldb::QuoteIdentifier(c.name);
    marks += ", ?";
  }
  const std::string insert = "INSERT INTO " + QuotedTableName(g.gHyo_ID) + " (" + names + ") VALUES (" + marks + ")";
  std::optional<sqldb::Statement> st;
  try {
    st.emplace(db.Connection().Prepare(insert));
  } catch (const sqldb::Error& e) {
    throw WriteFailed(db, e);
  }

  int sonota = earlier.sonota;
  int goukei = earlier.goukei;
  NamedCounts added;
  std::vector<sqldb::Value> values;
  for (long r = 1; r <= g.gData.UBound(2); ++r) {
    std::string item = checks::Get_Koumoku(g, g.gKoumoku_Retu, g.gCell_Adr.get(1, r), g.gSheet_No);
    if (item == kSonota) item += std::string(static_cast<std::size_t>(++sonota), '.');
    if (item == kGoukei) item += std::string(static_cast<std::size_t>(++goukei), '.');
    if (IsDotted(item, kSonota)) ++added.sonota;
    if (IsDotted(item, kGoukei)) ++added.goukei;

    values.clear();
    values.emplace_back(g.gHyo_ID);
    values.emplace_back(std::int64_t{g.gSheet_No});
    values.emplace_back(std::int64_t{g.gArea_No});
    if (item.empty()) {
      values.emplace_back(std::monostate{});
    } else {
      values.emplace_back(item);
    }
    values.emplace_back(run::NumberText(g.gKey_Val.get(r)));
    for (const auto& c : columns) {
      const run::Variant& v = g.gData.at(c.col, r);
      if (v.IsBlank()) {
        values.emplace_back(std::monostate{});
        continue;
      }
      bool ok = false;
      const double d = run::ToDouble(v, &ok);
      if (!ok) {
        throw DbError(db.File().string() + ": the value \"" + text::Left(v.Text(), 40) + "\" of cell " +
                      g.gCell_Adr.get(c.col, r) + " on sheet " + std::to_string(g.gSheet_No) +
                      " is not a number; area " + std::to_string(g.gArea_No) + " is not kept.");
      }
      values.push_back(NumberValue(d * kScale));
    }
    try {
      st->BindAll(values);
      st->Step();
      st->Reset();
    } catch (const sqldb::Error& e) {
      throw WriteFailed(db, e);
    }
  }
  g.gSonota_Count = sonota;
  g.gGoukei_Count = goukei;
  return added;
}

//! The dotted rows kept so far on the worksheet of a whole-workbook pass,
//! which keeps every area once, worksheet by worksheet and area by area into
//! a table it replaced: so the kept table need not be asked.
struct Pass {
  int sheet = 0;
  NamedCounts kept;
};

//! Keeps the area under check (Hozon_Area); within a whole-workbook pass the
//! counts come from pass and no earlier rows of the area can exist.
void KeepArea(run::RunState& g, Pass* pass) {
  if (!IsSheetId(g.gHyo_ID)) throw DbError(BadSheetId(g.gHyo_ID));
  // The names first: a missing Retu_Mei entry is told before anything changes.
  const std::vector<ValueColumn> columns = ValueColumns(g);
  Database& db = ResultsDB(g);
  const int sonota = g.gSonota_Count;
  const int goukei = g.gGoukei_Count;
  if (pass != nullptr && pass->sheet != g.gSheet_No) *pass = Pass{g.gSheet_No, {}};
  NamedCounts added;
  try {
    Transaction area(db);  // nests inside Hozon_All's transaction
    PrepareTable(g, db, columns, g.gHozon_Clear == 1, pass == nullptr);
    const NamedCounts earlier = pass != nullptr ? pass->kept : EarlierNamed(g, db);
    added = WriteRows(g, db, columns, earlier);
    area.Commit();
  } catch (...) {
    g.gSonota_Count = sonota;
    g.gGoukei_Count = goukei;
    throw;
  }
  g.gHozon_Clear = 0;
  if (pass != nullptr) {
    pass->kept.sonota += added.sonota;
    pass->kept.goukei += added.goukei;
  }
}

}  // namespace

void Hozon_Init(run::RunState& g) {
  if (!IsSheetId(g.gHyo_ID)) {
    g.ui->MsgBox("シート識別子「" + text::Left(g.gHyo_ID, 40) + "」が正しくありません（「QTRV」と６桁の数字）。\r" +
                     "この計表のデータは保存されません。",
                 run::Buttons::Ok, run::Icon::Exclamation, run::kDefaultTitle);
    return;
  }
  ResultsDB(g);
  g.gHozon_Clear = 1;
}

void Hozon_Area(run::RunState& g) { KeepArea(g, nullptr); }

void Hozon_All(run::RunState& g) {
  // Nothing can be kept; the user was told when the check began (Hozon_Init,
  // or the driver's refusal of the table).
  if (!IsSheetId(g.gHyo_ID)) return;
  Notice notice(*g.ui, kNotice);
  Database& db = ResultsDB(g);
  try {
    Transaction all(db);
    Hozon_Init(g);
    Pass pass;
    const int sheets = g.gXlApp ? g.gXlApp->SheetsCount() : 0;
    for (int i = 1; i <= sheets; ++i) {
      g.gSonota_Count = 0;
      g.gGoukei_Count = 0;
      for (int j = 1; j <= 10; ++j) {
        AreaDef area;
        Load_Area(g, i, j, area);
        if (area.found != 1) continue;
        g.gKoumoku_Retu = area.koumoku;
        checks::Set_Matrix(g, i, j, area.row_range, area.col_letters, area.col_kinds, area.col_numbers, area.excluded);
        g.gSheet_No = i;
        g.gArea_No = j;
        KeepArea(g, &pass);
      }
    }
    all.Commit();
  } catch (...) {
    g.gHozon_Clear = 1;  // rolled back: the table was not replaced
    throw;
  }
  checks::Check_Bumon(g);
  Close_DB(g);
}

run::Variant Get_Hozon_Value(run::RunState& g, const std::string& hyo_id, int sheet_no, int area_no,
                             const std::string& column, double code, const std::string& koumoku) {
  std::string name;
  Load_RetuMei(g, name, ColumnNumber(run::Variant(column)));
  // Only a valid identifier can name a kept table.
  if (!IsSheetId(hyo_id)) return "None";
  // The run's connection, without changing the current database of the caller.
  Database& db = SessionDatabase(g, g.gData_DB, g.settings.db_password);
  if (!db.HasTable(hyo_id)) return "None";
  // A column the table does not have holds no kept value.
  if (name.empty() || !Contains(db.ColumnNames(hyo_id), name)) return std::string();
  const bool by_name = code == 0;
  const Recordset rs = db.Query("SELECT " + sqldb::QuoteIdentifier(name) + " FROM " + QuotedTableName(hyo_id) +
                                    " WHERE Sheet_No = ? AND Area_No = ? AND " + (by_name ? "Koumoku" : "CODE") +
                                    " = ? ORDER BY rowid LIMIT 1",
                                {sheet_no, area_no, by_name ? koumoku : run::NumberText(code)});
  if (rs.Eof()) return std::string();
  return run::CStr(rs.Field(0));
}

}  // namespace tally::db
