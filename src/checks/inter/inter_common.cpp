// What the inter-table checks share: reading rule fields as numbers and texts,
// finding a rule's row code and column in the value matrix, and showing a
// finding in the inter-table view. (A rule that cannot be evaluated is
// reported with ReportRuleFault, as the single-table checks report theirs.)
#include <cmath>
#include <limits>
#include <string>

#include "checks/inter/inter_detail.h"
#include "run/answers.h"
#include "run/interaction.h"
#include "run/numeric.h"

namespace tally::checks {

double NumberOf(const run::Variant& v) {
  if (v.IsNumber()) return v.Number();
  if (v.IsEmpty()) return 0.0;
  if (const auto d = run::ParseNumeric(v.Text())) return *d;
  return run::Val(v.Text());
}

int IntOf(const run::Variant& v) {
  const double d = NumberOf(v);
  if (!(d > std::numeric_limits<int>::min() && d < std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(std::lround(d));
}

double CoefficientOf(const run::Variant& v) { return run::IsNumeric(v) ? run::ToDouble(v) : 0.0; }

const run::Variant& FieldOf(const db::RuleRow& row, std::size_t pos) {
  static const run::Variant kEmpty;
  return pos < row.size() ? row[pos] : kEmpty;
}

std::string TextOf(const db::RuleRow& row, std::size_t pos) { return run::CStr(FieldOf(row, pos)); }

bool TextIs(const db::RuleRow& row, std::size_t pos, std::string_view text) {
  const run::Variant& v = FieldOf(row, pos);
  return v.IsNumber() ? run::CStr(v) == text : v.Text() == text;
}

std::vector<int> RowsOfCode(const run::RunState& g, double code) {
  std::vector<int> rows;
  for (long i = 1; i <= g.gKey_Val.UBound(); ++i) {
    if (RowCodeAsCompared(g.gKey_Val.at(i), "##0.0") == code) rows.push_back(static_cast<int>(i));
  }
  return rows;
}

int ColumnOf(const run::RunState& g, double column) {
  int found = 0;
  if (g.gData.UBound(2) < 0) return 0;
  for (long k = 1; k <= g.gData.UBound(1); ++k) {
    bool ok = false;
    const double number = run::ToDouble(g.gData.at(k, 0), &ok);
    if (ok && !g.gData.at(k, 0).IsBlank() && number == column) found = static_cast<int>(k);
  }
  return found;
}

void ClearFinding(run::RunState& g) {
  g.gQ_Title.clear();
  g.gQ_Message.clear();
  g.gQ_Tables.clear();
  g.gQ_TableBtn.clear();
  g.gQ_TableIdx = 0;
  for (auto& c : g.gQ_Caption) c.clear();
  for (auto& v : g.gQ_Value) v = run::Variant();
  for (auto& n : g.gQ_Note) n.clear();
}

bool ShowFinding(run::RunState& g) {
  g.gQ_Answer.clear();
  g.ui->InterTable(g);
  return g.gQ_Answer == run::answer::kFinalEnd || g.gAnswer == run::answer::kFinalEnd;
}

}  // namespace tally::checks
