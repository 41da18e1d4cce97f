// The spreadsheet application as the system drives it: gXlApp.
//
// The system worked through a spreadsheet program that held the report
// workbook while the run read and wrote its cells. Here the workbook lives in
// our own process, held by this facade over the workbook engine; it offers
// exactly the operations the system calls (Sheets(n).Range(a).Value/Text,
// Select, ClearContents, NumberFormatLocal, protect/unprotect, alerts,
// Quit). Worksheets count from 1 in tab order; addresses are A1 texts
// ("E3", "a3", "$G$6": case and "$" are ignored).
//
// Failures throw XlError with a message a user can read; the driver and the
// checks decide whether to ignore it, as the system does.
//
// There is no already-running application on this platform: the facade is
// always the one the driver started, so the driver always quits it, and
// Quit with alerts on asks the save question for a changed workbook.
//
// Nothing a clerk did is lost and no file is destroyed by a save. The file
// must be a regular file (a named pipe, a device or a folder is refused
// before it is opened). For the whole time the facade holds it, the file is
// locked (flock) against other Tallyscope runs, which are refused at opening
// with a message. A workbook that cannot be written (read-only for the user,
// or in a folder that is) is said at opening; before each save the file on
// disk is compared with the one read, and a file that another program
// changed meanwhile is never written over. In both cases, and whenever a
// save fails, the user is offered to save the corrected workbook under
// another name (Interaction::AskSaveAs). A symbolic link is saved through to
// its file; permissions, owner and hard links are kept (workbook/file_write.h).
//
// A legacy .xls workbook (recognised by its content, whatever its name) is
// read in the same way, but nothing here writes .xls: its corrections are
// saved as an .xlsx workbook beside it (SaveTarget), and the .xls file itself
// is never written, replaced or removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/errors.h"
#include "run/variant.h"

namespace workbook {
class Workbook;
}

namespace tally::run {

class Interaction;

//! A failing spreadsheet operation: which file, which cell, what went wrong.
class XlError : public Error {
 public:
  using Error::Error;
};

//! A cell the facade would not write (part of an array formula, a number no
//! workbook holds), of which the user was already told in a message: a
//! caller that shows its errors does not show this one again.
class XlToldError : public XlError {
 public:
  using XlError::XlError;
};

//! What became of the workbook's changes when it was released (Quit).
enum class SaveResult {
  NotAsked,  //!< nothing to save, or not released yet
  Saved,     //!< saved (under its own name, or the one the user chose)
  Declined,  //!< not saved: the user answered no to the save question
  NotSaved,  //!< not saved: it could not be saved under its name (read-only, changed on disk) and no other was chosen
  Failed,    //!< the save was tried and failed, and no other name was chosen; the file on disk is as it was
};

class XlApp {
 public:
  //! Opens the workbook file (.xlsx, or .xls by its content). Throws XlError
  //! naming the file when it cannot be opened or read.
  static std::unique_ptr<XlApp> Open(const std::filesystem::path& file, Interaction* ui);
  //! Holds an in-memory workbook under the given path (tests; new files).
  static std::unique_ptr<XlApp> Adopt(std::unique_ptr<workbook::Workbook> wb, const std::filesystem::path& file,
                                      Interaction* ui);
  ~XlApp();
  XlApp(const XlApp&) = delete;
  XlApp& operator=(const XlApp&) = delete;

  //! The workbook's file path (for an .xls workbook, the .xls file).
  const std::filesystem::path& Path() const;
  //! True when the workbook was read from a legacy .xls file.
  bool IsLegacy() const;
  //! Where Save writes: Path() for an .xlsx workbook; for an .xls workbook
  //! the .xlsx beside it ("name.xlsx"), or "name (2).xlsx", "name (3).xlsx"
  //! ... when that file exists and was not written by this facade. Chosen at
  //! open; a save changes it only when the chosen file appeared meanwhile.
  const std::filesystem::path& SaveTarget() const;
  //! The workbook engine's document (for the workbook window and tests).
  workbook::Workbook& Book();
  const workbook::Workbook& Book() const;

  //! Sheets.Count.
  int SheetsCount() const;
  //! Sheets(n).Name; throws XlError when n is out of range.
  std::string SheetName(int n) const;

