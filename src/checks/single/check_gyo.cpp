// The row checks (see check_gyo.h).
//
// A rule gives one coefficient per matrix column (field 5, element 0 for the
// key column); the weighted sum of each row must lie within the tolerance
// (field 6): two bounds, or "D", the automatic tolerance [-count, count]
// where count is the number of non-empty cells of the row less two. A word
// among the coefficients counts as 0 and names a calculation check.
#include "checks/single/check_gyo.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "checks/single/matrix.h"
#include "checks/single/rule_lists.h"
#include "checks/single/toku_calc.h"
#include "db/rules.h"
#include "run/interaction.h"
#include "run/numeric.h"
#include "run/vb_array.h"

namespace tally::checks {
namespace {

constexpr std::string_view kColumnsField = "列番号 (項目 4)";
constexpr std::string_view kCoefField = "係数 (項目 5)";
constexpr std::string_view kTolField = "許容範囲 (項目 6)";
constexpr std::string_view kExcludedField = "除外行コード (項目 7)";

// The calculation check named by a keyword, if any.
void Dispatch(run::RunState& g, const std::string& keyword, int n, int k) {
  if (keyword == "ZOUGENRITU") {
    Calc_Zougenritu(g, n, k);
  } else if (keyword == "RIMAWARI") {
    Calc_Rimawari(g, n, k);
  } else if (keyword == "SENBUNRITU") {
    Calc_Senbunritu(g, n, k);
  } else if (keyword == "KAKEME") {
    Calc_Kakeme(g, n, k);
  }
}

// Applies rule k of n to every row it does not exclude, then hands it to its
// calculation check.
void ApplyRule(run::RunState& g, int n, int k, const db::GyoChkRule& rule) {
  SplitRuleList(g, rule.p4, kColumnsField);  // read by the error detail view only
  const std::vector<std::string> coef = SplitRuleList(g, rule.p5, kCoefField);
  const long high = static_cast<long>(coef.size()) - 1;
  if (high != g.gData.UBound(1)) {
    g.ui->MsgBox("DATA(X,Y)とPM_3(X)のXが一致しません。(" + std::to_string(g.gData.UBound(1)) + " ," +
                     std::to_string(high) + ")",
                 run::Buttons::Ok, run::Icon::None, run::kDefaultTitle);
    if (high < g.gCol_Count) {
      throw RuleDataError(std::string(kCoefField) + " の要素数 " + std::to_string(coef.size()) + " が列の数 " +
                          std::to_string(g.gCol_Count + 1) + " より少なくなっています。");
    }
  }

  // The keyword: the last element that sorts at or after "A" (numbers and
  // signs sort before it); gCalc_Col is the last value column holding it.
  std::string keyword;
  for (const std::string& e : coef) {
    if (e >= std::string_view("A")) keyword = e;
  }
  if (!keyword.empty()) {
    for (long i = high; i >= 1; --i) {
      if (coef[static_cast<std::size_t>(i)] == keyword) {
        g.gCalc_Col = static_cast<int>(i);
        break;
      }
    }
  }

  const bool auto_tolerance = rule.p6 == "D";
  Bounds fixed;
  if (!auto_tolerance) {
    if (Kanma_Count(g, rule.p6) != 2) {
      g.ui->MsgBox("Gyo_ChkテーブルのDiff要素数がおかしい", run::Buttons::Ok, run::Icon::None, run::kDefaultTitle);
    }
    fixed = SplitBounds(g, rule.p6, kTolField);
  }

  std::vector<double> excluded;
  if (!rule.p7.empty()) {
    for (const std::string& e : SplitRuleList(g, rule.p7, kExcludedField)) {
      excluded.push_back(RuleNumber(e, kExcludedField));
    }
  }

  // A word counts as 0.
  std::vector<double> weight(coef.size());
  std::transform(coef.begin(), coef.end(), weight.begin(),
                 [](const std::string& e) { return run::ParseNumeric(e).value_or(0.0); });

  for (long r = 1; r <= g.gRow_Count; ++r) {
    if (!excluded.empty()) {
      const double code = RowCodeAsCompared(g.gKey_Val.get(r), "##0.0");
      if (std::find(excluded.begin(), excluded.end(), code) != excluded.end()) continue;
    }
    double sum = 0.0;
    int count = 0;
    for (long c = 1; c <= g.gCol_Count; ++c) {
      const run::Variant cell = g.gData.get(c, r);
      sum += run::ToDouble(cell) * weight[static_cast<std::size_t>(c)];
      if (!cell.IsBlank()) ++count;
    }
    count = std::max(0, count - 2);
    sum = CleanSum(sum);
    const double lower = auto_tolerance ? -count : fixed.lower;
    const double upper = auto_tolerance ? count : fixed.upper;
    if (lower <= sum && sum <= upper) continue;
    ++g.gErr_Count;
    g.gGyo_Err.at(k, r) = 1;
    g.gGyo_Diff.at(k, r) = sum;
  }

  Dispatch(g, keyword, n, k);
}

}  // namespace

void Check_Gyo(run::RunState& g, const std::string& /*koumoku*/) {
  db::GyoChkRule rule;
  int n = 0;
  db::Load_GyoChk(g, rule, n);
  if (n == 0) {
    g.ui->MsgBox("Gyo_Check テーブルに該当するレコードがありません。", run::Buttons::Ok, run::Icon::None,
                 run::kDefaultTitle);
    // The marks of the area checked before must not show on this one.
    g.gGyo_Err.ReDim(0, g.gRow_Count);
    g.gGyo_Diff.ReDim(0, g.gRow_Count);
    g.gCalc_Err.ReDim(0, g.gRow_Count);
    g.gCalc_Val.ReDim(0, g.gRow_Count);
    return;
  }
  g.gCalc_Err.ReDim(n, g.gRow_Count);
  g.gGyo_Err.ReDim(n, g.gRow_Count);
  g.gGyo_Diff.ReDim(n, g.gRow_Count);

  for (int k = 1; k <= n; ++k) {
    int index = k;
    db::Load_GyoChk(g, rule, index);
    try {
      ApplyRule(g, n, k, rule);
    } catch (const RuleDataError& e) {
      ReportRuleFault(g, "Gyo_Chk", "エリア内の規則 " + std::to_string(k), e.what());
    } catch (const run::SubscriptError& e) {
      ReportRuleFault(g, "Gyo_Chk", "エリア内の規則 " + std::to_string(k), e.what());
    }
  }
}

}  // namespace tally::checks
