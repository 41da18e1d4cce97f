// The error detail view's shared logic (see form3.h).
#include "ui/form3.h"

#include <algorithm>
#include <array>
#include <utility>

#include "checks/single/matrix.h"
#include "db/rules.h"
#include "run/answers.h"
#include "run/errors.h"
#include "run/format.h"
#include "run/numeric.h"
#include "run/variant.h"
#include "run/xl_app.h"
#include "text/utf8.h"

namespace tally::ui {
namespace {

// The fixed texts of a calculation finding, by report column number.
struct CalcText {
  int column;
  std::string_view reason;
  std::string_view formula;
};
constexpr std::array<CalcText, 4> kCalcTexts{{
    {4, "前（中間）期と増減額から算出される増減率に不整合あり", "(計算式） 増減率＝増減額／前（中間）期×１００"},
    {7, "利回りの計算をチェックしてください。", "（計算式）　利回り＝収入（支出）÷平均残高×１００"},
    {43, "対象債権額と繰入額から計算される千分率に誤りあり", "(計算式） 千分率＝繰入額／対象債権額×１０００"},
    {56, "簿価（想定元本）から算出したリスクアセットに誤りあり",
     "(計算式） リスクアセット＝リスクウェイト×簿価（想定元本）÷１００"},
}};
// The yield formula of a half-year report (A5 ending in "H001").
constexpr std::string_view kYieldHalfYear = "(計算式）　利回り＝収入（支出）÷平均残高×３６５日÷１８３日×１００";

constexpr std::string_view kReference = "（参考値）  ";

// The calculation texts of a report column number, or nullptr.
const CalcText* CalcTextOf(const run::Variant& column_number) {
  bool ok = false;
  const double d = run::ToDouble(column_number, &ok);
  if (!ok) return nullptr;
  for (const CalcText& t : kCalcTexts) {
    if (d == t.column) return &t;
  }
  return nullptr;
}

// Row codes are compared as the checks compare them: with one decimal.
bool SameRowCode(double a, double b) { return run::Format(a, "##0.0") == run::Format(b, "##0.0"); }

// A column number of a rule list against a matrix column's number (row 0 of
// gData): equal texts, or texts that denote the same number.
bool SameColumn(std::string_view item, const run::Variant& column_number) {
  const std::string a = text::Trim(item);
  const std::string b = text::Trim(run::CStr(column_number));
  if (a == b) return true;
  const auto x = run::ParseNumeric(a);
  const auto y = run::ParseNumeric(b);
  return x && y && *x == *y;
}

// Runs a rule lookup. A rule that cannot be read or split (a database
// fault, a list element naming a row beyond the matrix) was already met by
// the check that ran it: the view shows what it has instead of failing.
// The end of the program and bugs pass through. Returns false on a fault.
template <typename F>
bool Guarded(F&& lookup) {
  return run::Ignore(std::forward<F>(lookup));
}

// A comma-terminated rule list split into its elements (none on a fault).
std::vector<std::string> SplitList(run::RunState& g, std::string_view list, int size) {
  if (list.empty() || size <= 0) return {};
  std::vector<std::string> out(static_cast<std::size_t>(size));
  if (!Guarded([&] { checks::Kanma_Split(g, out, list); })) out.clear();
  return out;
}

// An empty list (a rule that could not be read) splits into nothing.
std::vector<std::string> SplitList(run::RunState& g, std::string_view list) {
  if (list.empty()) return {};
  return SplitList(g, list, checks::Kanma_Count(g, list));
}

// The value of a hexadecimal digit, or -1.
int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

double CellNumber(const run::Variant& v) { return run::ToDouble(v); }

std::string TermKeys(double term) { return (term >= 0 ? "F" : "D") + run::NumberText(term); }

}  // namespace

Form3::Form3(run::RunState& g, int row, int col) : g_(g), row_(row), col_(col) {
  if (row_ < 1 || col_ < 1) return;

  // Column rules, in rule order; a rule is visited once per row slot that names the row.
  for (long k = 1; k <= g_.gRetu_Row.UBound(1); ++k) {
    for (long x = 0; x <= g_.gRetu_Row.UBound(2); ++x) {
      if (g_.gRetu_Row.at(k, x) != row_) continue;
      for (long m = 1; m <= g_.gRetu_Col.UBound(2); ++m) {
        if (g_.gRetu_Col.get(k, m) == 1 && m == col_) steps_.push_back({std::string(kRetuChk), static_cast<int>(k)});
      }
    }
  }
  // Row rules.
  for (long k = 1; k <= g_.gGyo_Err.UBound(1); ++k) {
    if (g_.gGyo_Err.get(k, row_) == 1) steps_.push_back({std::string(kGyoChk), static_cast<int>(k)});
  }
  // Calculation findings, only in the columns that have a calculation.
  if (CalcTextOf(g_.gData.get(col_, 0)) != nullptr) {
    for (long k = 1; k <= g_.gCalc_Err.UBound(1); ++k) {
      if (g_.gCalc_Err.get(k, row_) == 1) steps_.push_back({std::string(kCalcChk), static_cast<int>(k)});
    }
  }
}

bool Form3::Next() {
  if (next_ >= steps_.size()) return false;
  const Step& step = steps_[next_++];
  if (step.kind == kRetuChk) {
    ShowRetu(step.rule);
  } else if (step.kind == kGyoChk) {
    ShowGyo(step.rule);
  } else {
    ShowCalc(step.rule);
  }
  rule_ = step.rule;
  disp_kind_ = step.kind;
  advice_visible_ = run::Val(g_.gAdvice_No) > 0;
  return true;
}

void Form3::ShowRetu(int k) {
  db::RetuChkRule rule;
  int n = k;
  if (!Guarded([&] { db::Load_RetuChk(g_, rule, n); })) rule = db::RetuChkRule{};

  items_ = SplitList(g_, rule.p5);
  if (rule.p6 < "D") {
    coefficients_ = SplitList(g_, rule.p6, static_cast<int>(items_.size()));
  } else {
    // "D" and hexadecimal digits: the first item counts +1, the others -1,
    // and each digit names an item that counts +1 too. A digit beyond the
    // list names nothing (the column check has reported it).
    coefficients_.assign(items_.size(), "-1");
    if (!coefficients_.empty()) coefficients_[0] = "1";
    for (std::size_t i = 1; i < rule.p6.size(); ++i) {
      const int d = HexDigit(rule.p6[i]);
      if (d >= 0 && static_cast<std::size_t>(d) < coefficients_.size())
        coefficients_[static_cast<std::size_t>(d)] = "1";
    }
  }

  const double code = g_.gKey_Val.get(row_);
  for (std::size_t i = 0; i < items_.size() && i < coefficients_.size(); ++i) {
    if (!SameRowCode(run::Val(items_[i]), code)) continue;
    const double value = CellNumber(g_.gData.get(col_, row_)) - run::Val(coefficients_[i]) * g_.gRetu_Diff.get(k, col_);
    label5_ = std::string(kReference) + run::Format(value, run::kValuePattern);
    break;
  }

  label1_ = "(エラー理由） " + rule.p10;
  if (!rule.p11.empty()) label2_ = "(注意)  " + rule.p11;
  label4_ = "(計算式)  " + rule.p12;
}

void Form3::ShowGyo(int k) {
  db::GyoChkRule rule;
  int n = k;
  if (!Guarded([&] { db::Load_GyoChk(g_, rule, n); })) rule = db::GyoChkRule{};

  items_ = SplitList(g_, rule.p4);
  coefficients_ = SplitList(g_, rule.p5);

  const run::Variant column_number = g_.gData.get(col_, 0);
  for (std::size_t i = 0; i < items_.size() && i < coefficients_.size(); ++i) {
    if (!SameColumn(items_[i], column_number)) continue;
    const double value = CellNumber(g_.gData.get(col_, row_)) - run::Val(coefficients_[i]) * g_.gGyo_Diff.get(k, row_);
    label5_ = std::string(kReference) + run::Format(value, run::kValuePattern);
    break;
  }

  label1_ = "(エラー理由）   " + rule.p9;
  if (!rule.p10.empty()) label2_ = "(注意)   " + rule.p10;
  label4_ = "(計算式)  " + rule.p11;
}

void Form3::ShowCalc(int k) {
  const CalcText* t = CalcTextOf(g_.gData.get(col_, 0));
  if (t == nullptr) return;  // the constructor admits only calculation columns
  label1_ = "(エラー理由） " + std::string(t->reason);
  label4_ = std::string(t->formula);
  if (t->column == 7) {
    std::string a5;
    if (g_.gXlApp) {
      try {
        a5 = g_.gXlApp->Text(g_.gSheet_No, "A5");
      } catch (const run::XlError&) {
        a5.clear();
      }
    }
    if (a5.ends_with("H001")) label4_ = std::string(kYieldHalfYear);
  }
  label5_ = std::string(kReference) + run::Format(g_.gCalc_Val.get(k, row_), run::kValuePattern);
  items_.clear();
  coefficients_.clear();
}

std::vector<std::string> Form3::CalculatorTerms() const {
  std::vector<std::string> terms;
  if (disp_kind_ == kRetuChk) {
    for (std::size_t i = 0; i < coefficients_.size() && i < items_.size(); ++i) {
      const double code = run::Val(items_[i]);
      for (long r = 1; r <= g_.gKey_Val.UBound(); ++r) {
        if (!SameRowCode(g_.gKey_Val.at(r), code)) continue;
        terms.push_back(TermKeys(CellNumber(g_.gData.get(col_, r)) * run::Val(coefficients_[i])));
        break;
      }
    }
  } else if (disp_kind_ == kGyoChk) {
    for (std::size_t i = 0; i < coefficients_.size() && i < items_.size(); ++i) {
      for (long c = 1; c <= g_.gData.UBound(1); ++c) {
        if (!SameColumn(items_[i], g_.gData.get(c, 0))) continue;
        terms.push_back(TermKeys(CellNumber(g_.gData.get(c, row_)) * run::Val(coefficients_[i])));
        break;
      }
    }
  }
  return terms;
}

void Form3::Command4_Click() {
  if (g_.ui != nullptr) g_.ui->Tips(g_, run::TipsMode::Advice);
}

void Form3::CloseBox() { g_.gAdvice_No.clear(); }

void Hyoji(run::RunState& g, int row, int col, const ShowAndWait& show_and_wait) {
  Form3 window(g, row, col);
  while (window.Next()) {
    show_and_wait(window);
    if (g.gForm3_Mode == run::answer::kClose || g.gForm3_Mode.empty()) break;
    g.gForm3_Mode.clear();
  }
  g.gForm3_Mode.clear();
}

}  // namespace tally::ui
