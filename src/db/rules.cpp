// The rule tables of the run and the loaders of the single-table checks
// (see rules.h).
//
// The tables are read once per run; each loader then answers from an index
// of the rows by (sheet identifier, sheet number, area number) that keeps the
// tables' order, so checking an area costs time linear in its own rules.
// A row's key fields compare as the system compares them: the rule number
// must be a number >= 0 (a numeric text counts as its number; an empty value
// never qualifies), the sheet identifier is compared as text, and the sheet
// and area numbers as numbers. Rows shorter than their table's positions
// (possible in tables made in memory) read as empty values there.
#include "db/rules.h"

#include <cmath>
#include <limits>
#include <optional>

#include "db/engine.h"
#include "db/session.h"
#include "run/numeric.h"

namespace tally::db {

namespace {

const run::Variant& At(const RuleRow& row, std::size_t pos) {
  static const run::Variant kEmpty;
  return pos < row.size() ? row[pos] : kEmpty;
}

std::optional<double> NumberOf(const run::Variant& v) {
  if (v.IsNumber()) return v.Number();
  if (v.IsText()) return run::ParseNumeric(v.Text());
  return std::nullopt;
}

std::optional<int> IntOf(const run::Variant& v) {
  const auto d = NumberOf(v);
  if (!d || *d != std::floor(*d) || *d < std::numeric_limits<int>::min() || *d > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(*d);
}

//! The key of a rule row, or nullopt when the row never matches (a negative
//! or missing rule number, a missing identifier, non-whole numbers).
std::optional<detail::AreaKey> KeyOf(const RuleRow& row) {
  const auto rule_no = NumberOf(At(row, 0));
  if (!rule_no || *rule_no < 0) return std::nullopt;
  const run::Variant& id = At(row, 1);
  if (id.IsEmpty()) return std::nullopt;
  const auto sheet = IntOf(At(row, 2));
  const auto area = IntOf(At(row, 3));
  if (!sheet || !area) return std::nullopt;
  return detail::AreaKey{run::CStr(id), *sheet, *area};
}

detail::AreaIndex IndexOf(const std::vector<RuleRow>& rows) {
  detail::AreaIndex index;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (auto key = KeyOf(rows[i])) index[std::move(*key)].push_back(i);
  }
  return index;
}

const std::vector<std::size_t>& RowsOf(const detail::AreaIndex& index, const std::string& hyo_id, int sheet, int area) {
  static const std::vector<std::size_t> kNone;
  const auto it = index.find(detail::AreaKey{hyo_id, sheet, area});
  return it == index.end() ? kNone : it->second;
}

struct TableShape {
  const char* name;
  std::size_t positions;
  bool primary;
};

std::vector<RuleRow> ReadRuleTable(Database& db, const TableShape& shape, std::vector<std::string>* columns) {
  if (!db.HasTable(shape.name)) {
    throw DbError("The rule database \"" + db.File().string() + "\" has no table " + shape.name + ".");
  }
  Recordset rs = db.OpenTable(shape.name, shape.primary);
  if (static_cast<std::size_t>(rs.FieldCount()) < shape.positions) {
    throw DbError("The rule database \"" + db.File().string() + "\": the table " + shape.name + " has " +
                  std::to_string(rs.FieldCount()) + " columns; the program reads " + std::to_string(shape.positions) +
                  ".");
  }
  if (columns != nullptr) {
    columns->clear();
    for (int i = 0; i < rs.FieldCount(); ++i) columns->push_back(rs.FieldName(i));
  }
  return rs.TakeRows();
}

}  // namespace

void detail::Session::InstallRules(RuleTables tables) {
  area_index = IndexOf(tables.area);
  retu_index = IndexOf(tables.retu_chk);
  gyo_index = IndexOf(tables.gyo_chk);
  retu_mei_index.clear();
  for (std::size_t i = 0; i < tables.retu_mei.size(); ++i) {
    if (const auto no = NumberOf(At(tables.retu_mei[i], 0)); no && *no == std::floor(*no) && std::fabs(*no) < 1e15) {
      retu_mei_index.emplace(static_cast<long long>(*no), i);  // emplace keeps the first
    }
  }
  rules = std::move(tables);
}

const RuleTables& Rules(run::RunState& g) {
  auto& s = detail::SessionOf(g);
  if (!s.rules) {
    Database& db = SessionDatabase(g, g.settings.rules_file, g.settings.db_password);
    RuleTables t;
    t.area = ReadRuleTable(db, {"AREA", 10, false}, nullptr);
    t.retu_chk = ReadRuleTable(db, {"Retu_Chk", 13, true}, nullptr);
    t.gyo_chk = ReadRuleTable(db, {"Gyo_Chk", 12, false}, nullptr);
    t.retu_mei = ReadRuleTable(db, {"Retu_Mei", 2, false}, nullptr);
    t.cross = ReadRuleTable(db, {"CrossCheck", 21, false}, &t.cross_columns);
    t.multi = ReadRuleTable(db, {"Multi_Chk", 16, false}, &t.multi_columns);
    s.InstallRules(std::move(t));
  }
  return *s.rules;
}

void UseRuleTables(run::RunState& g, RuleTables tables) { detail::SessionOf(g).InstallRules(std::move(tables)); }

void Load_Area(run::RunState& g, int sheet, int area, AreaDef& out) {
  out.found = 0;
  const RuleTables& t = Rules(g);
  const auto& s = detail::SessionOf(g);
  const auto& rows = RowsOf(s.area_index, g.gHyo_ID, sheet, area);
  if (rows.empty()) return;
  const RuleRow& r = t.area[rows.front()];
  out.col_letters = run::CStr(At(r, 4));
  out.row_range = run::CStr(At(r, 5));
  out.col_kinds = run::CStr(At(r, 6));
  out.col_numbers = run::CStr(At(r, 7));
  out.koumoku = run::CStr(At(r, 8));
  out.excluded = run::CStr(At(r, 9));
  out.found = 1;
}

void Load_RetuChk(run::RunState& g, RetuChkRule& out, int& n) {
  const RuleTables& t = Rules(g);
  const auto& rows = RowsOf(detail::SessionOf(g).retu_index, g.gHyo_ID, g.gSheet_No, g.gArea_No);
  if (n == 0) {
    n = static_cast<int>(rows.size());
    return;
  }
  if (n < 0 || static_cast<std::size_t>(n) > rows.size()) return;
  const RuleRow& r = t.retu_chk[rows[static_cast<std::size_t>(n) - 1]];
  out.code = run::CStr(At(r, 4));
  out.p5 = run::CStr(At(r, 5));
  out.p6 = run::CStr(At(r, 6));
  out.p7 = run::CStr(At(r, 7));
  out.p8 = run::CStr(At(r, 8));
  out.p9 = run::CStr(At(r, 9));
  out.p10 = run::CStr(At(r, 10));
  out.p11 = run::CStr(At(r, 11));
  out.p12 = run::CStr(At(r, 12));
  g.gAdvice_No = out.p9;
}

void Load_GyoChk(run::RunState& g, GyoChkRule& out, int& n) {
  const RuleTables& t = Rules(g);
  const auto& rows = RowsOf(detail::SessionOf(g).gyo_index, g.gHyo_ID, g.gSheet_No, g.gArea_No);
  if (n == 0) {
    n = static_cast<int>(rows.size());
    return;
  }
  if (n < 0 || static_cast<std::size_t>(n) > rows.size()) return;
  const RuleRow& r = t.gyo_chk[rows[static_cast<std::size_t>(n) - 1]];
  out.p4 = run::CStr(At(r, 4));
  out.p5 = run::CStr(At(r, 5));
  out.p6 = run::CStr(At(r, 6));
  out.p7 = run::CStr(At(r, 7));
  out.p8 = run::CStr(At(r, 8));
  out.p9 = run::CStr(At(r, 9));
  if (!At(r, 10).IsBlank()) out.p10 = run::CStr(At(r, 10));
  out.p11 = run::CStr(At(r, 11));
  g.gAdvice_No = out.p7;
}

void Load_RetuMei(run::RunState& g, std::string& name, int column_number) {
  const RuleTables& t = Rules(g);
  const auto& index = detail::SessionOf(g).retu_mei_index;
  if (const auto it = index.find(column_number); it != index.end()) {
    name = run::CStr(At(t.retu_mei[it->second], 1));
    return;
  }
  if (g.ui != nullptr) {
    g.ui->MsgBox("該当するレコードがありません。(Retu_Mei)", run::Buttons::Ok, run::Icon::None, run::kDefaultTitle);
  }
}

}  // namespace tally::db
