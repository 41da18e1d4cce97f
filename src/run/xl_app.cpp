// The spreadsheet application facade over the workbook engine (see xl_app.h).
//
// States: open (cells readable and writable) -> closed (after Quit; every
// cell operation throws XlError). Save and SaveAs keep the facade open.
// The workbook window follows through Interaction::WorkbookShown (on open
// and on release) and WorkbookChanged (after a selection or a change).
//
// An .xls workbook keeps Path() on the .xls file; its save target is an
// .xlsx beside it. The first save of such a workbook writes a temporary file
// in the folder and links it to the target name, which fails instead of
// replacing a file that appeared meanwhile (the next free name is taken
// then); later saves replace the file this facade wrote.
#include "run/xl_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

#include "run/interaction.h"
#include "run/numeric.h"
#include "workbook/file_write.h"
#include "workbook/number_format.h"
#include "workbook/workbook.h"
#include "workbook/xls_biff.h"

namespace tally::run {

namespace {

// Runs an engine operation, turning its errors into XlError.
template <class F>
auto Engine(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const workbook::Error& e) {
    throw XlError(e.what());
  }
}

constexpr std::string_view kGeneralLocal = "G/標準";

// True when the file's content is an .xls compound file.
bool IsXlsFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[8] = {};
  return in.read(head, sizeof head) && workbook::LooksLikeXls(std::string_view(head, sizeof head));
}

// The first of "stem.xlsx", "stem (2).xlsx", ... beside the file that does
// not exist. Throws XlError when none of the first thousand is free.
std::filesystem::path FreeXlsxName(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  const std::string stem = file.stem().string();
  for (int n = 1; n <= 1000; ++n) {
    const std::filesystem::path candidate =
        folder / (stem + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".xlsx");
    std::error_code ec;
    if (std::filesystem::symlink_status(candidate, ec).type() == std::filesystem::file_type::not_found) {
      return candidate;
    }
  }
  throw XlError(file.string() + ": no free name for the corrected workbook beside it");
}

std::string NameOf(const std::filesystem::path& file) { return file.filename().string(); }

// A reason a workbook cannot be saved under its name: what the user reads,
// and the technical reason that follows it on its own line.
struct Blocker {
  std::string text;
  std::string detail;
  std::string Message() const { return text + "\r" + detail; }
};

