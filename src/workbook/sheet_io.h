// Reading and writing a sheet's XML (internal to the workbook engine).
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "workbook/sheet.h"

namespace workbook {

struct SheetIo {
  //! Reads the sheet's part into the sheet. Throws Error (Corrupt) naming
  //! the sheet and cell for what cannot be read. With in_pieces, the rows
  //! are parsed piece by piece (faster: each piece's tree is still in the
  //! processor's cache when it is walked); RetryWhole then asks the caller to
  //! read the part again whole into a fresh sheet. piece_bytes: the size of
  //! a piece (0: whole).
  static void Load(Sheet& sheet, std::string xml, std::size_t piece_bytes = kPieceBytes);
  static constexpr std::size_t kPieceBytes = 32 * 1024;
  struct RetryWhole {};
  //! The sheet's original part with the sheet's changes applied: only the
  //! cells written, the protection and the dimension change. *formula_removed
  //! is set when a formula was overwritten (the calculation chain is then stale).
  static std::string Patch(const Sheet& sheet, std::string original, bool* formula_removed);
  //! A complete part for a sheet made in memory.
  static std::string Fresh(const Sheet& sheet, bool tab_selected);

 private:
  struct Loader;   // reads a part's rows and cells into a sheet
  struct Patcher;  // writes a sheet's changes into its original part
};

//! The plain text of a string item (<si>, <is>): its text and the text of
//! its runs, without phonetic runs, _xHHHH_ escapes decoded.
std::string ItemText(pugi::xml_node item);
//! The formula moved by (rows, cols): relative references shift, absolute
//! ones ($A$1) stay; a reference moved off the sheet becomes #REF!.
std::string ShiftFormula(std::string_view formula, int rows, int cols);
//! The legacy hash as the file writes it (four upper-case hex digits).
std::string LegacyHashText(std::uint16_t v);
//! The shortest text that reads back as the same double ("1E+20" form).
std::string NumberXml(double v);

}  // namespace workbook
