// The error list's shared logic (see form2.h).
#include "ui/form2.h"

#include <cmath>

#include "checks/single/matrix.h"
#include "db/rules.h"
#include "run/answers.h"
#include "run/errors.h"
#include "run/format.h"
#include "run/numeric.h"
#include "run/variant.h"
#include "run/xl_app.h"

namespace tally::ui {
namespace {

// An address as compared: ASCII letters upper case, "$" dropped.
std::string NormalAddress(std::string_view address) {
  std::string out;
  for (const char ch : address) {
    // "$b$3" and "B3" both become "B3". Bytes outside a to z, including those of non-ASCII text,
    // are kept unchanged.
    if (ch == '$') continue;
    out += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  return out;
}

// The column number of a matrix column as the Retu_Mei lookup takes it: the
// value of row 0 rounded to a whole number (0 when it does not read as one).
int ColumnNumber(const run::Variant& v) {
  bool ok = false;
  const double d = run::ToDouble(v, &ok);
  // Text that is not a number, is not finite or lies beyond ±32767 gives 0, which keeps the cast
  // in range. Under the default rounding mode 4.6 gives 5 and 2.5 gives 2.
  if (!ok || !std::isfinite(d) || std::fabs(d) > 32767.0) return 0;
  return static_cast<int>(std::nearbyint(d));
}

}  // namespace

std::optional<Rgb> LevelCellColour(int level) {
  if (level <= 0) return std::nullopt;
  // Levels above 5 share the last table row; level 7 uses index 4.
  const std::size_t i = static_cast<std::size_t>(level >= 5 ? 5 : level) - 1;
  return kLevelColours[i].cell;
}

std::string LevelCaption(int level) { return "Level " + std::to_string(level); }

run::Array2D<int> Err_Level(const run::RunState& g) {
  run::Array2D<int> level(g.gRow_Count, g.gCol_Count);
  auto touch = [&level](long r, long c) {
    // Row 0 and column 0 are never counted, and Has drops marks beyond the array. A bad rule mark
    // therefore cannot write outside the grid.
    if (r >= 1 && c >= 1 && level.Has(r, c)) ++level.at(r, c);
  };

  // Row and calculation findings share the rule dimension of gGyo_Err.
  for (long k = 1; k <= g.gGyo_Err.UBound(1); ++k) {
    for (long r = 1; r <= g.gRow_Count; ++r) {
      // Each rule that marks row r adds one to every value cell of that row. Two rules on one row
      // make each of its cells level 2.
      if (g.gGyo_Err.get(k, r) > 0) {
        for (long c = 1; c <= g.gCol_Count; ++c) touch(r, c);
      }
      if (g.gCalc_Err.get(k, r) > 0) touch(r, g.gCalc_Col);
    }
  }
  // Column findings: each listed row of a rule, in every column it failed.
  for (long k = 1; k <= g.gRetu_Row.UBound(1); ++k) {
    // x starts at 0 because slot 0 of gRetu_Row can list a row too. Slots holding 0 or less are
    // empty.
    for (long x = 0; x <= g.gRow_Count; ++x) {
      const int r = g.gRetu_Row.get(k, x);
      if (r <= 0) continue;
      for (long m = 1; m <= g.gCol_Count; ++m) {
        if (g.gRetu_Col.get(k, m) == 1) touch(r, m);
      }
    }
  }
  return level;
}

MsgBoxFn UiMsgBox(run::RunState& g) {
  // g is captured by reference, so the returned function must not outlive the run state.
  return [&g](const Message& m) { return g.ui->MsgBox(m.text, m.buttons, m.icon, m.title); };
}

const std::string& ErrorGrid::Text(int row, int col) const {
  static const std::string kEmpty;
  // A position outside the grid returns a shared empty string instead of failing. Callers can
  // therefore pass the current selection unchecked.
  if (row < 0 || row >= rows || col < 0 || col >= cols) return kEmpty;
  return text[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

std::optional<Rgb> ErrorGrid::Colour(int row, int col) const {
  // Headings and item names (row 0, column 0) never get a level colour.
  if (row < 1 || col < 1) return std::nullopt;
  return LevelCellColour(level.get(row, col));
}

Form2::Form2(run::RunState& g) : g_(g) {
  // gAnswer is emptied first, so QueryUnload can tell whether a decision was made during this
  // display.
  g_.gAnswer.clear();
  grid_.level = Err_Level(g_);

  // Label5: the worksheet's name.
  if (g_.gXlApp) {
    try {
      sheet_name_ = g_.gXlApp->SheetName(g_.gSheet_No);
    } catch (const run::XlError&) {
      sheet_name_.clear();
    }
  }

  // Negative counts are clamped, so the grid always has the heading row and two columns.
  const int row_count = g_.gRow_Count < 0 ? 0 : g_.gRow_Count;
  const int col_count = g_.gCol_Count < 0 ? 0 : g_.gCol_Count;
  grid_.rows = row_count + 1;
  // With gCol_Count 3 the columns are 0 to 4: item names, three values, one spare.
  grid_.cols = col_count + 2;
  grid_.value_cols = col_count;
  grid_.text.assign(static_cast<std::size_t>(grid_.rows),
                    std::vector<std::string>(static_cast<std::size_t>(grid_.cols)));
  auto cell = [this](int r, int c) -> std::string& {
    return grid_.text[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  };

  // Headings: the column names, and "科目名" over the item names.
  for (int c = 1; c <= col_count; ++c) {
    std::string name;
    try {
      db::Load_RetuMei(g_, name, ColumnNumber(g_.gData.get(c, 0)));
    } catch (const run::Error&) {
      name.clear();  // the rule database cannot be read: the heading stays empty
    }
    cell(0, c) = name;
  }
  cell(0, 0) = std::string(kForm2ItemHeading);
  if (g_.gXlApp) {
    for (int r = 1; r <= row_count; ++r) {
      // Item names are read only when a workbook is open; otherwise column 0 stays empty below the
      // heading.
      cell(r, 0) = checks::Get_Koumoku(g_, g_.gKoumoku_Retu, g_.gCell_Adr.get(1, r), g_.gSheet_No);
    }
  }

  // Values, as far as the matrix reaches.
  for (long r = 1; r <= g_.gData.UBound(2) && r <= row_count; ++r) {
    for (long c = 1; c <= g_.gData.UBound(1) && c <= col_count; ++c) {
      cell(static_cast<int>(r), static_cast<int>(c)) = run::FormatValue(g_.gData.at(c, r), run::kValuePattern);
    }
  }
  row_ = 1;
  col_ = 1;
}

std::optional<std::pair<int, int>> Form2::FindCell(std::string_view address) const {
  const std::string wanted = NormalAddress(address);
  // An empty or "$"-only address matches nothing, instead of matching an empty gCell_Adr entry.
  if (wanted.empty()) return std::nullopt;
  for (int r = 1; r <= g_.gRow_Count; ++r) {
    for (int c = 1; c <= g_.gCol_Count; ++c) {
      // The scan runs row by row, and the first cell with an equal address wins.
      if (NormalAddress(g_.gCell_Adr.get(c, r)) == wanted) return std::make_pair(r, c);
    }
  }
  return std::nullopt;
}

bool Form2::Click(int row, int col) {
  // A click outside the grid leaves the selection and the correction box as they were.
  if (row < 0 || row >= grid_.rows || col < 0 || col >= grid_.cols) return false;
  row_ = row;
  col_ = col;
  text1_ = grid_.Text(row, col);
  // Text that does not parse as a number stays exactly as the grid shows it.
  if (const auto d = run::ParseNumeric(text1_)) text1_ = run::NumberText(*d);
  return true;
}

std::optional<std::string> Form2::CurrentAddress() const {
  // Headings, the item-name column and the spare column have no address, so they give nullopt.
  if (row_ < 1 || row_ > g_.gRow_Count || col_ < 1 || col_ > g_.gCol_Count) return std::nullopt;
  if (!g_.gCell_Adr.Has(col_, row_)) return std::nullopt;
  const std::string& address = g_.gCell_Adr.at(col_, row_);
  if (address.empty()) return std::nullopt;
  return address;
}

std::string Form2::EraseQuestion(std::string_view cell_text) {
  return "このセルの値 " + std::string(cell_text) + " を消去します｡";
}

void Form2::Command1_Click(const MsgBoxFn& msgbox) {
  if (closed_) return;
  // Both values are set before any branch, so even a cancel or a refusal leaves them set.
  g_.gForm3_Mode = run::answer::kClose;
  g_.gNew_Value = text1_;

  if (text1_.empty()) {
    const run::MsgResult answer = msgbox(Message{EraseQuestion(grid_.Text(row_, col_)), run::Buttons::OkCancel,
                                                 run::Icon::None, std::string(kEraseTitle)});
    // On Cancel, closed_ stays false and the window stays open.
    if (answer != run::MsgResult::Ok) return;
    const auto address = CurrentAddress();
    if (!address) {
      // Closing without a decision leaves gAnswer empty, and the close rule turns that into
      // "Final_End".
      QueryUnload();
      return;
    }
    g_.gNew_Cell = *address;
    g_.gAnswer = run::answer::kErase;
    QueryUnload();
    return;
  }
  if (run::IsNumericText(text1_)) {
    const auto address = CurrentAddress();
    if (!address) {
      QueryUnload();
      return;
    }
    g_.gNew_Cell = *address;
    g_.gAnswer = run::answer::kCorrect;
    QueryUnload();
    return;
  }
  msgbox(Message{std::string(kNotNumeric), run::Buttons::Ok, run::Icon::None, std::string(kNotNumericTitle)});
  // After a refusal the box is empty, so a second press of Command1 asks the erase question.
  text1_.clear();
}

bool Form2::TakeWorkbookEdit(int sheet, std::string_view address, const std::string& value) {
  // A closed window or another worksheet returns false before any state changes.
  if (closed_ || sheet != g_.gSheet_No) return false;
  const auto cell = FindCell(address);
  if (!cell) return false;
  // The selection moves to the edited cell first. gNew_Cell then takes the area's stored address
  // rather than the spelling that was passed in.
  row_ = cell->first;
  col_ = cell->second;
  const auto own = CurrentAddress();
  if (!own) return false;
  g_.gNew_Cell = *own;
  g_.gNew_Value = value;
  g_.gAnswer = value.empty() ? run::answer::kErase : run::answer::kCorrect;
  g_.gForm3_Mode = run::answer::kClose;
  QueryUnload();
  return true;
}

void Form2::Command4_Click() {
  if (closed_) return;
  // gAnswer is set before closing, so QueryUnload keeps "Owari".
  g_.gAnswer = run::answer::kClose;
  g_.gForm3_Mode = run::answer::kClose;
  QueryUnload();
}

void Form2::Command8_Click(const MsgBoxFn& msgbox) const {
  // There is no closed_ check and no state change; only the message appears.
  msgbox(Message{std::string(kAutoCorrect), run::Buttons::Ok, run::Icon::Critical, std::string(kAutoCorrectTitle)});
}

void Form2::Command9_Click() {
  // Without a front end only gAdvice_No is cleared.
  g_.gAdvice_No.clear();
  if (g_.ui != nullptr) g_.ui->Tips(g_, run::TipsMode::Operation);
}

// Every decision unloads the window, which runs this close rule too: the
// decision made stays, an empty answer becomes "Final_End".
void Form2::QueryUnload() {
  // Repeat calls do nothing, so the front end's own unload after a decision cannot overwrite
  // gAnswer.
  if (closed_) return;
  if (g_.gAnswer.empty()) g_.gAnswer = run::answer::kFinalEnd;
  g_.gForm3_Mode = run::answer::kClose;
  closed_ = true;
}

}  // namespace tally::ui
