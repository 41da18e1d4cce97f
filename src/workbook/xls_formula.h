// Formula text of .xls cells, rebuilt from BIFF8's parsed tokens.
//
// A BIFF8 formula is stored as tokens in reverse Polish order: operands
// (numbers, texts, cell and area references, 3-D references through the
// EXTERNSHEET table), operators and function calls by number. This turns
// them back into the A1 text an xlsx cell holds ("SUM(B2:B9)*0.5",
// "'国内'!C3"). Tokens of shared formulas give their references relative to
// the cell that uses them.
//
// Only what can be rebuilt exactly is: a name, an external reference, an
// array constant, a function of unknown number or argument count, or tokens
// that do not add up give nullopt, and the cell keeps its cached value
// without a formula. Nothing here fails on bad input otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::xls {

//! One EXTERNSHEET entry: the sheets it names, or none when it names
//! another workbook.
struct ExternSheet {
  bool internal = false;              //!< names sheets of this workbook
  std::uint32_t first = 0, last = 0;  //!< sheet indexes (0-based)
};

//! What formula text needs from the workbook globals.
struct FormulaContext {
  std::vector<std::string> sheet_names;
  std::vector<ExternSheet> extern_sheets;
};

//! The formula text (without the leading "=") of the tokens rgce of the cell
//! at (row, col), both 0-based, or nullopt when it cannot be rebuilt.
std::optional<std::string> FormulaText(std::string_view rgce, std::uint32_t row, std::uint32_t col,
                                       const FormulaContext& context);

//! The text of a BIFF error code (0x07 -> "#DIV/0!"), or nullopt for an
//! unknown code.
std::optional<std::string_view> ErrorText(std::uint8_t code);

}  // namespace workbook::xls
