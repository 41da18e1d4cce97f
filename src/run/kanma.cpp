// The comma-terminated lists of the rule database and the item name of a row
// (see kanma.h).
#include "run/kanma.h"

#include <cmath>

#include "run/errors.h"
#include "run/interaction.h"
#include "run/numeric.h"
#include "run/xl_app.h"
#include "text/utf8.h"

namespace tally::run {

void Kanma_Split(RunState& g, std::vector<std::string>& target, std::string_view list) {
  // The trailing comma is checked first, so each later find(',') from a position inside the list
  // finds a comma and p is never npos.
  if (text::LastChar(list) != ",") {
    g.ui->MsgBox("カンマがありません。VuzivarIのデータベースを確認してください", Buttons::Ok, Icon::None,
                 kDefaultTitle);
    throw EndProgram("a rule list without its trailing comma: " + std::string(list));
  }
  std::size_t pos = 0;
  // Exactly target.size() elements are filled. Once pos passes the list's end, the rest are
  // cleared, and list elements beyond the target are ignored. "B,D," into three elements gives
  // "B", "D", "".
  for (std::string& element : target) {
    if (pos >= list.size()) {
      element.clear();
      continue;
    }
    const std::size_t p = list.find(',', pos);  // found: the list ends with ","
    element = std::string(list.substr(pos, p - pos));
    pos = p + 1;
    if (IsNumericText(element)) continue;
    if (element == "Max") element = "1.0E+14";
    if (element == "Min") element = "-1.0E+14";
    // "ZT012" reads Val("012") = 12 and becomes gKey_Val(12) as text; a row gKey_Val lacks throws
    // instead.
    if (element.starts_with("ZT")) {
      const double n = std::nearbyint(Val(text::Right(element, 3)));
      if (!g.gKey_Val.Has(static_cast<long>(n))) {
        throw SubscriptError("「" + element + "」の行 " + NumberText(n) + " がエリアの行 (0.." +
                             std::to_string(g.gKey_Val.UBound()) + ") にありません。");
      }
      element = NumberText(g.gKey_Val.at(static_cast<long>(n)));
    }
  }
}

int Kanma_Count(RunState& g, std::string_view list) {
  // The message is only shown; no comma is found, so 0 is returned.
  if (list.empty()) {
    g.ui->MsgBox("データがデータベースに入っていません", Buttons::Ok, Icon::None, kDefaultTitle);
  }
  int n = 0;
  std::size_t pos = 0;
  // Counting stops at 201 commas, so a longer list counts as 201.
  for (int turn = 0; turn < 201; ++turn) {
    const std::size_t p = list.find(',', pos);
    if (p == std::string_view::npos) break;  // no further comma: the remaining turns count nothing
    ++n;
    pos = p + 1;
  }
  return n;
}

std::string Get_Koumoku(RunState& g, std::string_view col_letters, std::string_view address, int sheet) {
  if (address < std::string_view("A")) return std::string();
  try {
    g.gXlApp->Activate(sheet);
  } catch (const XlError&) {
    // The cells below cannot be read either; they contribute nothing.
  }
  // Counted before the empty test, so an empty col_letters still shows Kanma_Count's message
  // before "" is returned.
  std::vector<std::string> letters(static_cast<std::size_t>(Kanma_Count(g, col_letters)));
  if (col_letters.empty()) return std::string();
  Kanma_Split(g, letters, col_letters);

  std::string row(address);
  // Drops up to two leading characters that sort at or after "A", so "AB12" leaves "12"; a digit
  // stops the stripping.
  for (int i = 0; i < 2; ++i) {
    const std::string first = text::FirstChar(row);
    if (!first.empty() && first >= "A") row.erase(0, first.size());
  }
  std::string joined;
  for (const std::string& letter : letters) {
    // An unreadable cell is skipped and the remaining columns are still joined.
    try {
      joined += CStr(g.gXlApp->Value(sheet, letter + row));
    } catch (const XlError&) {
    }
  }
  return text::ReplaceAll(text::ReplaceAll(joined, " ", ""), "　", "");
}

}  // namespace tally::run
