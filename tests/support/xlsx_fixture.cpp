// Fixture workbooks written by libxlsxwriter (see xlsx_fixture.h).
#include "support/xlsx_fixture.h"

#include <xlsxwriter.h>

#include <map>
#include <stdexcept>
#include <utility>

#include "workbook/cell_ref.h"

namespace tally::test {

XlsxFixture::SheetBuilder::Cell& XlsxFixture::SheetBuilder::Put(std::string_view address, Kind kind,
                                                                std::string_view format) {
  // CellAt yields 1-based row and column, as the subtractions show; cells are stored 0-based, as
  // libxlsxwriter takes them.
  const workbook::CellRef ref = workbook::CellAt(address);
  Cell* cell = nullptr;
  // A linear search finds an earlier write to the same address, so writing a cell twice reuses one
  // entry instead of writing it twice.
  for (Cell& c : cells_)
    if (c.row == ref.row - 1 && c.col == ref.col - 1) cell = &c;
  if (cell == nullptr) {
    // The initializer follows the field order: row, col, kind, number, text, last_row, last_col,
    // format, unlocked.
    cells_.push_back(Cell{ref.row - 1, ref.col - 1, kind, 0, {}, 0, 0, {}, false});
    cell = &cells_.back();
  }
  // Only kind and format are reset. Fields from an earlier write stay, such as text after Text
  // then Number, but Write reads only the fields of the current kind.
  cell->kind = kind;
  // An empty format keeps any format set before, so a later write without one does not clear it.
  if (!format.empty()) cell->format = format;
  // The reference points into cells_ and is used at once by each caller, before any other Put can
  // grow the vector.
  return *cell;
}

XlsxFixture::SheetBuilder& XlsxFixture::SheetBuilder::Number(std::string_view address, double value,
                                                             std::string_view format) {
  Put(address, Kind::Number, format).number = value;
  return *this;
}

XlsxFixture::SheetBuilder& XlsxFixture::SheetBuilder::Text(std::string_view address, std::string_view value,
                                                           std::string_view format) {
  Put(address, Kind::Text, format).text = value;
  return *this;
}

XlsxFixture::SheetBuilder& XlsxFixture::SheetBuilder::Formula(std::string_view address, std::string_view formula,
                                                              double cached, std::string_view format) {
  Cell& c = Put(address, Kind::Formula, format);
  c.text = formula;
  c.number = cached;
  return *this;
}

XlsxFixture::SheetBuilder& XlsxFixture::SheetBuilder::ArrayFormula(std::string_view range, std::string_view formula,
                                                                   double cached) {
  // The part before the colon is the anchor cell that holds the formula; the part after it is the
  // last cell. For "C2:C3" this gives anchor row 1, col 2 and last row 2, col 2.
  const std::size_t colon = range.find(':');
  const workbook::CellRef last = workbook::CellAt(range.substr(colon + 1));
  Cell& c = Put(range.substr(0, colon), Kind::ArrayFormula, "");
  c.text = formula;
  c.number = cached;
  c.last_row = last.row - 1;
  c.last_col = last.col - 1;
  return *this;
}

XlsxFixture::SheetBuilder& XlsxFixture::SheetBuilder::Blank(std::string_view address, std::string_view format) {
  Put(address, Kind::Blank, format);
  return *this;
}

// An existing cell only gets the flag and keeps its kind and value. Otherwise a blank cell is
// written so that the unlocked format has a cell to carry it.
XlsxFixture::SheetBuilder& XlsxFixture::SheetBuilder::Unlocked(std::string_view address) {
  const workbook::CellRef ref = workbook::CellAt(address);
  for (Cell& c : cells_) {
    if (c.row == ref.row - 1 && c.col == ref.col - 1) {
      c.unlocked = true;
      return *this;
    }
  }
  Put(address, Kind::Blank, "").unlocked = true;
  return *this;
}

XlsxFixture::SheetBuilder& XlsxFixture::SheetBuilder::Protect(std::string_view password) {
  protect_ = true;
  password_ = password;
  return *this;
}

XlsxFixture::SheetBuilder& XlsxFixture::SheetBuilder::Active(std::string_view address) {
  active_ = true;
  active_cell_ = address;
  return *this;
}

XlsxFixture::SheetBuilder& XlsxFixture::Sheet(const std::string& name) {
  // Names are matched exactly. Calling Sheet again with the same name returns the same builder, so
  // its cells accumulate.
  for (SheetBuilder& s : sheets_)
    if (s.name_ == name) return s;
  sheets_.emplace_back(name);
  return sheets_.back();
}

void XlsxFixture::Write(const std::filesystem::path& file) const {
  lxw_workbook* wb = workbook_new(file.c_str());
  if (wb == nullptr) throw std::runtime_error(file.string() + ": libxlsxwriter cannot create the workbook");
  // Formats are cached per code and unlocked pair, so identical formats share one libxlsxwriter
  // format across all cells and sheets.
  std::map<std::pair<std::string, bool>, lxw_format*> formats;
  const auto format_of = [&](const std::string& code, bool unlocked) -> lxw_format* {
    // A null format makes libxlsxwriter use its default, so plain cells create no format object.
    if (code.empty() && !unlocked) return nullptr;
    // operator[] inserts a null entry the first time a pair is seen, and that entry is filled just
    // below.
    auto& f = formats[{code, unlocked}];
    if (f == nullptr) {
      f = workbook_add_format(wb);
      if (!code.empty()) format_set_num_format(f, code.c_str());
      if (unlocked) format_set_unlocked(f);
    }
    return f;
  };
  for (const SheetBuilder& s : sheets_) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, s.name_.c_str());
    if (ws == nullptr) {
      // The workbook is closed before throwing so that its memory is released; the close result is
      // ignored here.
      workbook_close(wb);
      throw std::runtime_error(file.string() + ": libxlsxwriter refuses the sheet name " + s.name_);
    }
    for (const SheetBuilder::Cell& c : s.cells_) {
      lxw_format* f = format_of(c.format, c.unlocked);
      switch (c.kind) {
        case SheetBuilder::Kind::Number:
          worksheet_write_number(ws, c.row, static_cast<lxw_col_t>(c.col), c.number, f);
          break;
        case SheetBuilder::Kind::Text:
          worksheet_write_string(ws, c.row, static_cast<lxw_col_t>(c.col), c.text.c_str(), f);
          break;
        case SheetBuilder::Kind::Formula:
          // The cached result is stored with the formula, so a reader that does not recalculate
          // still sees a value.
          worksheet_write_formula_num(ws, c.row, static_cast<lxw_col_t>(c.col), c.text.c_str(), f, c.number);
          break;
        case SheetBuilder::Kind::ArrayFormula:
          // Only the first cell of the range receives the cached number.
          worksheet_write_array_formula_num(ws, c.row, static_cast<lxw_col_t>(c.col), c.last_row,
                                            static_cast<lxw_col_t>(c.last_col), c.text.c_str(), f, c.number);
          break;
        case SheetBuilder::Kind::Blank:
          worksheet_write_blank(ws, c.row, static_cast<lxw_col_t>(c.col), f);
          break;
      }
    }
    // An empty password protects the sheet without one, by passing nullptr.
    if (s.protect_) worksheet_protect(ws, s.password_.empty() ? nullptr : s.password_.c_str(), nullptr);
    if (s.active_) {
      worksheet_activate(ws);
      const workbook::CellRef a = workbook::CellAt(s.active_cell_);
      // The selection is a single cell, with the same first and last row and column, converted
      // from 1-based to 0-based.
      worksheet_set_selection(ws, a.row - 1, static_cast<lxw_col_t>(a.col - 1), a.row - 1,
                              static_cast<lxw_col_t>(a.col - 1));
    }
  }
  // workbook_close writes the file and frees the workbook, and its result is the only
  // libxlsxwriter status this method checks.
  const lxw_error e = workbook_close(wb);
  if (e != LXW_NO_ERROR) {
    throw std::runtime_error(file.string() + ": libxlsxwriter failed: " + lxw_strerror(e));
  }
}

}  // namespace tally::test