  //! Sheets(n).Range(a).Value: empty, a number or a text (a formula gives its
  //! cached value). A boolean cell gives the text "TRUE" or "FALSE" and an
  //! error cell its code ("#DIV/0!"), as they are displayed: neither is an
  //! amount, so the checks treat them as the non-numeric texts they show.
  Variant Value(int sheet, std::string_view address) const;
  //! A cell of a block read: its Value, and whether its NumberFormatLocal is
  //! the text format "@".
  struct BlockCell {
    Variant value;
    bool text_format = false;
  };
  //! Reads the cells of a worksheet's rows under the column letters at once,
  //! row by row (rows x columns cells): what Value and NumberFormatLocal give
  //! cell by cell, without an address and a search per cell (an area read
  //! for a check). Throws XlError for a sheet out of range or a row or column
  //! letters that name no cell.
  std::vector<BlockCell> ReadBlock(int sheet, const std::vector<long>& rows,
                                   const std::vector<std::string>& columns) const;
  //! How often cells of worksheet n were written (values or formats) since
  //! opening: what was read from the worksheet at the same revision is what
  //! its cells still hold. Throws XlError when n is out of range.
  std::uint64_t SheetRevision(int sheet) const;
  //! Sheets(n).Range(a).Text: the text as displayed under the cell's format.
  std::string Text(int sheet, std::string_view address) const;
  //! Sheets(n).Range(a).Value = v. A number stays a number; a text that reads
  //! as a number, written to a cell that is not text-formatted, is stored as
  //! that number; the empty text (or an empty value) empties the cell.
  //! Throws XlError for a locked cell of a protected sheet.
  void SetValue(int sheet, std::string_view address, const Variant& v);
  //! Range(a).ClearContents.
  void ClearContents(int sheet, std::string_view address);
  //! Range(a).NumberFormatLocal: "G/標準" for General, else the format code.
  std::string NumberFormatLocal(int sheet, std::string_view address) const;
  void SetNumberFormatLocal(int sheet, std::string_view address, std::string_view format);

  //! Sheets(n).Select / Activate: n becomes the active sheet.
  void Activate(int sheet);
  //! Range(a).Select on sheet n: n becomes active and a the active cell.
  void Select(int sheet, std::string_view address);
  //! The active sheet (from 1) and the address of the active cell ("A1" form).
  int ActiveSheet() const;
  std::string ActiveCell() const;
  //! ActiveCell.Offset(r, c).Address, as "$G$6". Throws XlError off the sheet.
  std::string OffsetAddress(int rows, int cols) const;
  //! ActiveCell.Offset(r, c).Value = v.
  void SetOffsetValue(int rows, int cols, const Variant& v);
  //! ActiveCell.Offset(r, c).Value and .Text (on the active sheet).
  Variant OffsetValue(int rows, int cols) const;
  std::string OffsetText(int rows, int cols) const;

  //! Sheets(n).Unprotect / Protect with a password. Unprotect with a wrong
  //! password throws XlError and leaves the sheet protected.
  void Unprotect(int sheet, std::string_view password);
  void Protect(int sheet, std::string_view password);
  bool IsProtected(int sheet) const;

  //! DisplayAlerts and EnableEvents.
  bool displayalerts = true;
  bool enableevents = true;

  //! True when a cell, format or protection changed since opening or saving.
  bool Changed() const;
  //! Why the workbook cannot be saved under its own name (read-only, or
  //! changed on disk by another program since it was read), in words a user
  //! can read; nullopt when it can.
  std::optional<std::string> WhyNotSavable() const;
  //! What became of the changes at the last Quit.
  SaveResult LastSave() const;
  //! Saves the workbook atomically to SaveTarget() (or another path). For
  //! an .xls workbook it never replaces a file it did not write itself.
  //! Throws XlError, writing nothing, when WhyNotSavable() says why.
  void Save();
  //! Saves under another name, which the facade holds from then on. Saving
  //! onto the workbook's own file is Save.
  void SaveAs(const std::filesystem::path& file);
  //! Quit: with alerts on and a changed workbook, asks the save question
  //! through the interaction interface and saves on yes. Returns true when
  //! the workbook was saved (LastSave says how it ended). A workbook that
  //! cannot be saved under its name, and a failed save, are told to the user
  //! with the reason and another name is offered; the file on disk is left
  //! as it was. An .xls workbook saved as .xlsx is told
  //! to the user with the name written. After Quit every cell operation throws
  //! XlError (the workbook is closed).
  bool Quit();
  bool IsClosed() const;

 private:
  struct Impl;
  explicit XlApp(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tally::run
