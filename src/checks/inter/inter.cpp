// The inter-table checks as the driver and the data keeping call them: the
// rule tables of the run (db::Rules) and the run's results database (g.gData_DB)
// through the database layer's session, so a run derives each database's key
// once however many lookups the checks make.
//
// Database failures are not caught here: a db::DbError abandons the check at
// that point and the driver goes on with its next step, as for every
// database procedure.
#include "checks/inter/inter.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/inter/inter_detail.h"
#include "checks/single/matrix.h"
#include "db/engine.h"
#include "db/hozon.h"
#include "db/rules.h"
#include "sqldb/sqldb.h"

namespace tally::checks {
namespace {

// A recordset's columns and rows as a kept table (the rows moved out).
KeptTable Kept(db::Recordset& rs) {
  KeptTable table;
  for (int i = 0; i < rs.FieldCount(); ++i) table.columns.push_back(rs.FieldName(i));
  table.rows = rs.TakeRows();
  return table;
}

class ResultsDatabase final : public KeptData {
 public:
  explicit ResultsDatabase(run::RunState& g) : g_(g) {}

  run::Variant Value(const std::string& hyo_id, int sheet_no, int area_no, const std::string& column, double code,
                     const std::string& koumoku) override {
    return db::Get_Hozon_Value(g_, hyo_id, sheet_no, area_no, column, code, koumoku);
  }

  std::vector<std::string> TableNames() override { return Db().TableNames(); }

  std::optional<KeptTable> Table(const std::string& name) override {
    db::Database& d = Db();
    if (!d.HasTable(name)) return std::nullopt;
    db::Recordset rs = d.OpenTable(name);
    return Kept(rs);
  }

  std::optional<KeptTable> TableOfSheets(const std::string& name, const std::vector<int>& sheets,
                                         std::size_t first_columns) override {
    db::Database& d = Db();
    const std::vector<std::string>* columns = d.ColumnNamesIfTable(name);
    if (columns == nullptr) return std::nullopt;
    const auto named = [](const std::string& c, std::string_view lower) {
      return c.size() == lower.size() && std::equal(c.begin(), c.end(), lower.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
             });
    };
    const bool numbered =
        std::any_of(columns->begin(), columns->end(), [&](const std::string& c) { return named(c, "sheet_no"); });
    if ((sheets.empty() && first_columns == 0) || !numbered) return Table(name);
    std::string where = sheets.empty() ? "1" : "Sheet_No IN (";
    std::vector<run::Variant> values;
    for (const int sheet : sheets) {
      where += values.empty() ? "?" : ", ?";
      values.emplace_back(sheet);
    }
    if (!sheets.empty()) where += ")";
    // The first columns only, when the rest holds none of the columns the
    // rows are told apart by.
    if (first_columns > 0 && first_columns < columns->size() &&
        std::none_of(columns->begin() + static_cast<long>(first_columns), columns->end(), [&](const std::string& c) {
          return named(c, "sheet_no") || named(c, "area_no") || named(c, "koumoku");
        })) {
      std::string list;
      for (std::size_t i = 0; i < first_columns; ++i) {
        list += (i == 0 ? "" : ", ") + sqldb::QuoteIdentifier((*columns)[i]);
      }
      db::Recordset rs = d.Query(
          "SELECT " + list + " FROM " + db::QuotedTableName(name) + " WHERE " + where + " ORDER BY rowid", values);
      return Kept(rs);
    }
    db::Recordset rs = d.Select(name, where, values, "rowid");
    return Kept(rs);
  }

 private:
  db::Database& Db() {
    if (db_ == nullptr) db_ = &db::SessionDatabase(g_, g_.gData_DB, g_.settings.db_password);
    return *db_;
  }
  run::RunState& g_;
  db::Database* db_ = nullptr;
};

}  // namespace

std::unique_ptr<KeptData> ResultsKeptData(run::RunState& g) { return std::make_unique<ResultsDatabase>(g); }

void Check_Cross(run::RunState& g) {
  const std::vector<db::RuleRow>& rules = db::Rules(g).cross;
  if (rules.empty()) return;
  Check_Cross(g, rules, *ResultsKeptData(g));
}

void Check_Multi(run::RunState& g) {
  const std::vector<db::RuleRow>& rules = db::Rules(g).multi;
  if (rules.empty()) return;
  Check_Multi(g, rules, *ResultsKeptData(g));
}

void Check_Bumon(run::RunState& g) { Check_Bumon(g, *ResultsKeptData(g)); }

void Check_Uchiwake(run::RunState& g) {
  Check_Uchiwake(g, *ResultsKeptData(g),
                 [&g](int r) { return Get_Koumoku(g, g.gKoumoku_Retu, g.gCell_Adr.get(1, r), g.gSheet_No); });
}

}  // namespace tally::checks
