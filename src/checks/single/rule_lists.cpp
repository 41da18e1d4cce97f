// Reading the fields of a column or row rule (see rule_lists.h).
#include "checks/single/rule_lists.h"

#include <algorithm>
#include <cmath>

#include "checks/single/matrix.h"
#include "run/format.h"
#include "run/interaction.h"
#include "run/numeric.h"

namespace tally::checks {

// Turns the text fields of a column or row rule into checked values, and gives the message for a
// rule that cannot be applied. A fault is thrown as RuleDataError for the calling check to handle,
// so one bad rule row never stops the run. SplitRuleList and SplitBounds go through the comma-list
// helpers and RuleNumber. RowCodeAsCompared and CleanSum steady computed numbers before they are
// compared. ReportRuleFault reads the current table ID, sheet and area from g.
std::vector<std::string> SplitRuleList(run::RunState& g, std::string_view list, std::string_view field) {
  const int n = Kanma_Count(g, list);
  if (list.empty()) throw RuleDataError(std::string(field) + " が空です。");
  // Every element ends with a comma, so the commas count the elements: "1,2,3," holds 3, and a
  // list above kMaxListElements is refused before any split.
  const auto commas = std::count(list.begin(), list.end(), ',');
  if (commas > kMaxListElements) {
    throw RuleDataError(std::string(field) + " の要素数 " + std::to_string(commas) + " が上限 " +
                        std::to_string(kMaxListElements) + " を超えています。");
  }
  std::vector<std::string> out(static_cast<std::size_t>(n));
  Kanma_Split(g, out, list);
  return out;
}

Bounds SplitBounds(run::RunState& g, std::string_view list, std::string_view field) {
  if (list.empty()) throw RuleDataError(std::string(field) + " が空です。");
  std::vector<std::string> two(2);
  Kanma_Split(g, two, list);
  // Counted after the split, so a list without its trailing comma ends the program before this
  // check runs; "0,5," has 2 commas and passes, "0," has 1 and is refused.
  if (std::count(list.begin(), list.end(), ',') < 2) {
    throw RuleDataError(std::string(field) + "「" + std::string(list) + "」に下限と上限の 2 つがありません。");
  }
  return Bounds{RuleNumber(two[0], field), RuleNumber(two[1], field)};
}

double RuleNumber(std::string_view element, std::string_view field) {
  if (const auto d = run::ParseNumeric(element)) return *d;
  throw RuleDataError(std::string(field) + " の「" + std::string(element) + "」が数値ではありません。");
}

double RowCodeAsCompared(double key, std::string_view pattern) {
  // A whole row code reads back as itself (zero without its sign), whatever
  // the decimals of the pattern; only a code with decimals is formatted.
  if (key == std::trunc(key) && std::fabs(key) < 1e15) return key == 0.0 ? 0.0 : key;
  // If the formatted text does not read back as a number, the key is used as it was.
  return run::ParseNumeric(run::Format(key, pattern)).value_or(key);
}

void ReportRuleFault(run::RunState& g, std::string_view table, std::string_view rule, std::string_view what) {
  std::string text = std::string(table) + "のデータに誤りがあるため、この規則ではチェックしません。\r";
  text += std::string(rule) + "  (" + g.gHyo_ID + "  シート " + std::to_string(g.gSheet_No) + "  エリア " +
          std::to_string(g.gArea_No) + ")\r";
  text += what;
  g.ui->MsgBox(text, run::Buttons::Ok, run::Icon::Exclamation, run::kDefaultTitle);
}

double CleanSum(double sum) {
  // 0.1 + 0.2 - 0.3 gives about 5.6e-17, which rounds to 0; a sum so large that multiplying it by
  // 1e6 overflows to infinity is returned unrounded.
  const double r = std::round(sum * 1e6) / 1e6;
  return std::isfinite(r) ? r : sum;
}

}  // namespace tally::checks
