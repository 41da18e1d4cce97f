// The readable description of the sample workbooks, and the planted faults.
//
// One text file describes one workbook (samples/workbooks/QTRV002001.txt):
//
//   # a comment, to the end of the line; blank lines are skipped
//   workbook QTRV002001.xlsx          the file to write (once, first)
//   sheet 全店                        a new worksheet, in tab order
//   identity 002001 ２．利益の内訳     the identification block (below)
//   protect                           protect this sheet with the sheet password
//   unlock D18:G22 E3                 unlock cells (input cells of a protected sheet)
//   format G5:G15 "0.00"              give cells a number format (quoted)
//   cell A1 ２．利益の内訳　全店        one cell
//   cols B C D E F G                  the columns of the "row" lines that follow
//   row 5 1 業務収益 5840 5839 1 0.01  one value per column of "cols"
//
// A value is a number when it reads as one in plain ASCII (5840, -0.5, 2.10);
// "." leaves the cell empty; a value in double quotes is a text as written
// (spaces allowed); anything else is a text ("なし", "３５０００").
//
// "identity DIGITS TITLE" writes what the first worksheet of every report
// carries: A1 "決算状況表", A2 the title, A3 "QTRV", A4 the six digits (as a
// text), A5 the reference-date code (a text), D3/D4 the labels, E3 the
// institution code (a number with the code's number format, so 123 shows
// as 0123), E4 the institution's name, A14 the label of the result stamp
// (A15 stays empty), and unlocks E3 and E4. The institution comes from the
// institution file:
//
//   code 123
//   code_format 0000
//   name みなと中央銀行
//   period 2001H002
//   sheet_password Tarmin
//
// The faults are the lines of the ```change blocks of samples/FAULTS.md,
// each a change to the clean description:
//
//   QTRV002001.xlsx 表紙 D18 6800        set one cell (same value forms)
//   QTRV001001.xlsx 国内 clear D5:G26    empty a range
//
// Every problem is reported as "file:line: what is wrong".
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "workbook/cell_ref.h"

namespace samples {

//! A description or fault file that cannot be read or is malformed.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

//! A cell value: empty, a number or a text.
using Value = std::variant<std::monostate, double, std::string>;

struct Institution {
  double code = 0;
  std::string code_format = "0000";
  std::string name;
  std::string period;
  std::string sheet_password;
};

//! A cell range, corners included.
struct Range {
  workbook::CellRef first;
  workbook::CellRef last;
};

struct SheetDesc {
  std::string name;
  std::map<std::uint64_t, Value> cells;          //!< by CellRef::Key()
  std::map<std::uint64_t, std::string> formats;  //!< number format codes by CellRef::Key()
  std::vector<Range> unlocked;
  bool protect = false;
};

struct BookDesc {
  std::string file;  //!< "QTRV002001.xlsx"
  std::vector<SheetDesc> sheets;

  //! The sheet of that name, or nullptr.
  SheetDesc* Find(const std::string& sheet);
};

//! Reads the institution file. Throws DescriptionError.
Institution ReadInstitution(const std::filesystem::path& file);

//! Reads one workbook description. Throws DescriptionError.
BookDesc ReadBook(const std::filesystem::path& file, const Institution& institution);

//! Applies the changes of the ```change blocks of the fault file to the
//! books (found by file name). Throws DescriptionError for a malformed line,
//! an unknown workbook or sheet; returns the names of the books changed.
std::vector<std::string> ApplyFaults(const std::filesystem::path& faults_file, std::vector<BookDesc>& books);

}  // namespace samples