// Opens the file and locks it against other runs of this program. Returns
// the descriptor, or -1 with errno (EWOULDBLOCK when another run holds it).
int OpenLocked(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

struct XlApp::Impl {
  std::unique_ptr<workbook::Workbook> wb;
  std::filesystem::path path;
  std::filesystem::path save_target;  // path, or for an .xls workbook the .xlsx beside it
  bool legacy = false;                // read from an .xls file
  bool wrote_target = false;          // save_target is a file this facade wrote
  Interaction* ui = nullptr;
  bool closed = false;
  int lock_fd = -1;                          // the locked file, held until released
  std::optional<workbook::FileStamp> stamp;  // the file as read or last saved
  std::optional<Blocker> read_only;          // why the file cannot be written, said at opening
  SaveResult last_save = SaveResult::NotAsked;

  ~Impl() { Unlock(); }
  void Unlock() {
    if (lock_fd >= 0) close(lock_fd);
    lock_fd = -1;
  }
  // Locks the file now at path (after a save replaced it, or a save under
  // another name); the lock on the former file is released.
  void Relock() {
    const auto held = lock_fd >= 0 ? workbook::StampOfFd(lock_fd) : std::nullopt;
    const auto now = workbook::StampOf(path);
    if (held && now && held->dev == now->dev && held->ino == now->ino) return;  // written in place
    const int fd = OpenLocked(path);
    Unlock();
    lock_fd = fd;
  }

  // Why the file cannot be saved under its own name now, if it cannot.
  std::optional<Blocker> WhyNotSavable() const {
    if (read_only) return read_only;
    if (legacy || !stamp) return std::nullopt;
    if (workbook::StampOf(path) != stamp) {
      return Blocker{"ブック「" + NameOf(path) +
                         "」は、開いた後にほかのプログラムで変更されています。上書きするとその変更が失われるため、"
                         "このブックには保存しません。",
                     path.string() + ": the file on disk is no longer the one read at opening"};
    }
    return std::nullopt;
  }

  // Saves an .xls workbook's corrections to save_target without replacing
  // a file this facade did not write.
  void SaveLegacy() {
    if (wrote_target) {
      Engine([&] { wb->Save(save_target); });
      return;
    }
    std::filesystem::path target = save_target;
    std::error_code ec;
    if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found) {
      target = FreeXlsxName(path);  // the chosen name was taken since the workbook was opened
    }
    std::filesystem::path temp;
    const int fd = Engine([&] { return workbook::CreateTempBeside(target.parent_path(), temp); });
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // the mode a new file gets (the save keeps the temporary file's)
    close(fd);
    struct Remove {
      const std::filesystem::path& file;
      ~Remove() { unlink(file.c_str()); }
    } remove_temp{temp};
    Engine([&] { wb->Save(temp); });
    for (int attempt = 0;; ++attempt) {
      if (link(temp.c_str(), target.c_str()) == 0) break;
      const int err = errno;
      if (err == EEXIST && attempt < 1000) {
        target = FreeXlsxName(path);  // the name was taken meanwhile
        continue;
      }
      if ((err == EPERM || err == ENOTSUP || err == ENOSYS) && !std::filesystem::exists(target)) {
        // A file system without hard links: rename, having just looked.
        if (rename(temp.c_str(), target.c_str()) == 0) break;
      }
      throw XlError(target.string() + ": cannot save the corrected workbook (" + std::strerror(err) + ")");
    }
    save_target = target;
    wrote_target = true;
  }

  void CheckOpen() const {
    if (closed) throw XlError(path.string() + ": the workbook is closed");
  }
  workbook::Sheet& Sheet(int n) const {
    CheckOpen();
    if (n < 1 || n > wb->SheetCount()) {
      throw XlError(path.string() + ": there is no sheet " + std::to_string(n) + " (the workbook has " +
                    std::to_string(wb->SheetCount()) + ")");
    }
    return wb->At(n - 1);
  }
  workbook::CellRef Ref(std::string_view address) const {
    const auto ref = workbook::ParseCellRef(address);
    if (!ref) throw XlError(path.string() + ": \"" + std::string(address) + "\" is not a cell address");
    return *ref;
  }
  void Changed() const {
    if (ui != nullptr) ui->WorkbookChanged();
  }
  // Tells the user why a cell was not written, and throws XlToldError (XlError
  // when there is no one to tell).
  [[noreturn]] void Tell(const std::string& message) const {
    if (ui == nullptr) throw XlError(message);
    ui->MsgBox(message, Buttons::Ok, Icon::Exclamation, kDefaultTitle);
    throw XlToldError(message);
  }
  // A cell of a multi-cell array formula changes only with the whole range.
  void CheckNotInArray(const workbook::Sheet& s, workbook::CellRef ref) const {
    const auto range = s.ArrayRangeAt(ref);
    if (!range) return;
    const std::string cell = workbook::CellRefText(ref);
    const std::string area = workbook::CellRefText(range->first) + ":" + workbook::CellRefText(range->second);
    Tell("セル " + cell + " は配列数式（" + area +
         "）の一部のため、修正できません。配列数式は範囲全体でしか変えられません。\r" + s.Name() + "!" + cell +
         ": part of the array formula of " + area);
  }
  // The active cell moved by (rows, cols); XlError off the sheet.
  workbook::CellRef Offset(int rows, int cols) const {
    CheckOpen();
    const workbook::CellRef at = wb->At(wb->ActiveSheet()).ActiveCell();
    const long long r = static_cast<long long>(at.row) + rows;
    const long long c = static_cast<long long>(at.col) + cols;
    if (r < 1 || r > workbook::kMaxRows || c < 1 || c > workbook::kMaxCols) {
      throw XlError(path.string() + ": the cell " + std::to_string(rows) + " rows and " + std::to_string(cols) +
                    " columns from " + workbook::CellRefText(at) + " is off the sheet");
    }
    return workbook::CellRef{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)};
  }
};

