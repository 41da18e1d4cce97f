// One sheet of a workbook: its cells, their formats, its protection and its
// selection.
//
// Cells are stored sparsely, sorted by position, so a sheet costs what its
// cells cost whatever dimensions its file claims, and a cell is found by
// binary search. A cell absent from the sheet takes the format of its row
// (when the row has one) or of its column, as on the spreadsheet.
//
// On a protected sheet, writing a locked cell or changing any cell's format
// fails with Error (Protected) and changes nothing; cells whose format
// unlocks them take values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cell_ref.h"
#include "workbook/styles.h"

namespace workbook {

//! What a cell holds.
enum class CellType : std::uint8_t {
  Empty,
  Number,
  Text,
  Boolean,  //!< number 1 or 0 in CellValue::number; text "TRUE" or "FALSE"
  Error,    //!< the error code in CellValue::text ("#DIV/0!")
};

struct CellValue {
  CellType type = CellType::Empty;
  double number = 0.0;
  std::string text;
};

//! What the sheets of a workbook share: strings, styles, the date system.
struct BookContext {
  std::string label;                 //!< the file, for messages
  std::vector<std::string> strings;  //!< shared strings, then texts read inline or written
  std::size_t shared_count = 0;      //!< how many of strings are the shared strings
  Styles styles;
  bool date1904 = false;
};

//! Protection of a sheet as its file stores it.
struct SheetProtection {
  bool on = false;
  std::optional<std::uint16_t> legacy;  //!< legacy password hash
  std::string algorithm;                //!< newer form: algorithm name ("SHA-512")
  std::string hash;                     //!< newer form: base64 hash
  std::string salt;                     //!< newer form: base64 salt
  std::uint32_t spin = 0;               //!< newer form: spin count
  bool format_cells = true;             //!< formatting cells is refused while on
  //! The element's other attributes as read (kept when protecting again).
  std::vector<std::pair<std::string, std::string>> extra;
};

enum class SheetKind { Worksheet, Chartsheet, Other };

class Sheet {
 public:
  Sheet(BookContext* book, std::string name, SheetKind kind, std::string part);

  const std::string& Name() const { return name_; }
  //! Only worksheets have cells; reading a chart sheet's cell gives empty,
  //! writing one fails.
  SheetKind Kind() const { return kind_; }
  //! The part that holds the sheet ("xl/worksheets/sheet1.xml").
  const std::string& Part() const { return part_; }

  //! The cell's value: empty, number, text, boolean or error.
  CellValue Value(CellRef ref) const;
  //! The cell's displayed text under its number format.
  std::string Text(CellRef ref) const;
  //! The cell's number format code ("General" for General).
  std::string FormatCode(CellRef ref) const;
  //! True when the cell's format is the text format "@".
  bool IsTextFormatted(CellRef ref) const;
  //! True when the cell's format locks it (the default).
  bool IsLocked(CellRef ref) const;
  //! True when the cell holds a formula (its value is the cached result).
  bool HasFormula(CellRef ref) const;

  //! A cell as a block read gives it: its Value and IsTextFormatted.
  struct BlockCell {
    CellValue value;
    bool text_format = false;
  };
  //! Reads a block of cells at once (an area of a report): for each row of
  //! rows and each column of cols, row by row, into out (rows x cols cells).
  //! The same as Value and IsTextFormatted of each cell, with one search of
  //! the stored cells per cell (none for a row read left to right).
  void ReadBlock(const std::vector<std::uint32_t>& rows, const std::vector<std::uint32_t>& cols,
                 std::vector<BlockCell>& out) const;
  //! The cells holding a formula whose result the file does not store (they
  //! read as empty), in row order.
  std::vector<CellRef> FormulasWithoutValue() const;
  //! The range of the multi-cell array formula that covers the cell, if any.
  std::optional<std::pair<CellRef, CellRef>> ArrayRangeAt(CellRef ref) const;

  //! Writes a number / a text into the cell (a formula there is removed).
  //! Throws Error (Protected) for a locked cell of a protected sheet,
  //! (Unsupported) for a cell of a multi-cell array formula, whose cells
  //! change only together, and SetNumber (Unsupported) for a number that is
  //! not finite, which no workbook can hold.
  void SetNumber(CellRef ref, double value);
  void SetText(CellRef ref, std::string_view text);
  //! Empties the cell, keeping its format. Throws Error (Protected) as above.
  void Clear(CellRef ref);
  //! Gives the cell the number format code (General in any spelling maps to
  //! General). Throws Error (Protected) on a protected sheet.
  void SetFormatCode(CellRef ref, std::string_view code);
  //! Locks or unlocks the cell. Throws Error (Protected) on a protected sheet.
  void SetLocked(CellRef ref, bool locked);

  bool IsProtected() const { return protection_.on; }
  const SheetProtection& Protection() const { return protection_; }
  //! Protects the sheet with the password ("" protects without one). A sheet
  //! whose file used the newer hash form gets that form again (new salt).
  void Protect(std::string_view password);
  //! Removes the protection. Throws Error (WrongPassword) when the password
  //! does not match, leaving the sheet protected; an unprotected sheet stays so.
  void Unprotect(std::string_view password);

  CellRef ActiveCell() const { return active_; }
  void SetActiveCell(CellRef ref) { active_ = ref; }

  //! Number of stored cells (including empty ones that carry a format).
  std::size_t CellCount() const { return cells_.size(); }
  //! The positions of the stored cells in row order.
  std::vector<CellRef> StoredCells() const;
  //! The smallest range holding every non-empty cell, or nullopt.
  std::optional<std::pair<CellRef, CellRef>> UsedRange() const;

  //! True when cells or protection changed since opening or the last save.
  bool Changed() const { return !touched_.empty() || protection_changed_; }
  //! Counts the writes to the sheet's cells (values and formats) since it
  //! was read; a save does not reset it. What was read from cells whose
  //! sheet has the same revision is what the cells still hold.
  std::uint64_t Revision() const { return revision_; }

 private:
  friend class Workbook;
  friend struct SheetIo;

  struct Cell {
    std::uint64_t key = 0;
    union {
      double number = 0.0;  // Number, Boolean (1 or 0)
      std::uint32_t text;   // Text, Error: index into the book's strings
    };
    std::uint32_t xf = 0;
    CellType type = CellType::Empty;
    bool formula = false;
  };
  struct ColStyle {
    std::uint32_t min = 0, max = 0, xf = 0;
  };

  const Cell* Find(CellRef ref) const;
  Cell& FindOrInsert(CellRef ref);
  //! The format of a cell, stored or not.
  std::uint32_t XfOf(CellRef ref) const;
  std::uint32_t DefaultXf(CellRef ref) const;
  void CheckWritable(CellRef ref) const;
  void CheckFormattable(CellRef ref) const;
  std::string Where(CellRef ref) const;

  BookContext* book_;
  std::string name_;
  SheetKind kind_;
  std::string part_;
  std::vector<Cell> cells_;       // sorted by key
  mutable std::size_t hint_ = 0;  // where the last lookup ended: reading row by row costs O(1)
  std::vector<ColStyle> col_styles_;
  std::map<std::uint32_t, std::uint32_t> row_styles_;
  SheetProtection protection_;
  bool prefers_sha512_ = false;
  CellRef active_{};
  std::set<std::uint64_t> touched_;
  std::uint64_t revision_ = 0;
  bool protection_changed_ = false;
  std::vector<std::pair<CellRef, CellRef>> arrays_;  // multi-cell array formulas, as read
};

}  // namespace workbook
