// A spreadsheet workbook (.xlsx): its sheets in tab order, opened from a
// file or made in memory, and saved atomically.
//
// An opened workbook keeps the file's package in memory. Saving writes a new
// package in which only the parts that changed are new: the sheets whose
// cells or protection were changed (and in them only those cells), the
// styles part when a cell format was added, and — when a formula was
// overwritten — the calculation chain is dropped so that the spreadsheet
// program rebuilds it. Every other part keeps its compressed bytes. The file
// is replaced atomically, through symbolic links and keeping its permissions,
// owner and hard links (see file_write.h).
//
// A workbook made in memory (Create, AddSheet) is written complete on its
// first save, and is from then on like an opened one.
//
// The selection (active sheet, active cell) is kept in memory only; a save
// does not write it, so that a check leaves the workbook's views as they were.
//
// Sheets count from 0 here; the facade over it counts from 1.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cell_ref.h"
#include "workbook/error.h"
#include "workbook/package.h"
#include "workbook/sheet.h"

namespace workbook {

class Workbook {
 public:
  //! Opens an .xlsx file. Throws Error naming the file: Io when it cannot be
  //! read, NotWorkbook, Corrupt, TooLarge, Unsupported for what it holds.
  static std::unique_ptr<Workbook> Open(const std::filesystem::path& file, const Limits& limits = {});
  //! Opens a package held in memory; label names it in messages.
  static std::unique_ptr<Workbook> FromBytes(std::string bytes, const std::string& label, const Limits& limits = {});
  //! An empty workbook made in memory (add sheets before saving).
  static std::unique_ptr<Workbook> Create();

  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  //! A new worksheet at the end of the tab order. Only for workbooks made in
  //! memory and not yet saved; throws Error (Unsupported) otherwise, and
  //! (NoSuchSheet) for an empty or repeated name.
  Sheet& AddSheet(std::string_view name);

  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  //! The sheet at index (0-based). Throws Error (NoSuchSheet) out of range.
  Sheet& At(int index);
  const Sheet& At(int index) const;
  //! The index of the sheet with this name (exact), or -1.
  int IndexOf(std::string_view name) const;

  int ActiveSheet() const { return active_; }
  void SetActiveSheet(int index);

  //! True for the 1904 date system.
  bool Date1904() const { return book_.date1904; }
  //! The file name used in messages.
  const std::string& Label() const { return book_.label; }

  //! True when something changed since opening, the last save or MarkUnchanged.
  bool Changed() const;
  //! Takes the present state as the unchanged one (a workbook made in memory
  //! and handed over as if opened). Saving still writes everything.
  void MarkUnchanged();
  //! The workbook as a package (what Save writes).
  std::string ToBytes() const;
  //! Writes the workbook to file atomically (ReplaceFile). Throws Error (Io)
  //! and leaves any existing file unchanged when it fails; throws Error
  //! (Corrupt) before writing anything when a cell holds a number that is
  //! not finite. Afterwards Changed() is false.
  void Save(const std::filesystem::path& file);

 private:
  Workbook() = default;
  void Load();
  std::string FreshPackage() const;
  std::string PatchedPackage() const;

  //! Where the parts of an opened workbook are (kept for saving).
  struct Parts {
    std::string workbook, workbook_rels, styles, calc_chain;
  };

  BookContext book_;
  Parts parts_;
  std::unique_ptr<Package> package_;  // null for a workbook made in memory and not yet saved
  std::vector<std::unique_ptr<Sheet>> sheets_;
  int active_ = 0;
  Limits limits_;
};

}  // namespace workbook
