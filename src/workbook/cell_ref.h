// Cell positions and their A1 texts.
//
// Rows and columns count from 1, as on the sheet: A1 is (1, 1). The largest
// sheet has 1,048,576 rows and 16,384 columns (XFD); nothing outside exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace workbook {

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxCols = 16384;

struct CellRef {
  std::uint32_t row = 1;  //!< 1..kMaxRows
  std::uint32_t col = 1;  //!< 1..kMaxCols
  friend bool operator==(const CellRef&, const CellRef&) = default;
  //! A key that orders cells row by row, then column by column.
  std::uint64_t Key() const { return (std::uint64_t{row} << 15) | col; }
  static CellRef FromKey(std::uint64_t key) {
    return CellRef{static_cast<std::uint32_t>(key >> 15), static_cast<std::uint32_t>(key & 0x7FFF)};
  }
};

//! Parses "E3", "a3", "$G$6" (case and "$" ignored; surrounding spaces
//! allowed). nullopt for anything else, and for a cell off the sheet.
std::optional<CellRef> ParseCellRef(std::string_view text);
//! ParseCellRef that throws Error (BadAddress) for what is not an address;
//! for code that writes fixed addresses: sheet.SetText(CellAt("A3"), "QTRV").
CellRef CellAt(std::string_view text);
//! The column letters of a column number ("A", "Z", "AA", "XFD").
std::string ColumnLetters(std::uint32_t col);
//! "G6", or "$G$6" when absolute.
std::string CellRefText(CellRef ref, bool absolute = false);

}  // namespace workbook
