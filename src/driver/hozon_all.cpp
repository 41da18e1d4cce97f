// The keeping of a whole workbook (see hozon_all.h). The data keeping itself
// (staging, writing, the one commit at the end) is db/hozon.cpp's; this walks
// the workbook's areas for it, as the area loop of the check does.
#include "driver/hozon_all.h"

#include <string_view>

#include "checks/inter/inter.h"
#include "checks/single/matrix.h"
#include "db/engine.h"
#include "db/hozon.h"
#include "db/rules.h"
#include "run/interaction.h"
#include "run/xl_app.h"

namespace tally::run {
namespace {

//! Form4's Label1.
constexpr std::string_view kNotice = "          しばらくお待ちください。\rデータをプログラム中に保存しています。\r\r";

//! Form4 while it is in scope.
class Notice {
 public:
  Notice(Interaction& ui, std::string_view text) : ui_(ui) { ui_.ShowNotice(text); }
  ~Notice() { ui_.CloseNotice(); }
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;

 private:
  Interaction& ui_;
};

}  // namespace

void Hozon_All(RunState& g) {
  const db::WholeKeepingPtr whole = db::BeginWholeKeeping(g);
  // Nothing can be kept; the user was told when the check began (Hozon_Init,
  // or the driver's refusal of the table).
  if (!whole) return;
  Notice notice(*g.ui, kNotice);
  try {
    const int sheets = g.gXlApp ? g.gXlApp->SheetsCount() : 0;
    for (int i = 1; i <= sheets; ++i) {
      g.gSonota_Count = 0;
      g.gGoukei_Count = 0;
      for (int j = 1; j <= 10; ++j) {
        db::AreaDef area;
        db::Load_Area(g, i, j, area);
        if (area.found != 1) continue;
        g.gKoumoku_Retu = area.koumoku;
        // An area kept at once and not written since is in the staged table
        // as this pass would keep it.
        if (db::KeepUnchangedAreaOfWhole(g, *whole, i, j)) continue;
        checks::Set_Matrix(g, i, j, area.row_range, area.col_letters, area.col_kinds, area.col_numbers, area.excluded);
        g.gSheet_No = i;
        g.gArea_No = j;
        db::KeepAreaOfWhole(g, *whole);
      }
    }
    db::FinishWholeKeeping(g, *whole);
  } catch (...) {
    db::WholeKeepingFailed(g);  // nothing of this check may reach the file
    throw;
  }
  checks::Check_Bumon(g);
  db::Close_DB(g);
}

}  // namespace tally::run
