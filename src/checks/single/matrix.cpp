// The value matrix of an area (see matrix.h).
//
// Set_Matrix keeps one invariant: matrix row i (1..gRow_Count) is the i-th
// sheet row of the area's range that is not excluded, and gKey_Val(i),
// gKey_Cell(i), gData(c, i) and gCell_Adr(c, i) all describe that row. The
// sheet rows are worked out once (KeptRows) and both passes walk them.
#include "checks/single/matrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "run/errors.h"
#include "run/format.h"
#include "run/interaction.h"
#include "run/numeric.h"
#include "run/vb_array.h"
#include "run/xl_app.h"
#include "text/convert.h"
#include "text/utf8.h"

namespace tally::checks {
namespace {

using run::Buttons;
using run::Icon;
using run::Variant;

// A run-time error inside Set_Matrix, as the user is told about it: the
// error number and description of the system's run-time library.
struct MatrixFailure {
  int number;
  std::string description;
};

constexpr int kTypeMismatch = 13;
constexpr int kSubscriptOutOfRange = 9;
constexpr int kApplicationError = 1004;

// Column numbers whose values may carry two decimals; all others are whole.
constexpr std::array<double, 9> kTwoDecimalColumns = {4, 7, 8, 43, 48, 49, 50, 68, 69};

// The department words of gBumon_Data(1..4), in index order.
constexpr std::array<std::string_view, 4> kDepartments = {"全店", "国内", "国際", "海外"};

// Tells the user about a fault of the area definition that the run steps over.
void ReportAreaFault(run::RunState& g, int sheet, int area, const std::string& what) {
  g.ui->MsgBox("AREAのデータに誤りがあります。\rシート " + std::to_string(sheet) + "  エリア " + std::to_string(area) +
                   "\r" + what,
               Buttons::Ok, Icon::Exclamation, run::kDefaultTitle);
}

// The elements of an AREA list field; an empty field gives none (after
// Kanma_Count's message).
std::vector<std::string> SplitAreaList(run::RunState& g, const std::string& list) {
  std::vector<std::string> out(static_cast<std::size_t>(Kanma_Count(g, list)));
  if (!list.empty()) Kanma_Split(g, out, list);
  return out;
}

// A sheet row number from the row range's first or last three characters.
std::optional<long> RowNumber(const std::string& part) {
  const auto d = run::ParseNumeric(part);
  if (!d || *d < 1 || *d != std::floor(*d) || *d > 1048576) return std::nullopt;
  return static_cast<long>(*d);
}

// The sheet rows first..last that no element of the excluded list names.
std::vector<long> KeptRows(long first, long last, const std::vector<std::string>& excluded) {
  std::vector<long> rows;
  for (long r = first; r <= last; ++r) {
    const bool skip = std::any_of(excluded.begin(), excluded.end(), [r](const std::string& e) {
      const auto d = run::ParseNumeric(e);
      return d && *d == static_cast<double>(r);
    });
    if (!skip) rows.push_back(r);
  }
  return rows;
}

// The row code a key cell holds: its number, 0 for a blank cell; a text
// that is not a number is a type mismatch, which ends the program.
double KeyValue(const Variant& v) {
  if (v.IsBlank()) return 0.0;
  bool ok = false;
  const double d = run::ToDouble(v, &ok);
  if (!ok) throw MatrixFailure{kTypeMismatch, "型が一致しません。"};
  return d;
}

// Empties the value matrix, so that an area the run steps over holds nothing.
void EmptyMatrix(run::RunState& g) {
  g.gRow_Count = 0;
  g.gCol_Count = 0;
  g.gKey_Val.ReDim(0);
  g.gKey_Cell.ReDim(0);
  g.gData.ReDim(0, 0);
  g.gCell_Adr.ReDim(0, 0);
  g.gRetu_List.clear();
  g.gData_Count = 0;
}

// gBumon_Data(index) = count; the array grows to 0..5 if the driver has not
// dimensioned it, keeping what it holds.
void SetBumon(run::RunState& g, long index, long count) {
  if (!g.gBumon_Data.Has(index)) {
    run::Array1D<long> grown(5);
    for (long i = 0; i <= g.gBumon_Data.UBound(); ++i) grown.at(i) = g.gBumon_Data.at(i);
    g.gBumon_Data = grown;
  }
  g.gBumon_Data.at(index) = count;
}

bool AllowsTwoDecimals(const Variant& column_number);

// A dash (half- or full-width) marks a cell with nothing to report; no
// number equals either text.
bool IsDash(const Variant& v) { return v.IsText() && (v.Text() == "-" || v.Text() == "－"); }

// True when Clean_Cell would leave the cell as it is: an empty cell, or a
// number in a cell not formatted as text that has no decimals to cut off
// (a whole number, or in a column that allows two decimals a number of
// hundredths well within the rounding of the test Clean_Cell makes; one
// near its edge goes through Clean_Cell).
bool CleaningKeeps(const run::XlApp::BlockCell& cell, const Variant& column_number) {
  if (cell.value.IsEmpty()) return true;
  if (!cell.value.IsNumber() || cell.text_format) return false;
  const double d = cell.value.Number();
  if (!(std::fabs(d) < 1e13)) return false;
  if (d == std::trunc(d)) return true;
  if (!AllowsTwoDecimals(column_number)) return false;
  const double hundredths = d * 100;
  const double whole = std::nearbyint(hundredths);
  return whole != 0 && std::fabs(hundredths - whole) < 1e-7;
}

void BuildMatrix(run::RunState& g, int sheet, int area, const std::string& row_range, const std::string& col_letters,
                 const std::string& col_kinds, const std::string& col_numbers, const std::string& excluded,
                 std::string& address) {
  run::XlApp& xl = *g.gXlApp;
  EmptyMatrix(g);
  g.gMatrix_Source = {};
  // Settled while every list reads without a message and every cell is
  // taken from the block read as it is.
  bool settled = !col_kinds.empty() && !col_numbers.empty();

  // The worksheet becomes the active sheet.
  xl.Activate(sheet);

  // The list fields.
  const std::vector<std::string> letters = SplitAreaList(g, col_letters);
  g.gRetu_List = SplitAreaList(g, col_kinds);
  const std::vector<std::string> excl = excluded.empty() ? std::vector<std::string>{} : SplitAreaList(g, excluded);
  const std::vector<std::string> numbers = SplitAreaList(g, col_numbers);
  if (letters.empty()) {
    ReportAreaFault(g, sheet, area, "列 (項目 4) がありません。このエリアはチェックしません。");
    return;
  }

  // The rows of the range and the matrix's row count.
  const auto first = RowNumber(text::Left(row_range, 3));
  const auto last = RowNumber(text::Right(row_range, 3));
  if (!first || !last || *last < *first) {
    ReportAreaFault(g, sheet, area,
                    "行範囲 (項目 5)「" + row_range + "」が行番号として読めません。このエリアはチェックしません。");
    return;
  }
  const long range_rows = *last - *first + 1;
  const long row_count = std::max(0L, range_rows - static_cast<long>(excl.size()));
  std::vector<long> rows = KeptRows(*first, *last, excl);
  if (static_cast<long>(rows.size()) > row_count) {
    // The excluded list names rows outside the range (or twice): the matrix
    // keeps its counted size, and the sheet rows that do not fit are not read.
    ReportAreaFault(g, sheet, area,
                    "除外行 (項目 9)「" + excluded + "」に範囲外の行があるため、シートの " +
                        std::to_string(rows[static_cast<std::size_t>(row_count)]) + " 行目以降は読み込みません。");
    rows.resize(static_cast<std::size_t>(row_count));
    settled = false;
  }
  g.gRow_Count = static_cast<int>(row_count);
  g.gKey_Val.ReDim(row_count);
  g.gKey_Cell.ReDim(row_count);

  // The area's cells in one read. A cell that the cleaning leaves as it is
  // is taken from it; the others are cleaned and read again through the
  // workbook, one by one. Letters that name no column leave the read to the
  // cell-by-cell path, which tells which cell failed.
  std::vector<run::XlApp::BlockCell> block;
  try {
    block = xl.ReadBlock(sheet, rows, letters);
  } catch (const run::XlError&) {
    block.clear();
  }
  const bool have_block = !block.empty();
  settled = settled && have_block;
  const auto cell = [&](std::size_t i, std::size_t c) -> const run::XlApp::BlockCell& {
    return block[(i - 1) * letters.size() + c];
  };

  // Key pass: the row codes; an unnumbered row takes the previous code + 0.1.
  if (!letters[0].empty()) {
    for (std::size_t i = 1; i <= rows.size(); ++i) {
      address = letters[0] + std::to_string(rows[i - 1]);
      const long r = static_cast<long>(i);
      g.gKey_Val.at(r) = KeyValue(have_block ? cell(i, 0).value : xl.Value(sheet, address));
      g.gKey_Cell.at(r) = address;
      if (g.gKey_Val.at(r) == 0.0) g.gKey_Val.at(r) = g.gKey_Val.at(r - 1) + 0.1;
    }
  }

  // The matrix; row 0 holds the column numbers.
  g.gCol_Count = static_cast<int>(letters.size()) - 1;
  g.gData.ReDim(g.gCol_Count, row_count);
  g.gCell_Adr.ReDim(g.gCol_Count, row_count);
  g.gData_Count = 0;
  if (numbers.size() > letters.size()) {
    settled = false;
    ReportAreaFault(g, sheet, area, "列番号 (項目 7) が列 (項目 4) より多くあります。余分な列番号は使いません。");
  }
  for (std::size_t k = 0; k < std::min(numbers.size(), letters.size()); ++k) {
    g.gData.at(static_cast<long>(k), 0) = Variant(numbers[k]);
  }

  // Value pass: clean each cell, then read it again. The row numbers are
  // written out once; a cell's address is made in its place in gCell_Adr.
  std::vector<std::string> row_texts;
  row_texts.reserve(rows.size());
  for (const long row : rows) row_texts.push_back(std::to_string(row));
  for (long c = 1; c <= g.gCol_Count; ++c) {
    const std::string& letter = letters[static_cast<std::size_t>(c)];
    for (std::size_t i = 1; i <= rows.size(); ++i) {
      const long r = static_cast<long>(i);
      std::string& cell_address = g.gCell_Adr.at(c, r);
      cell_address.assign(letter).append(row_texts[i - 1]);
      const run::XlApp::BlockCell* read = have_block ? &cell(i, static_cast<std::size_t>(c)) : nullptr;
      if (read != nullptr && IsDash(read->value)) {
        g.gData.at(c, r) = Variant(std::string());
      } else if (read != nullptr && CleaningKeeps(*read, g.gData.at(c, 0))) {
        g.gData.at(c, r) = read->value;
      } else {
        address = cell_address;
        if (read == nullptr && IsDash(xl.Value(sheet, address))) {
          g.gData.at(c, r) = Variant(std::string());
        } else {
          settled = false;
          Clean_Cell(g, sheet, g.gData.at(c, 0), address);
          g.gData.at(c, r) = xl.Value(sheet, address);
        }
      }
      if (!g.gData.at(c, r).IsBlank()) ++g.gData_Count;
    }
  }
  if (g.gCol_Count >= 1 && !rows.empty()) address = g.gCell_Adr.at(g.gCol_Count, static_cast<long>(rows.size()));

  // The department counts.
  const std::string name = xl.SheetName(sheet);
  for (std::size_t d = 0; d < kDepartments.size(); ++d) {
    if (name.find(kDepartments[d]) != std::string::npos) SetBumon(g, static_cast<long>(d) + 1, g.gData_Count);
  }
  if (settled) g.gMatrix_Source = {&xl, sheet, area, xl.SheetRevision(sheet), true};
}

// Ends the program as the system does on a run-time error inside Set_Matrix.
[[noreturn]] void EndOnFailure(run::RunState& g, int sheet, const std::string& address, const MatrixFailure& f) {
  if (!address.empty()) {
    try {
      g.gXlApp->Select(sheet, address);
    } catch (const run::XlError&) {
      // The cell cannot be shown; the message still names it.
    }
  }
  g.ui->MsgBox("金額欄に文字やスペースが入っているかもしれません。\r\rエラーの位置　" + address + "\rエラー番号  " +
                   std::to_string(f.number) + "\rエラーの内容　" + f.description,
               Buttons::Ok, Icon::None, "エラーの表示");
  throw run::EndProgram("Set_Matrix: " + address + ": " + f.description);
}

bool AllowsTwoDecimals(const Variant& column_number) {
  bool ok = false;
  const double n = run::ToDouble(column_number, &ok);
  return ok && !column_number.IsBlank() &&
         std::find(kTwoDecimalColumns.begin(), kTwoDecimalColumns.end(), n) != kTwoDecimalColumns.end();
}

}  // namespace

void Set_Matrix(run::RunState& g, int sheet, int area, const std::string& row_range, const std::string& col_letters,
                const std::string& col_kinds, const std::string& col_numbers, const std::string& excluded) {
  std::string address;  // the cell whose address was built last
  try {
    BuildMatrix(g, sheet, area, row_range, col_letters, col_kinds, col_numbers, excluded, address);
  } catch (const MatrixFailure& f) {
    EndOnFailure(g, sheet, address, f);
  } catch (const run::XlError& e) {
    EndOnFailure(g, sheet, address, MatrixFailure{kApplicationError, e.what()});
  } catch (const run::SubscriptError& e) {
    EndOnFailure(g, sheet, address, MatrixFailure{kSubscriptOutOfRange, e.what()});
  }
}

void Clean_Cell(run::RunState& g, int sheet, const Variant& column_number, const std::string& address) {
  run::XlApp& xl = *g.gXlApp;

  // Most cells hold a number in a cell not formatted as text, which the text
  // cleanings below leave as it is (it is numeric, and not a text): only the
  // cut of decimals applies.
  bool plain_number = false;
  run::Ignore(
      [&] { plain_number = xl.Value(sheet, address).IsNumber() && xl.NumberFormatLocal(sheet, address) != "@"; });
  if (!plain_number) {
    // A value that is not a number is erased; the user is told unless the
    // cell shows nothing or a single space.
    run::Ignore([&] {
      if (run::IsNumeric(xl.Value(sheet, address))) return;
      xl.Select(sheet, address);
      const std::string shown = xl.Text(sheet, address);
      if (text::Length(shown) > 0 && shown != " ") {
        g.ui->MsgBox(address + "　に数字以外のデータがあります。このセルの内容を消去します。\r", Buttons::Ok,
                     Icon::None, "消去します");
      }
      xl.ClearContents(sheet, address);
    });

    // A number held as text: a text-formatted cell gets the General format,
    // and the narrowed text is written back, which stores it as a number.
    // (Writing a number back unchanged would change nothing.)
    run::Ignore([&] {
      const Variant v = xl.Value(sheet, address);
      if (v.IsBlank() || !run::IsNumeric(v)) return;
      if (xl.NumberFormatLocal(sheet, address) == "@") {
        xl.SetNumberFormatLocal(sheet, address, "G/標準 ");
        xl.SetValue(sheet, address, v);
      }
      const Variant now = xl.Value(sheet, address);
      if (now.IsText()) xl.SetValue(sheet, address, Variant(text::NarrowAscii(now.Text())));
    });

    // An empty text is cleared.
    run::Ignore([&] {
      const Variant v = xl.Value(sheet, address);
      if (v.IsText() && v.Text().empty()) xl.ClearContents(sheet, address);
    });

    // A value beginning with a space or an apostrophe is cleared.
    run::Ignore([&] {
      // A number's text begins with a digit or a minus sign: only a text can begin otherwise.
      const Variant v = xl.Value(sheet, address);
      if (!v.IsText()) return;
      const std::string first = text::FirstChar(v.Text());
      if (first == " " || first == "　" || first == "'") {
        xl.Select(sheet, address);
        xl.ClearContents(sheet, address);
      }
    });
  }

  // Decimals beyond the column's allowance are cut off toward zero.
  run::Ignore([&] {
    const Variant v = xl.Value(sheet, address);
    if (v.IsBlank() || !run::IsNumeric(v)) return;
    const double d = run::ToDouble(v);
    if (AllowsTwoDecimals(column_number)) {
      const std::string hundred = run::Format(d * 100, "#0");
      const double rounded = run::ParseNumeric(hundred).value_or(0.0);
      if (run::Format(rounded, "#0.000000") == run::Format(d * 100, "#0.000000")) return;
      xl.Select(sheet, address);
      g.ui->MsgBox("少数３桁以下を切り捨てます。\rセル位置: " + address + "\r入力数字: " + run::Format(d, "#0.000000"),
                   Buttons::Ok, Icon::None, run::kDefaultTitle);
      xl.SetValue(sheet, address, Variant(run::Fix(d * 100) / 100));
      return;
    }
    if (g.gHyo_ID == "QTRV001001") {
      const double tail = run::Val(text::Right(address, 2));
      if (tail == 48 || tail == 56) return;
    }
    if (d - run::Int(d) == 0) return;
    xl.Select(sheet, address);
    g.ui->MsgBox(address + "　の小数点以下を切り捨てます。\r元データ  " + run::CStr(v), Buttons::Ok, Icon::Exclamation,
                 "切り捨て処理");
    xl.SetValue(sheet, address, Variant(run::Fix(d)));
  });
}

}  // namespace tally::checks
