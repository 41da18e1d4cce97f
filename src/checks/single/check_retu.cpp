// The column checks (see check_retu.h).
//
// A rule names rows by their row codes (field 5) and gives each a
// coefficient (field 6), either as a list or as "D" followed by hexadecimal
// digits: "D" makes the first row +1 and every other row -1 (a total and its
// details), and each digit h after it turns coefficient h to +1. The weighted
// sum of each checked column must lie within the tolerance (field 7): either
// two bounds, or "D", the automatic tolerance [-P, N] where P and N are the
// numbers of non-negative and non-positive non-empty terms, each less one.
#include "checks/single/check_retu.h"

#include <algorithm>
#include <vector>

#include "checks/single/rule_lists.h"
#include "db/rules.h"
#include "run/interaction.h"
#include "run/numeric.h"
#include "run/vb_array.h"
#include "text/utf8.h"

namespace tally::checks {
namespace {

constexpr std::string_view kCodesField = "行コード (項目 5)";
constexpr std::string_view kCoefField = "係数 (項目 6)";
constexpr std::string_view kTolField = "許容範囲 (項目 7)";
constexpr std::string_view kExemptField = "除外列 (項目 8)";

// The value of one hexadecimal digit, or -1.
int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// The coefficients of a rule with m row codes; empty when the rule is not
// to be applied (its list is shorter than the row codes; already reported).
std::vector<double> Coefficients(run::RunState& g, const db::RetuChkRule& rule, std::size_t m) {
  std::vector<std::string> coef;
  if (rule.p6 >= std::string_view("D")) {
    coef.assign(m, "-1");
    coef[0] = "1";
    const std::string digits = text::Mid(rule.p6, 2);
    for (const char ch : digits) {
      const int h = HexDigit(ch);
      if (h < 0) {
        throw RuleDataError(std::string(kCoefField) + "「" + rule.p6 + "」の D の後に 16 進数字でない文字があります。");
      }
      if (static_cast<std::size_t>(h) >= m) {
        throw RuleDataError(std::string(kCoefField) + "「" + rule.p6 + "」の " + std::string(1, ch) +
                            " が行コードの数 " + std::to_string(m) + " を超えています。");
      }
      coef[static_cast<std::size_t>(h)] = "1";
    }
  } else {
    coef = SplitRuleList(g, rule.p6, kCoefField);
  }
  if (coef.size() != m) {
    g.ui->MsgBox("Retu_Chkの要素数が不一致\rCODE " + rule.code, run::Buttons::Ok, run::Icon::None, run::kDefaultTitle);
    // Extra coefficients are never read; with too few the rule cannot be applied.
    if (coef.size() < m) return {};
  }
  std::vector<double> values;
  values.reserve(coef.size());
  for (const std::string& c : coef) values.push_back(RuleNumber(c, kCoefField));
  return values;
}

// The row code of each matrix row 1..gRow_Count as the column checks compare
// it (one decimal, read back); element 0 is unused. Formatting is the costly
// part of matching a rule's row codes, so it is done once per call.
std::vector<double> ComparedRowCodes(const run::RunState& g) {
  std::vector<double> out(static_cast<std::size_t>(std::max(g.gRow_Count, 0)) + 1, 0.0);
  for (long r = 1; r <= g.gRow_Count; ++r) {
    out[static_cast<std::size_t>(r)] = RowCodeAsCompared(g.gKey_Val.get(r), "#0.0");
  }
  return out;
}

// Applies rule k to every checked column; row_codes as ComparedRowCodes.
void ApplyRule(run::RunState& g, int k, const db::RetuChkRule& rule, const std::vector<double>& row_codes) {
  const std::vector<std::string> codes = SplitRuleList(g, rule.p5, kCodesField);
  const std::size_t m = codes.size();
  std::vector<double> coef = Coefficients(g, rule, m);
  if (coef.empty()) return;

  const bool auto_tolerance = rule.p7 == "D";
  const Bounds fixed = auto_tolerance ? Bounds{} : SplitBounds(g, rule.p7, kTolField);

  std::vector<double> exempt;
  if (rule.p8 != "G") {
    for (const std::string& e : SplitRuleList(g, rule.p8, kExemptField)) exempt.push_back(RuleNumber(e, kExemptField));
  }

  // A rule of the other sheet part weighs every row 0.
  const std::string last = text::LastChar(rule.code);
  if ((g.gSheet_Part == 1 && last == "G") || (g.gSheet_Part == 2 && last == "H")) {
    std::fill(coef.begin(), coef.end(), 0.0);
  }

  // The matrix row of each row code: the first whose code, with one decimal, equals it.
  std::vector<long> row_of(m, 0);
  for (std::size_t e = 0; e < m; ++e) {
    const double wanted = RuleNumber(codes[e], kCodesField);
    for (long r = 1; r <= g.gRow_Count; ++r) {
      if (row_codes[static_cast<std::size_t>(r)] == wanted) {
        row_of[e] = r;
        break;
      }
    }
  }

  for (long c = 1; c <= g.gCol_Count; ++c) {
    if (static_cast<std::size_t>(c) >= g.gRetu_List.size() || g.gRetu_List[static_cast<std::size_t>(c)] != "1") {
      continue;
    }
    double sum = 0.0;
    int p = 0;
    int n = 0;
    for (std::size_t e = 0; e < m; ++e) {
      const long r = row_of[e];
      if (r == 0) continue;  // a row code that is not in the area contributes nothing
      g.gRetu_Row.at(k, static_cast<long>(e)) = static_cast<int>(r);
      const run::Variant& cell = g.gData.at(c, r);
      const double term = run::ToDouble(cell) * coef[e];
      sum += term;
      if (!cell.IsBlank()) {
        if (term >= 0) ++p;
        if (term <= 0) ++n;
      }
    }
    p = std::max(0, p - 1);
    n = std::max(0, n - 1);
    sum = CleanSum(sum);

    if (!exempt.empty()) {
      bool ok = false;
      const double number = run::ToDouble(g.gData.get(c, 0), &ok);
      if (ok && std::find(exempt.begin(), exempt.end(), number) != exempt.end()) sum = 0.0;
    }

    const double lower = auto_tolerance ? -p : fixed.lower;
    const double upper = auto_tolerance ? n : fixed.upper;
    if (lower <= sum && sum <= upper) continue;
    ++g.gErr_Count;
    g.gRetu_Col.at(k, c) = 1;
    g.gRetu_Diff.at(k, c) = sum;
  }
}

}  // namespace

void Check_Retu(run::RunState& g, const std::string& /*koumoku*/) {
  db::RetuChkRule rule;
  int n = 0;
  db::Load_RetuChk(g, rule, n);
  if (n == 0) {
    g.ui->MsgBox("Retu_Check テーブルに該当するレコードがありません。", run::Buttons::Ok, run::Icon::None,
                 run::kDefaultTitle);
  }

  // Every rule is loaded once to size the element slots of gRetu_Row, so that
  // a rule listing more row codes than the area has rows still records each
  // match (the slots never fall below gRow_Count). gAdvice_No is left as the
  // loader set it for the last rule, as when each rule is loaded in turn.
  std::vector<db::RetuChkRule> rules(static_cast<std::size_t>(std::max(n, 0)));
  long slots = g.gRow_Count;
  for (int k = 1; k <= n; ++k) {
    int index = k;
    db::Load_RetuChk(g, rules[static_cast<std::size_t>(k - 1)], index);
    const std::string& codes = rules[static_cast<std::size_t>(k - 1)].p5;
    const long m = std::min<long>(std::count(codes.begin(), codes.end(), ','), kMaxListElements);
    slots = std::max(slots, m - 1);
  }
  g.gRetu_Row.ReDim(n, slots);
  g.gRetu_Col.ReDim(n, g.gCol_Count);
  g.gRetu_Diff.ReDim(n, g.gCol_Count);

  const std::vector<double> row_codes = ComparedRowCodes(g);
  for (int k = 1; k <= n; ++k) {
    const db::RetuChkRule& r = rules[static_cast<std::size_t>(k - 1)];
    try {
      ApplyRule(g, k, r, row_codes);
    } catch (const RuleDataError& e) {
      ReportRuleFault(g, "Retu_Chk", "CODE " + r.code, e.what());
    } catch (const run::SubscriptError& e) {
      ReportRuleFault(g, "Retu_Chk", "CODE " + r.code, e.what());
    }
  }
}

}  // namespace tally::checks