XlApp::XlApp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

XlApp::~XlApp() {
  if (impl_ && !impl_->closed && impl_->ui != nullptr) impl_->ui->WorkbookShown(nullptr);
}

std::unique_ptr<XlApp> XlApp::Open(const std::filesystem::path& file, Interaction* ui) {
  // A named pipe, a device or a folder is refused before anything opens it
  // (an open or a read could wait for ever).
  std::error_code ec;
  const auto type = std::filesystem::status(file, ec).type();
  if (!ec && type != std::filesystem::file_type::regular) {
    throw XlError("「" + NameOf(file) + "」は通常のファイルではないため、開きません。\r" + file.string() +
                  ": not a regular file (a folder, a named pipe or a device)");
  }
  auto impl = std::make_unique<Impl>();
  impl->lock_fd = OpenLocked(file);
  if (impl->lock_fd < 0 && errno == EWOULDBLOCK) {
    throw XlError("ブック「" + NameOf(file) +
                  "」は、ほかのTallyscopeが使っています。そちらを終えてから、もう一度やり直してください。\r" +
                  file.string() + ": the file is locked by another run");
  }
  if (impl->lock_fd >= 0) impl->stamp = workbook::StampOfFd(impl->lock_fd);
  const bool legacy = IsXlsFile(file);
  impl->wb = Engine([&] { return legacy ? workbook::OpenXls(file) : workbook::Workbook::Open(file); });
  impl->path = file;
  impl->legacy = legacy;
  impl->save_target = legacy ? FreeXlsxName(file) : file;
  impl->ui = ui;
  // Can the corrections be written back? Said now, before any are made.
  const std::filesystem::path real = Engine([&] { return workbook::RealFile(impl->save_target); });
  std::optional<std::string> why = legacy ? std::nullopt : workbook::WhyNotWritable(real);
  const std::filesystem::path folder = real.has_parent_path() ? real.parent_path() : std::filesystem::path(".");
  if (!why && access(folder.c_str(), W_OK | X_OK) != 0) {
    why = folder.string() + ": the folder cannot be written (" + std::strerror(errno) + ")";
  }
  if (why) {
    impl->read_only = Blocker{
        "ブック「" + NameOf(file) + "」は書き込みできないため、修正やチェック結果をこのブックに保存できません。", *why};
    if (ui != nullptr) {
      ui->MsgBox(impl->read_only->text + "修正したときは、終えるときに別の名前で保存してください。\r" + *why,
                 Buttons::Ok, Icon::Exclamation, kDefaultTitle);
    }
  }
  // Formulas whose result the file does not hold read as empty cells: the
  // user learns why such a cell is blank or flagged.
  if (ui != nullptr) {
    std::size_t count = 0;
    std::string first;
    for (int i = 0; i < impl->wb->SheetCount(); ++i) {
      const workbook::Sheet& sheet = impl->wb->At(i);
      const std::vector<workbook::CellRef> cells = sheet.FormulasWithoutValue();
      if (first.empty() && !cells.empty()) first = sheet.Name() + "!" + workbook::CellRefText(cells.front());
      count += cells.size();
    }
    if (count > 0) {
      ui->MsgBox("このブックには、計算結果が保存されていない数式のセルが " + std::to_string(count) +
                     " 個あります（最初は " + first +
                     "）。これらのセルは空白として読まれます。表計算ソフトで再計算して保存してから、チェックしてくだ"
                     "さい。\r" +
                     file.string() + ": " + std::to_string(count) + " formula cells without a stored result",
                 Buttons::Ok, Icon::Exclamation, kDefaultTitle);
    }
  }
  std::unique_ptr<XlApp> app(new XlApp(std::move(impl)));
  if (ui != nullptr) ui->WorkbookShown(app.get());
  return app;
}

