// Fixture workbooks written by libxlsxwriter, a writer other than our own
// engine, so that tests read files they did not write themselves.
//
//   tally::test::XlsxFixture f;
//   f.Sheet("全店").Text("A3", "QTRV").Text("A4", "002001").Number("E3", 123, "0000")
//       .Number("F12", 10).Unlocked("F12").Protect("Tarmin");
//   f.Write(dir / "book.xlsx");
//
// Texts are stored as shared strings (as spreadsheet programs do); a format
// is a number format code; Unlocked unlocks the cell (writing a blank cell
// when nothing was written there). Sheets come in the order they are named.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tally::test {

class XlsxFixture {
 public:
  class SheetBuilder {
   public:
    explicit SheetBuilder(std::string name) : name_(std::move(name)) {}
    SheetBuilder& Number(std::string_view address, double value, std::string_view format = "");
    SheetBuilder& Text(std::string_view address, std::string_view value, std::string_view format = "");
    //! A formula with its cached result.
    SheetBuilder& Formula(std::string_view address, std::string_view formula, double cached,
                          std::string_view format = "");
    //! A multi-cell array formula over range ("C2:C3"), with the cached
    //! result of its first cell (write the others' with Number).
    SheetBuilder& ArrayFormula(std::string_view range, std::string_view formula, double cached);
    //! An empty cell that carries a format.
    SheetBuilder& Blank(std::string_view address, std::string_view format);
    SheetBuilder& Unlocked(std::string_view address);
    //! Protects the sheet with the password (legacy hash, as the writer does).
    SheetBuilder& Protect(std::string_view password);
    //! Makes this sheet the active one, with the given active cell.
    SheetBuilder& Active(std::string_view address = "A1");

   private:
    friend class XlsxFixture;
    enum class Kind { Number, Text, Formula, ArrayFormula, Blank };
    struct Cell {
      unsigned row = 0, col = 0;  // 0-based
      Kind kind = Kind::Blank;
      double number = 0;
      std::string text;                     // text or formula
      unsigned last_row = 0, last_col = 0;  // an array formula's range, 0-based
      std::string format;
      bool unlocked = false;
    };
    Cell& Put(std::string_view address, Kind kind, std::string_view format);

    std::string name_;
    std::vector<Cell> cells_;
    bool protect_ = false;
    std::string password_;
    bool active_ = false;
    std::string active_cell_ = "A1";
  };

  //! The sheet with that name, added at the end the first time.
  SheetBuilder& Sheet(const std::string& name);
  //! Writes the workbook; throws std::runtime_error when libxlsxwriter fails.
  void Write(const std::filesystem::path& file) const;

 private:
  std::vector<SheetBuilder> sheets_;
};

}  // namespace tally::test
