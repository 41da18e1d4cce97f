// Check_Cross: one number of the area under check against one number of
// another table or area, kept earlier, pair by pair as the CrossCheck rules
// list them.
//
// Two phases: in the first the area under check is side 1 of the rule, in
// the second side 2. The other side's number comes from the kept data; a pair
// differing by more than 0.001 either way is shown at once in the inter-table
// view, and "Final_End" there ends the check (the second phase does not run).
// The first phase also sets the keep flag: "ON" when a rule of this area ties
// it to another area of the same table, so that the driver keeps the area's
// values at once for that later comparison.
#include <string>

#include "checks/inter/inter.h"
#include "checks/inter/inter_detail.h"
#include "run/answers.h"
#include "run/variant.h"

namespace tally::checks {
namespace {

// The positions of one side of a CrossCheck row.
struct Side {
  std::size_t hyo_id, sheet_no, area_no, code, caption, item, column, blank;
};
constexpr Side kSide1{1, 2, 3, 4, 5, 6, 7, 8};
constexpr Side kSide2{9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::size_t kId = 0, kTail = 17, kNote = 18, kFormula = 19, kAdvice = 20;

constexpr double kTolerance = 0.001;
constexpr double kKeptScale = 1000000.0;

// ID >= 0; a blank or non-numeric ID takes no part.
bool Active(const db::RuleRow& rule) {
  const run::Variant& id = FieldOf(rule, kId);
  return !id.IsBlank() && run::IsNumeric(id) && run::ToDouble(id) >= 0;
}

// The rule's side s lies in the area under check.
bool OnArea(const run::RunState& g, const db::RuleRow& rule, const Side& s) {
  // The table first: most rules are of other tables.
  return TextIs(rule, s.hyo_id, g.gHyo_ID) && Active(rule) && NumberOf(FieldOf(rule, s.sheet_no)) == g.gSheet_No &&
         NumberOf(FieldOf(rule, s.area_no)) == g.gArea_No;
}

std::string Caption(const db::RuleRow& rule, const Side& s) {
  return TextOf(rule, s.caption) + " ／ " + TextOf(rule, s.item);
}

// Evaluates one rule with the area under check on side `cur` and shows its
// finding; true when the user ended the run there.
bool EvaluateRule(run::RunState& g, const db::RuleRow& rule, const Side& cur, const Side& other, KeptData& kept) {
  const run::Variant found =
      kept.Value(TextOf(rule, other.hyo_id), IntOf(FieldOf(rule, other.sheet_no)), IntOf(FieldOf(rule, other.area_no)),
                 TextOf(rule, other.column), NumberOf(FieldOf(rule, other.code)), TextOf(rule, other.item));
  if (found.IsText() && found.Text() == "None") return false;  // the other table was never kept
  if (found.IsBlank() && TextOf(rule, other.blank) == "B") return false;
  const double other_value = NumberOf(found) / kKeptScale;

  const std::string rule_name = "ID " + TextOf(rule, kId);
  const double code = NumberOf(FieldOf(rule, cur.code));
  const std::vector<int> rows = RowsOfCode(g, code);
  if (rows.empty()) {
    ReportRuleFault(g, "CrossCheck", rule_name, "行コード " + run::NumberText(code) + " の行がこの範囲にありません。");
    return false;
  }
  const double column_number = NumberOf(FieldOf(rule, cur.column));
  const int column = ColumnOf(g, column_number);
  if (column == 0 || !g.gData.Has(column, rows.front())) {
    ReportRuleFault(g, "CrossCheck", rule_name,
                    "列番号 " + run::NumberText(column_number) + " の列がこの範囲にありません。");
    return false;
  }

  const run::Variant& cell = g.gData.at(column, rows.front());
  if (cell.IsBlank() && TextOf(rule, cur.blank) == "B") return false;  // difference 0
  const double current = NumberOf(cell);
  const double diff = other_value - current;
  if (diff <= kTolerance && diff >= -kTolerance) return false;

  ClearFinding(g);
  g.gQ_Title = "他の表との相違点";
  g.gQ_Message = "他の表の数字と整合性がありません。" + TextOf(rule, kTail);
  g.gQ_Tables = {std::string(), TextOf(rule, other.hyo_id)};
  g.gQ_TableBtn = {false, true};
  g.gQ_TableIdx = 1;
  g.gQ_Caption[0] = Caption(rule, cur);
  g.gQ_Caption[1] = Caption(rule, other);
  g.gQ_Caption[2] = "上記の差額　　      ";
  g.gQ_Value[0] = current;
  g.gQ_Value[1] = other_value;
  g.gQ_Value[2] = diff;
  g.gQ_Note[0] = TextOf(rule, kNote);
  g.gQ_Note[1] = TextOf(rule, kFormula);
  g.gAdvice_No = TextOf(rule, kAdvice);
  return ShowFinding(g);
}

}  // namespace

void Check_Cross(run::RunState& g, const std::vector<db::RuleRow>& rules, KeptData& kept) {
  // Phase A: the area under check is side 1.
  std::vector<const db::RuleRow*> side1;
  for (const auto& rule : rules) {
    if (OnArea(g, rule, kSide1)) side1.push_back(&rule);
  }
  for (const db::RuleRow* rule : side1) {
    if (TextOf(*rule, kSide1.hyo_id) == TextOf(*rule, kSide2.hyo_id)) {
      g.gHozon_Flag = run::answer::kKeepNow;
      break;
    }
    g.gHozon_Flag = run::answer::kKeepNotNow;
  }
  for (const db::RuleRow* rule : side1) {
    // Within one table only an earlier area (lower sheet, or same sheet and
    // lower area) is compared; a later one compares back in phase B.
    if (TextIs(*rule, kSide2.hyo_id, g.gHyo_ID)) {
      const double sheet2 = NumberOf(FieldOf(*rule, kSide2.sheet_no));
      const double area2 = NumberOf(FieldOf(*rule, kSide2.area_no));
      if (g.gSheet_No < sheet2 || (g.gSheet_No == sheet2 && g.gArea_No <= area2)) continue;
    }
    if (EvaluateRule(g, *rule, kSide1, kSide2, kept)) return;
  }

  // Phase B: the area under check is side 2.
  for (const auto& rule : rules) {
    if (!OnArea(g, rule, kSide2)) continue;
    if (EvaluateRule(g, rule, kSide2, kSide1, kept)) return;
  }
}

}  // namespace tally::checks