std::unique_ptr<XlApp> XlApp::Adopt(std::unique_ptr<workbook::Workbook> wb, const std::filesystem::path& file,
                                    Interaction* ui) {
  if (!wb || wb->SheetCount() == 0) throw XlError(file.string() + ": a workbook needs at least one sheet");
  wb->MarkUnchanged();
  auto impl = std::make_unique<Impl>();
  impl->wb = std::move(wb);
  impl->path = file;
  impl->save_target = file;
  impl->ui = ui;
  std::unique_ptr<XlApp> app(new XlApp(std::move(impl)));
  if (ui != nullptr) ui->WorkbookShown(app.get());
  return app;
}

const std::filesystem::path& XlApp::Path() const { return impl_->path; }
bool XlApp::IsLegacy() const { return impl_->legacy; }
const std::filesystem::path& XlApp::SaveTarget() const { return impl_->save_target; }
workbook::Workbook& XlApp::Book() { return *impl_->wb; }
const workbook::Workbook& XlApp::Book() const { return *impl_->wb; }

int XlApp::SheetsCount() const {
  impl_->CheckOpen();
  return impl_->wb->SheetCount();
}

std::string XlApp::SheetName(int n) const { return impl_->Sheet(n).Name(); }

Variant XlApp::Value(int sheet, std::string_view address) const {
  const workbook::CellValue v = impl_->Sheet(sheet).Value(impl_->Ref(address));
  switch (v.type) {
    case workbook::CellType::Empty:
      return {};
    case workbook::CellType::Number:
      return v.number;
    case workbook::CellType::Text:
    case workbook::CellType::Boolean:
    case workbook::CellType::Error:
      return v.text;
  }
  return {};
}

std::vector<XlApp::BlockCell> XlApp::ReadBlock(int sheet, const std::vector<long>& rows,
                                               const std::vector<std::string>& columns) const {
  const workbook::Sheet& s = impl_->Sheet(sheet);
  std::vector<std::uint32_t> row_numbers;
  std::vector<std::uint32_t> col_numbers;
  for (const long r : rows) {
    if (r < 1 || r > static_cast<long>(workbook::kMaxRows)) {
      throw XlError(impl_->path.string() + ": there is no row " + std::to_string(r));
    }
    row_numbers.push_back(static_cast<std::uint32_t>(r));
  }
  for (const std::string& letters : columns) col_numbers.push_back(impl_->Ref(letters + "1").col);
  std::vector<workbook::Sheet::BlockCell> cells;
  s.ReadBlock(row_numbers, col_numbers, cells);
  std::vector<BlockCell> out(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const workbook::CellValue& v = cells[i].value;
    out[i].text_format = cells[i].text_format;
    switch (v.type) {
      case workbook::CellType::Empty:
        break;
      case workbook::CellType::Number:
        out[i].value = v.number;
        break;
      case workbook::CellType::Text:
      case workbook::CellType::Boolean:
      case workbook::CellType::Error:
        out[i].value = v.text;
        break;
    }
  }
  return out;
}

std::uint64_t XlApp::SheetRevision(int sheet) const { return impl_->Sheet(sheet).Revision(); }

std::string XlApp::Text(int sheet, std::string_view address) const {
  return impl_->Sheet(sheet).Text(impl_->Ref(address));
}

