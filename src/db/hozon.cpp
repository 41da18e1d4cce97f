// Data keeping (see hozon.h): the values of each checked workbook go into the
// institution's results database, one kept-data table per sheet identifier
// (named like it, e.g. "QTRV002001"), for the inter-table checks of later
// workbooks and of later areas of the same workbook.
//
// Kept-data table: Hyo_ID, Sheet_No, Area_No, Koumoku (item name or null),
// CODE (the row code as text: "3", "7.1"), then one DOUBLE column per value
// column of the areas, named by Retu_Mei, holding value x 1,000,000 or null
// for a blank cell. Rows are in worksheet and area order, an area's rows in
// the order of its matrix, numbered from 1; the table is indexed by
// (Sheet_No, Area_No). The staged table numbers its rows by worksheet, area
// and row instead (RowKey), which keeps them in that order as areas are kept
// in any order and finds an area's rows without an index.
//
// Nothing kept is lost part-way, and a check costs one durable commit. The
// areas of the workbook under check go into a staged table of the run's
// connection (in memory, see Database::Stage): this run's lookups see it
// under the table's name, while the file keeps the previous check's table
// for every other reader until the end of the workbook writes the new one
// in one transaction, with the result row of the check:
//
//   Hozon_Init           staging begins: gHozon_Clear = 1; this run sees no
//                        table of gHyo_ID, the file still holds the old one
//   Hozon_Area (first)   the staged table is made with the area's rows;
//                        gHozon_Clear = 0
//   Hozon_Area (later)   missing columns added, the area's earlier rows
//                        replaced
//   whole workbook       every area into the staged table (Hozon_All of the
//                        driver: BeginWholeKeeping, KeepAreaOfWhole per area,
//                        FinishWholeKeeping); an area kept at once whose rows
//                        are unchanged is not written again
//   Hozon_Commit         one transaction: the staged table replaces the
//                        file's (Record_Result adds the result row to it)
//
// So during a check the run's lookups see exactly the areas kept at once,
// and nothing of the previous check of the same table; a reader from outside
// sees the previous complete table and result, or the new ones. A check
// ended with "Final_End" writes the areas kept at once, or, when none was
// kept, leaves the previous check's table untouched. A crash before the
// commit leaves the file as it was.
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
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "db/engine.h"
#include "db/rules.h"
#include "db/session.h"
#include "run/interaction.h"
#include "run/kanma.h"
#include "run/numeric.h"
#include "run/xl_app.h"
#include "sqldb/sqldb.h"
#include "text/utf8.h"

