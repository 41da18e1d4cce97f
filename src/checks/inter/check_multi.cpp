// Check_Multi: groups of cells, possibly from several tables, whose values
// times their coefficients must add up to a value inside an allowed range;
// and Check_Multi_Tokusyu, the special groups that state a product instead,
// evaluated in decimal logarithms.
//
// A group is evaluated once, when the run reaches the last of its areas in
// the table under check: its members in this area come from the value
// matrix, the others from the kept data. An earlier area of this table that
// belongs to a group with a later area is kept at once (the keep flag). A
// failing group is shown at once in the inter-table view; "Final_End" there
// ends the check.
//
// The rule rows are read in memory in place of the three queries of the
// rule database; each query's meaning is kept: the table's groups, the keep
// test over the table's later areas, and the groups that close here.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "checks/inter/inter.h"
#include "checks/inter/inter_detail.h"
#include "checks/single/matrix.h"
#include "run/answers.h"
#include "run/numeric.h"
#include "run/variant.h"

namespace tally::checks {
namespace {

// Positions of a Multi_Chk row.
constexpr std::size_t kMainNo = 0, kSubNo = 1, kHyoId = 2, kSheetNo = 3, kAreaNo = 4, kCode = 5, kCaption = 6,
                      kItem = 7, kColumn = 8, kCoefficient = 9, kRange = 10, kFlag = 11, kMessage = 12, kNote = 13,
                      kFormula = 14, kAdvice = 15;
constexpr std::size_t kFields = 16;

constexpr double kKeptScale = 1000000.0;
constexpr double kTiny = 1e-20;           // keeps the logarithm of a zero level finite
constexpr std::size_t kShownEntries = 5;  // entries the view can show above the difference line
constexpr std::size_t kTableSlots = 5;
constexpr std::size_t kMaxLevels = 6;
constexpr std::size_t kScannedEntries = 20;

// One value collected for a group: the value, its record (position in the
// group's records) and that record's Sub_No.
struct Entry {
  double value = 0.0;
  std::size_t record = 0;
  double sub_no = 0.0;
};

// Main_No of a row that takes part (a number >= 0), or nullopt.
std::optional<double> ActiveGroup(const db::RuleRow& row) {
  const run::Variant& v = FieldOf(row, kMainNo);
  if (v.IsBlank() || !run::IsNumeric(v)) return std::nullopt;
  const double n = run::ToDouble(v);
  return n >= 0 ? std::optional<double>(n) : std::nullopt;
}

// Main_No of a row whatever its sign, or nullopt when it has none.
std::optional<double> GroupOf(const db::RuleRow& row) {
  const run::Variant& v = FieldOf(row, kMainNo);
  if (v.IsBlank() || !run::IsNumeric(v)) return std::nullopt;
  return run::ToDouble(v);
}

double Position(const db::RuleRow& row) {
  return NumberOf(FieldOf(row, kSheetNo)) * 10 + NumberOf(FieldOf(row, kAreaNo));
}

bool InArea(const run::RunState& g, const db::RuleRow& row) {
  return TextIs(row, kHyoId, g.gHyo_ID) && NumberOf(FieldOf(row, kSheetNo)) == g.gSheet_No &&
         NumberOf(FieldOf(row, kAreaNo)) == g.gArea_No;
}

std::string GroupName(double main_no) { return "Main_No " + run::NumberText(main_no); }

// Splits a range field "lower,upper," with Kanma_Split; false (after telling
// the user) when it does not hold two elements or names a row the area does
// not have. A list without its trailing
// comma ends the program there, as every malformed rule list does.
bool SplitRange(run::RunState& g, const std::string& range, double main_no, std::string& lower, std::string& upper) {
  if (std::count(range.begin(), range.end(), ',') < 2) {
    ReportRuleFault(g, "Multi_Chk", GroupName(main_no), "許容範囲「" + range + "」が下限と上限の2つになっていません。");
    return false;
  }
  std::vector<std::string> bounds(2);
  try {
    Kanma_Split(g, bounds, range);
  } catch (const run::SubscriptError& e) {
    // A row reference ("ZTnnn") beyond the rows of the area.
    ReportRuleFault(g, "Multi_Chk", GroupName(main_no), "許容範囲「" + range + "」: " + e.what());
    return false;
  }
  lower = bounds[0];
  upper = bounds[1];
  return true;
}

void FillTables(run::RunState& g) {
  g.gQ_Tables.assign(kTableSlots, std::string());
  g.gQ_TableBtn.assign(kTableSlots, false);
}

void PutLine(run::RunState& g, std::size_t k, const db::RuleRow& record, double value) {
  g.gQ_Caption[k] = TextOf(record, kCaption) + " ／ " + TextOf(record, kItem);
  g.gQ_Value[k] = value;
  if (k < kTableSlots) {
    g.gQ_Tables[k] = TextOf(record, kHyoId);
    // The markers of the special member and of subtotal lines name no table
    // whose information could be shown.
    const std::string& t = g.gQ_Tables[k];
    g.gQ_TableBtn[k] = t != g.gHyo_ID && t != "Tokusyu" && t != "SubTotal";
  }
}

// The natural logarithm of a range bound; a bound of 0 or below, which no
// product of positive amounts can reach, is minus infinity.
double LogBound(const std::string& element) {
  const double v = NumberOf(run::Variant(element));
  return v > 0 ? std::log(v) : -std::numeric_limits<double>::infinity();
}

// One level of a special group: the value of its entries (their sum with
// coefficients when two or more, else the one value) and its last record.
struct Level {
  double value;
  std::size_t record;
};

// The levels of a special group, Sub_No 1 upward until a Sub_No has no
// entry. A "SubTotal" record takes the table of its level's first record.
std::vector<Level> SpecialLevels(const std::vector<Entry>& collected, std::vector<db::RuleRow>& records) {
  std::vector<Level> levels;
  for (int L = 1; L <= 10; ++L) {
    double sum = 0.0;
    double last = 0.0;
    int count = 0;
    std::size_t record = 0;
    std::string first_hyo;
    for (const Entry& e : collected) {
      if (e.sub_no != L) continue;
      db::RuleRow& rec = records[e.record];
      sum += e.value * CoefficientOf(rec[kCoefficient]);
      last = e.value;
      record = e.record;
      if (count == 0) first_hyo = TextOf(rec, kHyoId);
      if (TextOf(rec, kHyoId) == "SubTotal") rec[kHyoId] = run::Variant(first_hyo);
      ++count;
    }
    if (count == 0) break;
    levels.push_back({count >= 2 ? sum : last, record});
  }
  return levels;
}

// A special group's product in decimal logarithms: levels 0..n, the last
// (n) the one the others multiply to.
struct SpecialProduct {
  std::size_t n = 0;
  double sign = 1.0;      // of the product, counting the levels not flagged "*"
  std::vector<double> m;  // each level's magnitude
  std::vector<double> c;  // each level's coefficient
  std::vector<double> d;  // each level's allowance (the last: 0)
  double lower = 0.0;     // bounds of x
  double upper = 0.0;
  bool range_flag = false;         // the bounds are the last level's range
  double x = 0.0;                  // the product's logarithm
  double y = 0.0;                  // the same without the reference level
  std::optional<std::size_t> ref;  // the reference level (flagged "*")
};

void ReadLevelData(const std::vector<Level>& levels, const std::vector<db::RuleRow>& records, SpecialProduct& p) {
  const std::size_t n = p.n;
  for (std::size_t i = 0; i <= n; ++i) {
    if (levels[i].value < 0 && TextOf(records[levels[i].record], kFlag) != "*") p.sign = -p.sign;
  }
  p.m.assign(n + 1, 0.0);
  p.c.assign(n + 1, 0.0);
  p.d.assign(n + 1, 0.0);
  for (std::size_t i = 0; i <= n; ++i) {
    const db::RuleRow& rec = records[levels[i].record];
    p.m[i] = i < n ? std::fabs(levels[i].value) + kTiny : levels[i].value;
    p.c[i] = CoefficientOf(rec[kCoefficient]);
    if (i < n) p.d[i] = NumberOf(rec[kRange]);
  }
}

// The bounds, from the allowances of the amounts or from the last level's
// range; false (after telling the user) when the range cannot be read.
bool SpecialBounds(run::RunState& g, const db::RuleRow& last, double main_no, SpecialProduct& p) {
  if (run::IsNumeric(last[kRange])) {
    for (std::size_t i = 0; i < p.n; ++i) {
      const double m = p.m[i], d = p.d[i];
      if (p.c[i] < 0) {
        p.upper += std::log((m + d) / m);
        p.lower += m - d > 0 ? std::log((m - d) / m) : std::log(kTiny / m);
      } else {
        p.lower += std::log(m / (m + d));
        p.upper += m - d > 0 ? std::log(m / (m - d)) : std::log(m / kTiny);
      }
    }
  } else {
    std::string lo, hi;
    if (!SplitRange(g, TextOf(last, kRange), main_no, lo, hi)) return false;
    p.lower = LogBound(lo);
    p.upper = LogBound(hi);
    p.range_flag = true;
  }
  p.lower /= std::log(10.0);
  p.upper /= std::log(10.0);
  return true;
}

void SpecialLogarithms(const std::vector<Level>& levels, const std::vector<db::RuleRow>& records, SpecialProduct& p) {
  for (std::size_t i = 0; i <= p.n; ++i) {
    const double term = p.c[i] * std::log10(p.m[i]);
    p.x += term;
    if (TextOf(records[levels[i].record], kFlag) != "*") {
      p.y += term;
    } else {
      p.ref = i;
    }
  }
}

// Shows the special group's finding; true when the user ended the run there.
bool ShowSpecialFinding(run::RunState& g, const std::vector<Level>& levels, const std::vector<db::RuleRow>& records,
                        const SpecialProduct& p) {
  const std::size_t n = p.n;
  const db::RuleRow& last = records[levels[n].record];
  ClearFinding(g);
  FillTables(g);
  g.gQ_Title = "他の表との相違点";
  g.gQ_Message = TextOf(last, kMessage);
  for (std::size_t k = 0; k < n; ++k) PutLine(g, k, records[levels[k].record], levels[k].value);
  if (p.range_flag) {
    g.gQ_Caption[n] = TextOf(last, kCaption);
    g.gQ_Value[n] = std::pow(10.0, p.x);
  } else {
    g.gQ_Caption[n] = "（参考値）";
    if (p.ref) {
      // What the reference level would need for the product to hold exactly,
      // rounded down to its allowance, with the sign of the product.
      const db::RuleRow& rec = records[levels[*p.ref].record];
      const double c_ref = CoefficientOf(rec[kCoefficient]);
      const double d_ref = NumberOf(rec[kRange]);
      const double needed = std::pow(10.0, -c_ref * p.y);
      g.gQ_Value[n] = (d_ref > 0 ? run::Int(needed / d_ref) * d_ref : needed) * p.sign;
    }
  }
  g.gQ_Note[0] = TextOf(last, kNote);
  g.gQ_Note[1] = TextOf(last, kFormula);
  g.gAdvice_No = TextOf(last, kAdvice);
  return ShowFinding(g);
}

// Check_Multi_Tokusyu: the special group of main_no. Its levels (the entries
// of one Sub_No, 1 upward) raised to their coefficients must multiply to 1
// within the allowance the rounding of the amounts leaves, or, when the last
// level carries a range, to a value inside it. Shows the finding when not;
// entry_count becomes the highest level index. True when the user ended the
// run at the finding. A group that cannot be evaluated (no level, more than 6
// levels or 20 entries, a last level of 0 or below) is reported by name.
bool Check_Multi_Tokusyu(run::RunState& g, std::vector<Entry>& collected, std::vector<db::RuleRow>& records,
                         int& entry_count, double main_no) {
  const std::string group = GroupName(main_no);
  if (collected.size() > kScannedEntries) {
    ReportRuleFault(g, "Multi_Chk", group, "特殊計算の項目が20を超えています。");
    return false;
  }
  const std::vector<Level> levels = SpecialLevels(collected, records);
  entry_count = static_cast<int>(levels.size()) - 1;
  if (levels.empty()) {
    ReportRuleFault(g, "Multi_Chk", group, "特殊計算の段階（Sub_No 1 から）がありません。");
    return false;
  }
  if (levels.size() > kMaxLevels) {
    ReportRuleFault(g, "Multi_Chk", group, "特殊計算の段階が6を超えています。");
    return false;
  }
  SpecialProduct p;
  p.n = levels.size() - 1;
  const db::RuleRow& last = records[levels[p.n].record];
  if (levels[p.n].value <= 0) {
    ReportRuleFault(g, "Multi_Chk", group, "最後の段階の値が0以下のため、対数が求められません。");
    return false;
  }
  ReadLevelData(levels, records, p);
  if (!SpecialBounds(g, last, main_no, p)) return false;
  SpecialLogarithms(levels, records, p);
  if (p.lower <= p.x && p.x <= p.upper) return false;
  return ShowSpecialFinding(g, levels, records, p);
}

// The values collected for one group, and what they allow.
struct GroupValues {
  std::vector<Entry> collected;
  double sum = 0.0;  // of the values times their coefficients
  int non_blank = 0;
  bool evaluable = true;  // false: suspended (a blank "B" member, a table never kept, a subtotal line)
  bool special = false;   // a special group (a "Tokusyu" member)
};

// Collects the members in the area under check, from the value matrix;
// false (after telling the user) when a member names a row code or column
// the area does not have.
bool CollectFromArea(run::RunState& g, double main_no, std::vector<db::RuleRow>& records, GroupValues& v) {
  for (std::size_t r = 0; r < records.size(); ++r) {
    db::RuleRow& record = records[r];
    if (!InArea(g, record)) continue;
    record[kCaption] = run::Variant("本表");
    const double code = NumberOf(record[kCode]);
    const std::vector<int> rows = RowsOfCode(g, code);
    if (rows.empty()) {
      ReportRuleFault(g, "Multi_Chk", GroupName(main_no),
                      "行コード " + run::NumberText(code) + " の行がこの範囲にありません。");
      return false;
    }
    const double column_number = NumberOf(record[kColumn]);
    const int column = ColumnOf(g, column_number);
    if (column == 0) {
      ReportRuleFault(g, "Multi_Chk", GroupName(main_no),
                      "列番号 " + run::NumberText(column_number) + " の列がこの範囲にありません。");
      return false;
    }
    for (const int i : rows) {
      const run::Variant cell = g.gData.get(column, i);
      if (cell.IsBlank() && TextOf(record, kFlag) == "B") {
        v.evaluable = false;
        continue;
      }
      const double value = NumberOf(cell);
      v.sum += value * CoefficientOf(record[kCoefficient]);
      v.collected.push_back({value, r, NumberOf(record[kSubNo])});
      if (!cell.IsBlank()) ++v.non_blank;
    }
  }
  return true;
}

// Collects the members elsewhere: the special member, subtotal lines, and
// kept values.
void CollectElsewhere(run::RunState& g, const std::vector<db::RuleRow>& records, KeptData& kept, GroupValues& v) {
  for (std::size_t r = 0; r < records.size(); ++r) {
    const db::RuleRow& record = records[r];
    if (InArea(g, record)) continue;
    const std::string hyo_id = TextOf(record, kHyoId);
    const std::string flag = TextOf(record, kFlag);
    if (hyo_id == "Tokusyu") {
      v.evaluable = false;
      v.collected.push_back({std::pow(10.0, NumberOf(record[kFlag])), r, NumberOf(record[kSubNo])});
      v.special = true;
      return;
    }
    if (hyo_id == "SubTotal") {
      v.evaluable = false;
      v.collected.push_back({0.0, r, NumberOf(record[kSubNo])});
      continue;
    }
    run::Variant found = kept.Value(hyo_id, IntOf(record[kSheetNo]), IntOf(record[kAreaNo]), TextOf(record, kColumn),
                                    NumberOf(record[kCode]), TextOf(record, kItem));
    const bool never_kept = found.IsText() && found.Text() == "None";
    if (never_kept && flag == "Z") found = run::Variant("0");
    if (never_kept && flag != "Z") {
      v.evaluable = false;
      return;
    }
    if (!found.IsBlank()) ++v.non_blank;
    if (found.IsBlank() && flag == "B") {
      v.evaluable = false;
      return;
    }
    const double value = NumberOf(found) / kKeptScale;
    v.sum += value * CoefficientOf(record[kCoefficient]);
    v.collected.push_back({value, r, NumberOf(record[kSubNo])});
  }
}

// The group's allowed range: "D" allows one per non-blank member beyond the
// first either way; else the range field. False (after telling the user)
// when the range cannot be read.
bool GroupRange(run::RunState& g, const db::RuleRow& first, int non_blank, double main_no, double& lower,
                double& upper) {
  const std::string range = TextOf(first, kRange);
  if (range == "D") {
    const double d = std::max(0, non_blank - 1);
    lower = -d;
    upper = d;
    return true;
  }
  std::string lo, hi;
  if (!SplitRange(g, range, main_no, lo, hi)) return false;
  lower = NumberOf(run::Variant(lo));
  upper = NumberOf(run::Variant(hi));
  return true;
}

// Shows the group's finding; true when the user ended the run there.
bool ShowGroupFinding(run::RunState& g, double main_no, const std::vector<db::RuleRow>& records, const GroupValues& v) {
  const db::RuleRow& first = records[v.collected.front().record];
  const std::size_t n = v.collected.size();
  const std::size_t shown = std::min(n, kShownEntries);
  if (n > shown) {
    g.ui->MsgBox("Multi_Chk  " + GroupName(main_no) + " の項目は " + std::to_string(n) +
                     " 個あり、一度に表示できるのは " + std::to_string(kShownEntries) + " 個までです。\r" + "最初の " +
                     std::to_string(kShownEntries) + " 個と、全項目の差額を表示します。",
                 run::Buttons::Ok, run::Icon::Information, run::kDefaultTitle);
  }
  ClearFinding(g);
  FillTables(g);
  g.gQ_Title = "他の表との相違点";
  g.gQ_Message = TextOf(first, kMessage);
  for (std::size_t k = 0; k < shown; ++k) PutLine(g, k, records[v.collected[k].record], v.collected[k].value);
  g.gQ_Caption[shown] = "上記の差額";
  g.gQ_Value[shown] = v.sum;
  g.gQ_Note[0] = TextOf(first, kNote);
  g.gQ_Note[1] = TextOf(first, kFormula);
  g.gAdvice_No = TextOf(first, kAdvice);
  return ShowFinding(g);
}

// Evaluates one group; true when the user ended the run at its finding.
bool EvaluateGroup(run::RunState& g, double main_no, std::vector<db::RuleRow> records, KeptData& kept) {
  for (auto& record : records) {
    if (record.size() < kFields) record.resize(kFields);
  }
  GroupValues v;
  if (!CollectFromArea(g, main_no, records, v)) return false;
  CollectElsewhere(g, records, kept, v);
  if (v.special) {
    int entry_count = static_cast<int>(v.collected.size());
    return Check_Multi_Tokusyu(g, v.collected, records, entry_count, main_no);
  }
  // A suspended group sums to 0, which every range holds: it passes.
  if (!v.evaluable || v.collected.empty()) return false;
  double lower = 0.0;
  double upper = 0.0;
  if (!GroupRange(g, records[v.collected.front().record], v.non_blank, main_no, lower, upper)) return false;
  if (lower <= v.sum && v.sum <= upper) return false;
  return ShowGroupFinding(g, main_no, records, v);
}

}  // namespace

void Check_Multi(run::RunState& g, const std::vector<db::RuleRow>& rules, KeptData& kept) {
  // The table's groups.
  std::vector<const db::RuleRow*> table;
  for (const auto& row : rules) {
    if (TextIs(row, kHyoId, g.gHyo_ID)) table.push_back(&row);
  }
  const bool any = std::any_of(table.begin(), table.end(), [](const db::RuleRow* r) { return ActiveGroup(*r); });
  if (!any) return;

  // Keep flag: a later area of this table belongs to a group with at least
  // two members in this table.
  const double here = g.gSheet_No * 10.0 + g.gArea_No;
  std::map<double, int> members_here;
  std::set<double> later_groups;
  for (const db::RuleRow* r : table) {
    const auto group = GroupOf(*r);
    if (!group) continue;
    ++members_here[*group];
    if (Position(*r) > here) later_groups.insert(*group);
  }
  for (const db::RuleRow* r : table) {
    const auto group = ActiveGroup(*r);
    if (group && Position(*r) > here && members_here[*group] >= 2) {
      g.gHozon_Flag = run::answer::kKeepNow;
      break;
    }
  }

  // The groups that close here: a member in this area, none in a later one.
  std::set<double> closing;
  for (const db::RuleRow* r : table) {
    const auto group = ActiveGroup(*r);
    if (group && InArea(g, *r) && !later_groups.count(*group)) closing.insert(*group);
  }
  if (closing.empty()) return;

  // Their members, by Main_No, Sub_No, Hyo_ID.
  std::vector<const db::RuleRow*> members;
  for (const auto& row : rules) {
    const auto group = ActiveGroup(row);
    if (group && closing.count(*group)) members.push_back(&row);
  }
  std::stable_sort(members.begin(), members.end(), [](const db::RuleRow* a, const db::RuleRow* b) {
    const double ma = *ActiveGroup(*a), mb = *ActiveGroup(*b);
    if (ma != mb) return ma < mb;
    const run::Variant& sa = FieldOf(*a, kSubNo);
    const run::Variant& sb = FieldOf(*b, kSubNo);
    if (sa.IsBlank() != sb.IsBlank()) return sa.IsBlank();
    if (NumberOf(sa) != NumberOf(sb)) return NumberOf(sa) < NumberOf(sb);
    return TextOf(*a, kHyoId) < TextOf(*b, kHyoId);
  });

  // Each group in turn.
  for (const double main_no : closing) {
    std::vector<db::RuleRow> records;
    for (const db::RuleRow* r : members) {
      if (*ActiveGroup(*r) == main_no) records.push_back(*r);
    }
    if (EvaluateGroup(g, main_no, std::move(records), kept)) return;
  }
}

}  // namespace tally::checks