void XlApp::SetValue(int sheet, std::string_view address, const Variant& v) {
  workbook::Sheet& s = impl_->Sheet(sheet);
  const workbook::CellRef ref = impl_->Ref(address);
  impl_->CheckNotInArray(s, ref);
  std::optional<double> number;
  if (v.IsNumber()) {
    number = v.Number();
  } else if (!v.IsBlank() && !s.IsTextFormatted(ref)) {
    number = ParseNumeric(v.Text());  // as typing it would
  }
  if (number && !std::isfinite(*number)) {
    // No workbook can hold it: the cell keeps its value, and the user is told.
    const std::string cell = workbook::CellRefText(ref);
    impl_->Tell("セル " + cell + " に書き込む数値が大きすぎるため、書き込みませんでした。セルの値は元のままです。\r" +
                s.Name() + "!" + cell + ": the number is out of range and cannot be written into a workbook");
  }
  Engine([&] {
    if (v.IsBlank()) {
      s.Clear(ref);
    } else if (number) {
      s.SetNumber(ref, *number);
    } else {
      s.SetText(ref, v.Text());
    }
  });
  impl_->Changed();
}

void XlApp::ClearContents(int sheet, std::string_view address) {
  workbook::Sheet& s = impl_->Sheet(sheet);
  const workbook::CellRef ref = impl_->Ref(address);
  impl_->CheckNotInArray(s, ref);
  Engine([&] { s.Clear(ref); });
  impl_->Changed();
}

std::string XlApp::NumberFormatLocal(int sheet, std::string_view address) const {
  const std::string code = impl_->Sheet(sheet).FormatCode(impl_->Ref(address));
  return workbook::IsGeneralCode(code) ? std::string(kGeneralLocal) : code;
}

void XlApp::SetNumberFormatLocal(int sheet, std::string_view address, std::string_view format) {
  workbook::Sheet& s = impl_->Sheet(sheet);
  const workbook::CellRef ref = impl_->Ref(address);
  Engine([&] { s.SetFormatCode(ref, format); });
  impl_->Changed();
}

void XlApp::Activate(int sheet) {
  impl_->Sheet(sheet);
  impl_->wb->SetActiveSheet(sheet - 1);
  impl_->Changed();
}

void XlApp::Select(int sheet, std::string_view address) {
  workbook::Sheet& s = impl_->Sheet(sheet);
  const workbook::CellRef ref = impl_->Ref(address);
  impl_->wb->SetActiveSheet(sheet - 1);
  s.SetActiveCell(ref);
  impl_->Changed();
}

int XlApp::ActiveSheet() const {
  impl_->CheckOpen();
  return impl_->wb->ActiveSheet() + 1;
}

std::string XlApp::ActiveCell() const {
  impl_->CheckOpen();
  return workbook::CellRefText(impl_->wb->At(impl_->wb->ActiveSheet()).ActiveCell());
}

std::string XlApp::OffsetAddress(int rows, int cols) const {
  return workbook::CellRefText(impl_->Offset(rows, cols), true);
}

void XlApp::SetOffsetValue(int rows, int cols, const Variant& v) {
  SetValue(ActiveSheet(), workbook::CellRefText(impl_->Offset(rows, cols)), v);
}

Variant XlApp::OffsetValue(int rows, int cols) const {
  return Value(ActiveSheet(), workbook::CellRefText(impl_->Offset(rows, cols)));
}

std::string XlApp::OffsetText(int rows, int cols) const {
  return Text(ActiveSheet(), workbook::CellRefText(impl_->Offset(rows, cols)));
}

void XlApp::Unprotect(int sheet, std::string_view password) {
  workbook::Sheet& s = impl_->Sheet(sheet);
  Engine([&] { s.Unprotect(password); });
  impl_->Changed();
}

void XlApp::Protect(int sheet, std::string_view password) {
  workbook::Sheet& s = impl_->Sheet(sheet);
  Engine([&] { s.Protect(password); });
  impl_->Changed();
}

bool XlApp::IsProtected(int sheet) const { return impl_->Sheet(sheet).IsProtected(); }

bool XlApp::Changed() const { return !impl_->closed && impl_->wb->Changed(); }

std::optional<std::string> XlApp::WhyNotSavable() const {
  const auto why = impl_->WhyNotSavable();
  if (!why) return std::nullopt;
  return why->Message();
}

SaveResult XlApp::LastSave() const { return impl_->last_save; }