namespace tally::db {
namespace {

constexpr double kScale = 1000000.0;
constexpr std::string_view kSonota = "その他";
constexpr std::string_view kGoukei = "合計";
//! The columns every kept-data table opens with.
constexpr std::string_view kFixedColumns[] = {"Hyo_ID", "Sheet_No", "Area_No", "Koumoku", "CODE"};
constexpr std::size_t kFixedColumnCount = std::size(kFixedColumns);
//! The first of them, the same in every row of an area.
constexpr std::size_t kAreaColumnCount = 3;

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

//! The rowid of the first row of area `area` on worksheet `sheet` in a
//! staged table kept in order (row i of the area takes this + i): worksheet,
//! area and row order in one number, so that the rows of an area kept again
//! take their places back, the staged table is in the file's order without
//! sorting, and an area's rows are a range of rowids, found without an
//! index. nullopt when the numbers are out of the range the key holds (the
//! rows are then numbered as they come, and the table indexed and sorted).
constexpr int kRowBits = 21;    // rows of an area: a worksheet has at most 1,048,576
constexpr int kAreaBits = 4;    // areas 1 to 15
constexpr int kSheetBits = 27;  // every key below 2^53: exact as a double
std::optional<std::int64_t> RowKey(int sheet, int area, std::size_t rows = 0) {
  if (sheet < 1 || static_cast<std::int64_t>(sheet) >= (std::int64_t{1} << kSheetBits) || area < 1 ||
      area >= (1 << kAreaBits) || rows > (std::size_t{1} << kRowBits)) {
    return std::nullopt;
  }
  return ((static_cast<std::int64_t>(sheet) << kAreaBits) | area) << kRowBits;
}

//! The condition that picks the rows of one area, with its values: a rowid
//! range in a staged table kept in order (an area out of the key's range
//! has no rows there), Sheet_No and Area_No otherwise (the table's index).
std::pair<std::string, std::vector<run::Variant>> AreaRowsWhere(bool in_order, int sheet, int area) {
  if (!in_order) return {"Sheet_No = ? AND Area_No = ?", {sheet, area}};
  const std::optional<std::int64_t> first = RowKey(sheet, area);
  if (!first) return {"0", {}};
  return {"rowid BETWEEN ? AND ?",
          {static_cast<double>(*first), static_cast<double>(*first + (std::int64_t{1} << kRowBits) - 1)}};
}

//! Creates the index of a kept table: the lookups of the inter-table checks,
//! the deletion of an area kept again and the count of earlier named rows ask
//! for one worksheet's or one area's rows, and the index spares each a pass
//! over the whole table, which would make them grow with the table. It goes
//! with the table (into the file when the staged table is written there).
//! A staged table kept in order needs none (its areas are rowid ranges): it
//! is made in the file (schema "main.") when the table is written there.
void CreateAreaIndex(Database& db, const std::string& id, const std::string& schema = "") {
  db.Execute("CREATE INDEX " + schema + sqldb::QuoteIdentifier(id + "_Area") + " ON " + QuotedTableName(id) +
             " (\"Sheet_No\", \"Area_No\")");
}

std::vector<FieldDef> TableFields(const std::vector<std::string>& value_columns) {
  std::vector<FieldDef> fields = {{"Hyo_ID", FieldType::Text, 0},
                                  {"Sheet_No", FieldType::Integer, 0},
                                  {"Area_No", FieldType::Integer, 0},
                                  {"Koumoku", FieldType::Text, 0},
                                  {"CODE", FieldType::Text, 0}};
  for (const auto& c : value_columns) fields.push_back({c, FieldType::Double, 0});
  return fields;
}

//! Makes the staged table ready for the area's rows: a new table (replacing
//! the one staged so far) when replace is set; otherwise the table with
//! every value column of the area (missing ones added) and without earlier
//! rows of this area. k follows what the table is like.
void PrepareTable(run::RunState& g, Database& db, detail::Keeping& k, const std::vector<ValueColumn>& columns,
                  bool replace) {
  const std::string& id = g.gHyo_ID;
  if (replace || !k.made) {
    if (k.made) db.DeleteTable(id);
    k.made = false;
    std::vector<std::string> names;
    for (const auto& c : columns) names.push_back(c.name);
    const std::vector<FieldDef> fields = TableFields(names);
    db.CreateTable(id, fields);
    if (!k.in_order) CreateAreaIndex(db, id);
    k.made = true;
    k.columns.clear();
    for (const auto& f : fields) k.columns.push_back(f.name);
    return;
  }
  const std::string table = QuotedTableName(id);
  for (const auto& c : columns) {
    if (!Contains(k.columns, c.name)) {
      db.Execute("ALTER TABLE " + table + " ADD COLUMN " + sqldb::QuoteIdentifier(c.name) + " DOUBLE");
      k.columns.push_back(c.name);
    }
  }
  const auto [where, values] = AreaRowsWhere(k.in_order, g.gSheet_No, g.gArea_No);
  db.Execute("DELETE FROM " + table + " WHERE " + where, values);
}

//! Rows named "その他" / "合計" with their dots: the kept names that are the
//! name followed by one or more dots (a kept "その他.." counts, a bare
//! "その他" does not), as the counts below and the query of EarlierNamed
//! agree.
using NamedCounts = detail::Keeping::Named;

bool IsDotted(std::string_view kept, std::string_view name) {
  if (kept.size() <= name.size() || kept.substr(0, name.size()) != name) return false;
  std::string_view rest = kept.substr(name.size());
  // rtrim(kept, '.') = name: the rest is dots only.
  return rest.find_first_not_of('.') == std::string_view::npos;
}

//! The dotted "その他" / "合計" rows of the worksheet in areas before the area
//! under check. The staged table holds exactly the areas this check kept,
//! whose counts are known; a table that began as the file's is asked.
NamedCounts EarlierNamed(run::RunState& g, Database& db, const detail::Keeping& keeping) {
  if (!keeping.copied) {
    NamedCounts out;
    for (auto it = keeping.areas.lower_bound({g.gSheet_No, 0});
         it != keeping.areas.end() && it->first.first == g.gSheet_No && it->first.second < g.gArea_No; ++it) {
      out.sonota += it->second.added.sonota;
      out.goukei += it->second.added.goukei;
    }
    return out;
  }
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

//! The rows of an area as they are kept: the values of each row's INSERT.
struct AreaRows {
  std::vector<std::vector<sqldb::Value>> rows;
  NamedCounts added;  //!< the dotted rows among them
};

//! The sheet row of an address as the item name of its row reads it: what
//! follows up to two leading letters; 0 when that is not a row number.
long AddressRow(std::string_view address) {
  std::size_t letters = 0;
  while (letters < 2 && letters < address.size() && address[letters] >= 'A' &&
         static_cast<unsigned char>(address[letters]) < 0x80) {
    ++letters;
  }
  if (letters == 0) return 0;  // an address before "A" names no item
  const std::string_view digits = address.substr(letters);
  if (digits.empty() || digits.size() > 7 || digits[0] < '1' || digits[0] > '9') return 0;
  long row = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    row = row * 10 + (c - '0');
  }
  return row;
}

//! The item names of the matrix rows 1..last (Get_Koumoku of each row's
//! first value cell), from one block read of the item-name columns. Empty
//! when the rows must be named one by one, as Get_Koumoku does: an empty
//! list (whose message each row repeats), an address or a column letter
//! that the block read cannot take.
std::vector<std::string> ItemNamesAtOnce(run::RunState& g, long last) {
  const std::string list = g.gKoumoku_Retu;
  if (last <= 0 || list.empty() || !g.gXlApp) return {};
  std::vector<long> rows;
  rows.reserve(static_cast<std::size_t>(last));
  for (long r = 1; r <= last; ++r) {
    const long row = AddressRow(g.gCell_Adr.get(1, r));
    if (row == 0) return {};
    rows.push_back(row);
  }
  try {
    g.gXlApp->Activate(g.gSheet_No);
  } catch (const run::XlError&) {
    return {};
  }
  // As Get_Koumoku splits it (a list without its trailing comma ends the
  // program there too, at the first row).
  std::vector<std::string> letters(static_cast<std::size_t>(run::Kanma_Count(g, list)));
  run::Kanma_Split(g, letters, list);
  std::vector<run::XlApp::BlockCell> cells;
  try {
    cells = g.gXlApp->ReadBlock(g.gSheet_No, rows, letters);
  } catch (const run::XlError&) {
    return {};
  }
  std::vector<std::string> names(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string joined;
    for (std::size_t c = 0; c < letters.size(); ++c) joined += run::CStr(cells[i * letters.size() + c].value);
    names[i] = text::ReplaceAll(text::ReplaceAll(joined, " ", ""), "　", "");
  }
  return names;
}

//! The rows of the area under check, named with the dot counters starting
//! from earlier; the counters end in gSonota_Count / gGoukei_Count. Throws
//! DbError, before anything is written, for a value that is not a number.
AreaRows BuildRows(run::RunState& g, const Database& db, const std::vector<ValueColumn>& columns,
                   const NamedCounts& earlier) {
  AreaRows out;
  int sonota = earlier.sonota;
  int goukei = earlier.goukei;
  const long last = g.gData.UBound(2);
  out.rows.reserve(last > 0 ? static_cast<std::size_t>(last) : 0);
  std::vector<std::string> names = ItemNamesAtOnce(g, last);
  for (long r = 1; r <= last; ++r) {
    std::string item = names.empty() ? run::Get_Koumoku(g, g.gKoumoku_Retu, g.gCell_Adr.get(1, r), g.gSheet_No)
                                     : std::move(names[static_cast<std::size_t>(r - 1)]);
    if (item == kSonota) item += std::string(static_cast<std::size_t>(++sonota), '.');
    if (item == kGoukei) item += std::string(static_cast<std::size_t>(++goukei), '.');
    if (IsDotted(item, kSonota)) ++out.added.sonota;
    if (IsDotted(item, kGoukei)) ++out.added.goukei;

    std::vector<sqldb::Value> values;
    values.reserve(kFixedColumnCount + columns.size());
    values.emplace_back(g.gHyo_ID);
    values.emplace_back(std::int64_t{g.gSheet_No});
    values.emplace_back(std::int64_t{g.gArea_No});
    if (item.empty()) {
      values.emplace_back(std::monostate{});
    } else {
      values.emplace_back(std::move(item));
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
    out.rows.push_back(std::move(values));
  }
  g.gSonota_Count = sonota;
  g.gGoukei_Count = goukei;
  return out;
}

//! What identifies the rows of an area as kept: the column names and every
//! value of every row. An area whose fingerprint did not change since it was
//! kept holds the same rows in the staged table.
std::size_t Fingerprint(const std::vector<ValueColumn>& columns, const AreaRows& area) {
  std::string bytes;
  for (const auto& c : columns) {
    bytes += c.name;
    bytes += '\0';
  }
  for (const auto& row : area.rows) {
    bytes += '\x1e';
    for (const auto& v : row) {
      bytes += static_cast<char>(v.index());
      if (const auto* i = std::get_if<std::int64_t>(&v)) {
        bytes.append(reinterpret_cast<const char*>(i), sizeof *i);
      } else if (const auto* d = std::get_if<double>(&v)) {
        bytes.append(reinterpret_cast<const char*>(d), sizeof *d);
      } else if (const auto* s = std::get_if<std::string>(&v)) {
        bytes += *s;
        bytes += '\0';
      }
    }
  }
  return std::hash<std::string>()(bytes);
}

//! Writes the rows through one prepared INSERT: with rowids from RowKey
//! while the staged table is kept in order, otherwise numbered as they come
//! (and the table is no longer in order).
void WriteRows(run::RunState& g, Database& db, detail::Keeping& k, const std::vector<ValueColumn>& columns,
               const AreaRows& area) {
  std::optional<std::int64_t> first;
  if (k.in_order) first = RowKey(g.gSheet_No, g.gArea_No, area.rows.size());
  if (k.in_order && !first) {
    k.in_order = false;
    CreateAreaIndex(db, g.gHyo_ID);
  }
  std::string names = first ? "rowid" : "";
  std::string marks = first ? "?" : "";
  for (const auto f : kFixedColumns) {
    names += (names.empty() ? "" : ", ") + std::string(f);
    marks += marks.empty() ? "?" : ", ?";
  }
  for (const auto& c : columns) {
    names += ", " + sqldb::QuoteIdentifier(c.name);
    marks += ", ?";
  }
  const std::string insert = "INSERT INTO " + QuotedTableName(g.gHyo_ID) + " (" + names + ") VALUES (" + marks + ")";
  try {
    sqldb::Statement st = db.Connection().Prepare(insert);
    std::int64_t rowid = first.value_or(0);
    const int offset = first ? 2 : 1;  // the place of row[0] among the parameters
    for (std::size_t r = 0; r < area.rows.size(); ++r) {
      const std::vector<sqldb::Value>& row = area.rows[r];
      if (first) st.Bind(1, rowid++);
      // Hyo_ID, Sheet_No and Area_No are the area's in every row: bound with
      // the first (a reset statement keeps its bindings).
      for (std::size_t i = r == 0 ? 0 : kAreaColumnCount; i < row.size(); ++i) {
        st.Bind(static_cast<int>(i) + offset, row[i]);
      }
      st.Step();
      st.Reset();
    }
  } catch (const sqldb::Error& e) {
    throw WriteFailed(db, e);
  }
}

detail::Keeping& KeepingOf(run::RunState& g) { return detail::SessionOf(g).keeping; }

//! Begins the staging of gHyo_ID's table for this check: the areas kept from
//! now on go into the connection's staged table, which this run's lookups
//! see and nobody else does until the end of the workbook writes it into the
//! file. A staging left by an earlier check is dropped. With copy (an area
//! kept without the preparation of a check) the staged table starts as the
//! file's table.
void BeginStaging(run::RunState& g, Database& db, bool copy) {
  detail::Keeping& k = KeepingOf(g);
  if (!k.table.empty() && db.IsStaged(k.table)) db.Unstage(k.table);
  k = detail::Keeping{};
  db.Stage(g.gHyo_ID, copy);
  k.table = g.gHyo_ID;
  k.made = copy && db.HasTable(g.gHyo_ID);
  k.copied = k.made;
  k.in_order = !k.copied;
  if (k.made) k.columns = db.ColumnNames(g.gHyo_ID);
}

//! The dotted rows kept so far on the worksheet of a whole-workbook pass,
//! which keeps every area once, worksheet by worksheet and area by area: so
//! the kept table need not be asked.
struct Pass {
  int sheet = 0;
  NamedCounts kept;
  //! The value columns in the order a table made afresh by this pass has.
  std::vector<std::string> columns;
};

//! Keeps the area under check (Hozon_Area) in the staged table; within a
//! whole-workbook pass the counts come from pass, and an area whose rows are
//! those it was kept with at once is not written again.
void KeepArea(run::RunState& g, Pass* pass) {
  if (!IsSheetId(g.gHyo_ID)) throw DbError(BadSheetId(g.gHyo_ID));
  // The names first: a missing Retu_Mei entry is told before anything changes.
  const std::vector<ValueColumn> columns = ValueColumns(g);
  Database& db = ResultsDB(g);
  detail::Keeping& k = KeepingOf(g);
  if (k.table != g.gHyo_ID || !db.IsStaged(g.gHyo_ID)) BeginStaging(g, db, g.gHozon_Clear != 1);
  const int sonota = g.gSonota_Count;
  const int goukei = g.gGoukei_Count;
  if (pass != nullptr && pass->sheet != g.gSheet_No) {
    pass->sheet = g.gSheet_No;
    pass->kept = {};
  }
  const std::pair<int, int> key{g.gSheet_No, g.gArea_No};
  AreaRows area;
  detail::Keeping::Area entry;
  // What the staged table is like if this area rolls back (the areas kept
  // so far are moved aside, not copied).
  const bool made_before = k.made;
  const bool in_order_before = k.in_order;
  const std::vector<std::string> columns_before = k.columns;
  std::optional<std::map<std::pair<int, int>, detail::Keeping::Area>> areas_before;
  std::optional<detail::Keeping::Area> area_before;
  try {
    Transaction tx(db, TxLock::OnDemand);  // the staged table only: no lock on the file
    const bool replace = g.gHozon_Clear == 1 || !k.made;
    entry.earlier = pass != nullptr ? pass->kept : replace ? NamedCounts{} : EarlierNamed(g, db, k);
    area = BuildRows(g, db, columns, entry.earlier);
    entry.fingerprint = Fingerprint(columns, area);
    const auto kept = k.areas.find(key);
    if (replace || kept == k.areas.end() || kept->second.fingerprint != entry.fingerprint) {
      if (replace) {
        areas_before = std::exchange(k.areas, {});
      } else if (kept != k.areas.end()) {
        area_before = std::move(kept->second);
        k.areas.erase(kept);
      }
      PrepareTable(g, db, k, columns, replace);
      WriteRows(g, db, k, columns, area);
    }
    tx.Commit();
  } catch (...) {
    k.made = made_before;
    k.in_order = in_order_before;
    k.columns = columns_before;
    if (areas_before) k.areas = std::move(*areas_before);
    if (area_before) k.areas[key] = std::move(*area_before);
    g.gSonota_Count = sonota;
    g.gGoukei_Count = goukei;
    throw;
  }
  entry.added = area.added;
  entry.counters = {g.gSonota_Count, g.gGoukei_Count};
  for (const auto& c : columns) entry.columns.push_back(c.name);
  const run::RunState::MatrixSource& source = g.gMatrix_Source;
  if (source.settled && source.book == g.gXlApp.get() && source.sheet == g.gSheet_No && source.area == g.gArea_No) {
    entry.source = source;
  }
  k.areas[key] = std::move(entry);
  g.gHozon_Clear = 0;
  if (pass != nullptr) {
    pass->kept.sonota += area.added.sonota;
    pass->kept.goukei += area.added.goukei;
    for (const auto& c : columns) {
      if (!Contains(pass->columns, c.name)) pass->columns.push_back(c.name);
    }
  }
}

//! Within a whole-workbook pass: takes the area (sheet, area) as kept when
//! it was kept at once from a settled read of its matrix, its worksheet was
//! not written since, and its names counted on from what the pass has kept
//! before it. Its rows in the staged table are then those the pass would
//! write, and its worksheet need not be read again.
bool KeepAreaUnchanged(run::RunState& g, Pass& pass, int sheet, int area) {
  detail::Keeping& k = KeepingOf(g);
  if (g.gHozon_Clear == 1 || !k.made || k.table != g.gHyo_ID || !g.gXlApp) return false;
  const auto kept = k.areas.find({sheet, area});
  if (kept == k.areas.end() || !kept->second.source) return false;
  const detail::Keeping::Area& entry = kept->second;
  const run::RunState::MatrixSource& source = *entry.source;
  if (source.book != g.gXlApp.get() || g.gXlApp->SheetRevision(sheet) != source.revision) return false;
  const NamedCounts before = pass.sheet == sheet ? pass.kept : NamedCounts{};
  if (!(before == entry.earlier)) return false;
  // What reading and keeping the area would have left behind.
  g.gXlApp->Activate(sheet);
  g.gSheet_No = sheet;
  g.gArea_No = area;
  g.gSonota_Count = entry.counters.sonota;
  g.gGoukei_Count = entry.counters.goukei;
  pass.sheet = sheet;
  pass.kept.sonota = before.sonota + entry.added.sonota;
  pass.kept.goukei = before.goukei + entry.added.goukei;
  for (const auto& c : entry.columns) {
    if (!Contains(pass.columns, c)) pass.columns.push_back(c);
  }
  return true;
}

//! After a whole-workbook pass: the staged table holds exactly the areas of
//! the pass, with its columns in the order a table made afresh by the pass
//! has (areas kept at once may have made them in another order when areas
//! have different columns).
void FinishPass(run::RunState& g, Database& db, const Pass& pass, const std::set<std::pair<int, int>>& visited) {
  const std::string& id = g.gHyo_ID;
  detail::Keeping& k = KeepingOf(g);
  if (!k.made) return;
  const std::string table = QuotedTableName(id);
  Transaction tx(db, TxLock::OnDemand);
  for (auto it = k.areas.begin(); it != k.areas.end();) {
    if (visited.count(it->first) != 0) {
      ++it;
      continue;
    }
    const auto [where, values] = AreaRowsWhere(k.in_order, it->first.first, it->first.second);
    db.Execute("DELETE FROM " + table + " WHERE " + where, values);
    it = k.areas.erase(it);
  }
  const std::vector<std::string> existing = k.columns;
  std::vector<std::string> wanted(std::begin(kFixedColumns), std::end(kFixedColumns));
  wanted.insert(wanted.end(), pass.columns.begin(), pass.columns.end());
  for (const auto& c : existing) {
    if (!Contains(wanted, c)) wanted.push_back(c);  // a column of an area kept at once that the pass no longer has
  }
  const bool same =
      existing.size() == wanted.size() && std::equal(existing.begin(), existing.end(), wanted.begin(),
                                                     [](const auto& a, const auto& b) { return EqualsNoCase(a, b); });
  if (!same) {
    std::string list;
    for (const auto& c : wanted) list += (list.empty() ? "" : ", ") + sqldb::QuoteIdentifier(c);
    // The staged rows move aside, and a table made afresh takes them in their order.
    const std::string aside = QuotedTableName(id + "_Aside");
    std::vector<std::string> value_columns(wanted.begin() + static_cast<long>(kFixedColumnCount), wanted.end());
    if (!k.in_order) db.Execute("DROP INDEX temp." + sqldb::QuoteIdentifier(id + "_Area"));
    db.Execute("ALTER TABLE temp." + table + " RENAME TO " + aside);
    db.CreateTable(id, TableFields(value_columns));
    if (!k.in_order) CreateAreaIndex(db, id);
    k.columns = wanted;
    db.Execute("INSERT INTO " + table + " (rowid, " + list + ") SELECT rowid, " + list + " FROM temp." + aside +
               " ORDER BY rowid");
    db.Execute("DROP TABLE temp." + aside);
  }
  tx.Commit();
}

}  // namespace

void Hozon_Init(run::RunState& g) {
  if (!IsSheetId(g.gHyo_ID)) {
    g.ui->MsgBox("シート識別子「" + text::Left(g.gHyo_ID, 40) + "」が正しくありません（「QTRV」と６桁の数字）。\r" +
                     "この計表のデータは保存されません。",
                 run::Buttons::Ok, run::Icon::Exclamation, run::kDefaultTitle);
    return;
  }
  BeginStaging(g, ResultsDB(g), false);
  g.gHozon_Clear = 1;
}

void Hozon_Area(run::RunState& g) { KeepArea(g, nullptr); }

struct WholeKeeping {
  Pass pass;
  std::set<std::pair<int, int>> visited;
};

WholeKeepingPtr BeginWholeKeeping(run::RunState& g) {
  if (!IsSheetId(g.gHyo_ID)) return nullptr;
  Database& db = ResultsDB(g);
  detail::Keeping& k = KeepingOf(g);
  // The table is made afresh unless this check staged areas kept at once,
  // which the pass keeps where their rows did not change.
  if (k.table != g.gHyo_ID || !db.IsStaged(g.gHyo_ID) || !k.made) {
    BeginStaging(g, db, false);
    g.gHozon_Clear = 1;
  }
  return WholeKeepingPtr(new WholeKeeping);
}

void KeepAreaOfWhole(run::RunState& g, WholeKeeping& whole) {
  try {
    KeepArea(g, &whole.pass);
  } catch (...) {
    KeepingOf(g).failed = true;  // nothing of this check may reach the file
    throw;
  }
  whole.visited.emplace(g.gSheet_No, g.gArea_No);
}

bool KeepUnchangedAreaOfWhole(run::RunState& g, WholeKeeping& whole, int sheet, int area) {
  if (!IsSheetId(g.gHyo_ID)) return false;
  try {
    if (!KeepAreaUnchanged(g, whole.pass, sheet, area)) return false;
  } catch (...) {
    KeepingOf(g).failed = true;
    throw;
  }
  whole.visited.emplace(sheet, area);
  return true;
}

void FinishWholeKeeping(run::RunState& g, WholeKeeping& whole) {
  try {
    FinishPass(g, ResultsDB(g), whole.pass, whole.visited);
  } catch (...) {
    KeepingOf(g).failed = true;
    throw;
  }
}

void WholeKeepingFailed(run::RunState& g) { KeepingOf(g).failed = true; }

void WholeKeepingDeleter::operator()(WholeKeeping* whole) const { delete whole; }

void Hozon_Commit(run::RunState& g, const std::function<void(Database&)>& also) {
  Database& db = ResultsDB(g);
  detail::Keeping& k = KeepingOf(g);
  const bool staged = !k.table.empty() && db.IsStaged(k.table);
  if (k.failed) {
    if (staged) db.Unstage(k.table);
    const std::string id = k.table;
    k = detail::Keeping{};
    throw DbError("The values of " + id +
                  " could not be kept, so nothing of this check is written; the previous kept values and result "
                  "stay.");
  }
  // Nothing kept (a check ended before any area was kept): the previous
  // table stays as it is.
  const bool publish = staged && k.made;
  if (publish || also) {
    Transaction tx(db);
    // A table kept in order moves into the file as it stands (its rows and
    // index entries copied, not decoded and sorted again); either way the
    // file's rows are numbered from 1 in worksheet and area order.
    if (publish) {
      db.PublishStaged(k.table, k.in_order ? "" : "Sheet_No, Area_No, rowid");
      if (k.in_order) CreateAreaIndex(db, k.table, "main.");
    }
    if (also) also(db);
    tx.Commit();
  }
  if (staged) db.Unstage(k.table);
  k = detail::Keeping{};
}

run::Variant Get_Hozon_Value(run::RunState& g, const std::string& hyo_id, int sheet_no, int area_no,
                             const std::string& column, double code, const std::string& koumoku) {
  std::string name;
  Load_RetuMei(g, name, ColumnNumber(run::Variant(column)));
  // Only a valid identifier can name a kept table.
  if (!IsSheetId(hyo_id)) return "None";
  // The run's connection, without changing the current database of the
  // caller. The table of the workbook under check is the one staged, as far
  // as this check has kept it.
  Database& db = SessionDatabase(g, g.gData_DB, g.settings.db_password);
  const detail::Keeping& k = KeepingOf(g);
  const bool staged = EqualsNoCase(hyo_id, k.table) && db.IsStaged(hyo_id);
  if (staged) {
    if (!k.made) return "None";
    if (name.empty() || !Contains(k.columns, name)) return std::string();
  } else {
    const std::vector<std::string>* columns = db.ColumnNamesIfTable(hyo_id);
    if (columns == nullptr) return "None";
    // A column the table does not have holds no kept value.
    if (name.empty() || !Contains(*columns, name)) return std::string();
  }
  const bool by_name = code == 0;
  // The staged table of this check, kept in order, finds an area by its
  // rowids; any other table by its index.
  auto [where, values] = AreaRowsWhere(staged && k.in_order, sheet_no, area_no);
  values.emplace_back(by_name ? koumoku : run::NumberText(code));
  const std::optional<run::Variant> value =
      db.QueryValue("SELECT " + sqldb::QuoteIdentifier(name) + " FROM " + QuotedTableName(hyo_id) + " WHERE " + where +
                        " AND " + (by_name ? "Koumoku" : "CODE") + " = ? ORDER BY rowid LIMIT 1",
                    values);
  if (!value) return std::string();
  return run::CStr(*value);
}

}  // namespace tally::db
