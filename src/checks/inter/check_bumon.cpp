// Check_Bumon: at the end of a workbook, the all-offices figure of every item
// and value column must equal the domestic plus the international figure
// within 2 units.
//
// It reads only the kept data of the workbook (kept just before by the data
// keeping). Which tables take part, which sheets hold the three departments
// and which items are left out is fixed per table family, one block each,
// chosen by the first 8 characters of the sheet identifier. Every item that
// breaks the rule is shown in the inter-table view under "部門間チェック"
// (counted as an inter-department finding); "Final_End" there ends the check.
//
// The system held 100 items of 3 columns in 32-bit integers; here the item
// list grows with the table and the values are 64-bit, so a large table or a
// large bank's amounts are compared in full instead of overflowing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "checks/inter/inter.h"
#include "checks/inter/inter_detail.h"
#include "run/interaction.h"
#include "text/utf8.h"

namespace tally::checks {
namespace {

constexpr double kKeptScale = 1000000.0;
constexpr long long kAllowance = 2;
constexpr int kValueColumns = 3;  // value columns compared: kept positions 5, 6, 7
constexpr std::size_t kFirstValue = 5;
constexpr std::size_t kItemPos = 3;  // Koumoku
constexpr std::size_t kCodePos = 4;  // CODE

// Which rows of the all-offices sheet become items.
enum class Collect {
  UntilStop,      // rows before the stop item, except two excluded items
  WithoutTotals,  // every row whose item does not contain "計"
  All,            // every row
};

// One table family.
struct Block {
  const char* guard;  // first 8 characters of gHyo_ID
  int all_sheet, domestic_sheet, international_sheet;
  bool area_1;  // only area 1 of each sheet
  Collect collect;
  const char* stop = "";
  const char* excluded_1 = "";
  const char* excluded_2 = "";
  const char* advice = "";
  const char* note = "";
};

constexpr const char* kOffsetNote = "科目によっては差額があっても可、例えば相殺適状額";

const Block kBlocks[] = {
    {"QTRV0020", 2, 4, 5, false, Collect::UntilStop, "経常収益", "業務収益", "資金運用収益", "23", ""},
    {"QTRV0030", 2, 4, 5, false, Collect::UntilStop, "経常費用", "業務費用", "資金運用費用", "25", ""},
    {"QTRV0041", 2, 4, 5, true, Collect::WithoutTotals, "", "", "", "27", kOffsetNote},
    {"QTRV0042", 2, 4, 6, true, Collect::WithoutTotals, "", "", "", "29", kOffsetNote},
    {"QTRV0050", 2, 3, 5, false, Collect::All, "", "", "", "", ""},
    {"QTRV0060", 2, 3, 4, false, Collect::All, "", "", "", "", ""},
};

// One all-offices item and its three departments' values.
struct Item {
  std::string key;
  long long all[kValueColumns] = {};
  long long domestic[kValueColumns] = {};
  long long international[kValueColumns] = {};
};

// A kept value in units: the stored value / 1,000,000 rounded to the nearest
// whole number, halves to even.
long long Units(const run::Variant& field) {
  const double v = std::nearbyint(NumberOf(field) / kKeptScale);
  if (!std::isfinite(v) || std::fabs(v) > 9.0e18) return 0;
  return static_cast<long long>(v);
}

// The position of a column by name (ASCII case-insensitive), or fallback.
std::size_t ColumnPos(const KeptTable& table, std::string_view name, std::size_t fallback) {
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const std::string& c = table.columns[i];
    if (c.size() == name.size() && std::equal(c.begin(), c.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return i;
  }
  return fallback;
}

// The rows of one sheet (and area 1 when asked) whose item is at least ' ',
// in table order.
std::vector<const db::RuleRow*> SheetRows(const KeptTable& table, int sheet, bool area_1) {
  const std::size_t sheet_pos = ColumnPos(table, "Sheet_No", 1);
  const std::size_t area_pos = ColumnPos(table, "Area_No", 2);
  const std::size_t item_pos = ColumnPos(table, "Koumoku", kItemPos);
  std::vector<const db::RuleRow*> rows;
  for (const auto& row : table.rows) {
    if (NumberOf(FieldOf(row, sheet_pos)) != sheet) continue;
    if (area_1 && NumberOf(FieldOf(row, area_pos)) != 1) continue;
    const run::Variant& item = FieldOf(row, item_pos);
    if (item.IsBlank() || run::CStr(item) < " ") continue;
    rows.push_back(&row);
  }
  return rows;
}

void ReadValues(const db::RuleRow& row, long long (&out)[kValueColumns]) {
  for (int c = 0; c < kValueColumns; ++c) out[c] = Units(FieldOf(row, kFirstValue + c));
}

// Stores the values of department rows into the first item of the same key;
// a row whose key matches no item is not kept anywhere.
void MatchDepartment(std::vector<Item>& items, const std::vector<const db::RuleRow*>& rows, std::size_t key_pos,
                     long long (Item::*values)[kValueColumns]) {
  for (const db::RuleRow* row : rows) {
    const std::string key = TextOf(*row, key_pos);
    for (Item& item : items) {
      if (item.key == key) {
        ReadValues(*row, item.*values);
        break;
      }
    }
  }
}

}  // namespace

void Check_Bumon(run::RunState& g, KeptData& kept) {
  g.gData.ReDim(-1, -1);
  g.gCell_Adr.ReDim(-1, -1);
  g.gKey_Val.ReDim(-1);
  g.gKey_Cell.ReDim(-1);
  g.gQ_Tables.clear();
  g.gQ_TableBtn.clear();
  g.gAdvice_No.clear();

  const std::string guard = text::Left(g.gHyo_ID, 8);
  const Block* block = nullptr;
  for (const Block& b : kBlocks) {
    if (guard == b.guard) {
      block = &b;
      break;
    }
  }
  if (block == nullptr) return;
  if (g.gHyo_ID == "QTRV006002") {
    g.ui->MsgBox(
        "本表については、「全店＝国内＋国際」のチェックを行いません。\r（特定勘定非設置行は、チェックできます）\r"
        "手計算にてチェックしてください。",
        run::Buttons::Ok, run::Icon::Information, "チェックしません");
    return;
  }
  const bool by_code = g.gHyo_ID == "QTRV005002";
  const int international_sheet = by_code ? 4 : block->international_sheet;
  const std::size_t key_pos = by_code ? kCodePos : kItemPos;

  const std::optional<KeptTable> table = kept.TableOfSheets(
      g.gHyo_ID, {block->all_sheet, block->domestic_sheet, international_sheet}, kFirstValue + kValueColumns);
  if (!table) return;

  // All-offices items.
  std::vector<Item> items;
  for (const db::RuleRow* row : SheetRows(*table, block->all_sheet, block->area_1)) {
    const std::string name = TextOf(*row, kItemPos);
    if (block->collect == Collect::UntilStop) {
      if (name == block->stop) break;
      if (name == block->excluded_1 || name == block->excluded_2) continue;
    } else if (block->collect == Collect::WithoutTotals && name.find("計") != std::string::npos) {
      continue;
    }
    Item item;
    item.key = TextOf(*row, key_pos);
    ReadValues(*row, item.all);
    items.push_back(std::move(item));
  }
  MatchDepartment(items, SheetRows(*table, block->domestic_sheet, block->area_1), key_pos, &Item::domestic);
  MatchDepartment(items, SheetRows(*table, international_sheet, block->area_1), key_pos, &Item::international);

  // Compare, item by item and column by column.
  const bool skip_loans = std::string_view(block->guard) == "QTRV0041";
  const bool show_code = block->collect == Collect::All;
  for (const Item& item : items) {
    if (skip_loans && item.key.find("うち金融機関貸付金") != std::string::npos) continue;
    for (int c = 0; c < kValueColumns; ++c) {
      if (kFirstValue + c >= table->columns.size()) break;  // the table has fewer value columns
      const long long diff = item.all[c] - item.domestic[c] - item.international[c];
      if (diff <= kAllowance && diff >= -kAllowance) continue;
      ClearFinding(g);
      g.gAdvice_No = block->advice;
      g.gQ_Title = "部門間チェック";
      g.gQ_Message = "全店、国内、国際の数値に不一致があります。\r" + (show_code ? "コード " + item.key : item.key) +
                     " ／ " + table->columns[kFirstValue + c] +
                     "を確認してください。\r（注意）科目によっては、誤差があってもかまいません。";
      g.gQ_Caption = {"  全店　　", "　国内　　", "　国際    ", "  全店－（国内＋国際）", "", ""};
      g.gQ_Value = {static_cast<double>(item.all[c]),
                    static_cast<double>(item.domestic[c]),
                    static_cast<double>(item.international[c]),
                    static_cast<double>(diff),
                    std::string(),
                    std::string()};
      g.gQ_Note[0] = block->note;
      g.gQ_Tables = {std::string()};
      g.gQ_TableBtn = {false};
      if (ShowFinding(g)) return;
    }
  }
}

}  // namespace tally::checks
