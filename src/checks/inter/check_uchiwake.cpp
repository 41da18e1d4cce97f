// Check_Uchiwake: the summary table (table 1) and the income and loss
// breakdowns (tables 2 and 3) repeat some items; the first area of sheet 2
// of each is compared, item by item, with the kept data of the other tables.
//
// Items are paired by item name; the first kept row of that name in sheet
// and area order is the one compared. Every value of the first four columns
// that differs at all is shown in the inter-table view under "他の表との比較"
// with its cell selected in the workbook; "Final_End" there ends the check.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "checks/inter/inter.h"
#include "checks/inter/inter_detail.h"
#include "run/xl_app.h"
#include "text/utf8.h"

namespace tally::checks {
namespace {

constexpr double kKeptScale = 1000000.0;
constexpr int kCompared = 4;  // value columns compared: kept positions 5 to 8
constexpr std::size_t kFirstValue = 5;

// One comparison: the area key, the kept tables compared (by name prefix),
// the table offered by the view and the other item's word.
struct Comparison {
  const char* key;
  const char* prefix;
  const char* offered;
  const char* word;
};

const Comparison kComparisons[] = {
    {"QTRV001021", "QTRV002", "QTRV002001", "利益の内訳の"},
    {"QTRV001021", "QTRV003", "QTRV003001", "損失の内訳の"},
    {"QTRV002021", "QTRV001", "QTRV001001", "総括表の"},
    {"QTRV003021", "QTRV001", "QTRV001001", "総括表'の"},
};

// The table name matches "prefix*" (names compare ASCII case-insensitively,
// as the database resolves them).
bool MatchesPattern(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

std::size_t ColumnPos(const KeptTable& table, std::string_view name, std::size_t fallback) {
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (MatchesPattern(table.columns[i], name) && table.columns[i].size() == name.size()) return i;
  }
  return fallback;
}

// Compares the area with one kept table; true when the user ended the run.
bool CompareWith(run::RunState& g, const KeptTable& table, const Comparison& cmp, const ItemNameOf& item_of) {
  // The kept rows in sheet and area order, so that the first of a name is
  // the one of the lowest sheet and area.
  const std::size_t sheet_pos = ColumnPos(table, "Sheet_No", 1);
  const std::size_t area_pos = ColumnPos(table, "Area_No", 2);
  const std::size_t item_pos = ColumnPos(table, "Koumoku", 3);
  std::vector<const db::RuleRow*> rows;
  for (const auto& row : table.rows) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(), [&](const db::RuleRow* a, const db::RuleRow* b) {
    const double sa = NumberOf(FieldOf(*a, sheet_pos)), sb = NumberOf(FieldOf(*b, sheet_pos));
    if (sa != sb) return sa < sb;
    return NumberOf(FieldOf(*a, area_pos)) < NumberOf(FieldOf(*b, area_pos));
  });

  const int columns = std::min<long>(kCompared, g.gData.UBound(1));
  for (long r = 1; r <= g.gCell_Adr.UBound(2); ++r) {
    const std::string item = item_of(static_cast<int>(r));
    if (item.empty()) continue;
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const db::RuleRow* row) {
      const run::Variant& k = FieldOf(*row, item_pos);
      return !k.IsBlank() && run::CStr(k) == item;
    });
    if (found == rows.end()) continue;
    for (int c = 1; c <= columns; ++c) {
      const run::Variant& kept = FieldOf(**found, kFirstValue + c - 1);
      if (kept.IsBlank()) continue;  // a cell that was blank when kept is never reported
      if (!g.gData.Has(c, r)) continue;
      const double other = NumberOf(kept) / kKeptScale;
      const run::Variant cell = g.gData.at(c, r);
      const double current = NumberOf(cell);  // blank, and "-" kept as "", count as 0
      if (current == other) continue;

      ClearFinding(g);
      g.gQ_Tables = {std::string(), cmp.offered};
      g.gQ_TableBtn = {false, true};
      g.gQ_TableIdx = 1;
      if (g.gXlApp) {
        try {
          g.gXlApp->Select(g.gSheet_No, g.gCell_Adr.get(c, r));
        } catch (const run::XlError&) {
          // Showing the cell is a courtesy; the finding is shown regardless.
        }
      }
      g.gQ_Title = "他の表との比較";
      g.gQ_Message = std::string(cmp.word) + item + "に誤りがあるかもしれません。";
      g.gQ_Caption[0] = "本表の" + item;
      g.gQ_Caption[1] = cmp.word + item;
      g.gQ_Caption[2] = "上記２勘定の差額";
      g.gQ_Value[0] = cell;
      g.gQ_Value[1] = other;
      g.gQ_Value[2] = current - other;
      if (ShowFinding(g)) return true;
    }
  }
  return false;
}

}  // namespace

void Check_Uchiwake(run::RunState& g, KeptData& kept, const ItemNameOf& item_of) {
  g.gQ_Tables.clear();
  g.gQ_TableBtn.clear();
  g.gAdvice_No.clear();
  const std::string key = text::Left(g.gHyo_ID, 8) + std::to_string(g.gSheet_No) + std::to_string(g.gArea_No);
  const bool any =
      std::any_of(std::begin(kComparisons), std::end(kComparisons), [&](const Comparison& c) { return key == c.key; });
  if (!any) return;

  for (const std::string& name : kept.TableNames()) {
    for (const Comparison& cmp : kComparisons) {
      if (key != cmp.key || !MatchesPattern(name, cmp.prefix)) continue;
      const std::optional<KeptTable> table = kept.TableOfSheets(name, {}, kFirstValue + kCompared);
      if (!table) continue;
      if (CompareWith(g, *table, cmp, item_of)) return;
    }
  }
}

}  // namespace tally::checks