void XlApp::Save() {
  impl_->CheckOpen();
  if (const auto why = impl_->WhyNotSavable()) throw XlError(why->Message());
  if (impl_->legacy) {
    impl_->SaveLegacy();
    return;
  }
  Engine([&] { impl_->wb->Save(impl_->path); });
  impl_->stamp = workbook::StampOf(impl_->path);
  impl_->Relock();
}

void XlApp::SaveAs(const std::filesystem::path& file) {
  impl_->CheckOpen();
  std::error_code ec;
  if (impl_->legacy && std::filesystem::equivalent(file, impl_->path, ec)) {
    throw XlError(file.string() + ": the .xls workbook is not written; save its corrections as .xlsx");
  }
  if (!impl_->legacy && std::filesystem::equivalent(file, impl_->path, ec)) {
    Save();  // its own file: with every check of a save
    return;
  }
  Engine([&] { impl_->wb->Save(file); });
  impl_->path = file;
  impl_->save_target = file;
  impl_->legacy = false;
  impl_->wrote_target = false;
  impl_->read_only.reset();
  impl_->stamp = workbook::StampOf(file);
  impl_->Relock();
}

bool XlApp::Quit() {
  if (impl_->closed) return false;
  Impl& d = *impl_;
  d.last_save = SaveResult::NotAsked;
  if (displayalerts && d.wb->Changed() && d.ui != nullptr) {
    std::optional<Blocker> blocker = d.WhyNotSavable();
    if (!blocker) {
      if (!d.ui->AskSave(d.path.string())) {
        d.last_save = SaveResult::Declined;
      } else {
        try {
          Save();
          d.last_save = SaveResult::Saved;
          if (d.legacy) {
            d.ui->MsgBox("元のブック「" + d.path.filename().string() + "」は変更せず、修正したブックを「" +
                             d.save_target.filename().string() + "」として保存しました。\r" + d.save_target.string(),
                         Buttons::Ok, Icon::Information, kDefaultTitle);
          }
        } catch (const XlError& e) {
          // The workbook could not be saved; the file on disk is as it was.
          d.last_save = SaveResult::Failed;
          blocker = Blocker{"ブックを保存できませんでした。", e.what()};
        }
      }
    }
    if (blocker) {
      // Not under its own name: another name is offered, until one is
      // saved or the user chooses none.
      const SaveResult failed = d.last_save == SaveResult::Failed ? SaveResult::Failed : SaveResult::NotSaved;
      d.ui->MsgBox(blocker->text + "\r修正したブックは、別の名前で保存できます。\r" + blocker->detail, Buttons::Ok,
                   Icon::Critical, kDefaultTitle);
      d.last_save = failed;
      for (int tries = 0; tries < 10 && d.last_save != SaveResult::Saved; ++tries) {
        const auto other = d.ui->AskSaveAs(d.path.string());
        if (!other) break;
        try {
          SaveAs(std::filesystem::path(*other));
          d.last_save = SaveResult::Saved;
          d.ui->MsgBox("修正したブックを「" + NameOf(d.path) + "」として保存しました。\r" + d.path.string(),
                       Buttons::Ok, Icon::Information, kDefaultTitle);
        } catch (const XlError& e) {
          d.ui->MsgBox(std::string("ブックを保存できませんでした。\r") + e.what(), Buttons::Ok, Icon::Critical,
                       kDefaultTitle);
        }
      }
      if (d.last_save != SaveResult::Saved) {
        d.ui->MsgBox("ブック「" + NameOf(d.path) + "」への修正は保存されていません。", Buttons::Ok, Icon::Exclamation,
                     kDefaultTitle);
      }
    }
  }
  d.closed = true;
  d.Unlock();
  if (d.ui != nullptr) d.ui->WorkbookShown(nullptr);
  return d.last_save == SaveResult::Saved;
}

bool XlApp::IsClosed() const { return impl_->closed; }

}  // namespace tally::run
