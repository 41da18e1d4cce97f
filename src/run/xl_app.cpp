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

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <utility>

#include "run/interaction.h"
#include "run/numeric.h"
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

}  // namespace

struct XlApp::Impl {
  std::unique_ptr<workbook::Workbook> wb;
  std::filesystem::path path;
  std::filesystem::path save_target;  // path, or for an .xls workbook the .xlsx beside it
  bool legacy = false;                // read from an .xls file
  bool wrote_target = false;          // save_target is a file this facade wrote
  Interaction* ui = nullptr;
  bool closed = false;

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
    std::mt19937_64 rng(std::random_device{}());
    const std::filesystem::path temp =
        target.parent_path() / ("." + target.filename().string() + ".new-" + std::to_string(rng() % 1000000000));
    Engine([&] { wb->Save(temp); });
    struct Remove {
      const std::filesystem::path& file;
      ~Remove() { unlink(file.c_str()); }
    } remove_temp{temp};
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
  const bool legacy = IsXlsFile(file);
  auto wb = Engine([&] { return legacy ? workbook::OpenXls(file) : workbook::Workbook::Open(file); });
  auto impl = std::make_unique<Impl>();
  impl->wb = std::move(wb);
  impl->path = file;
  impl->legacy = legacy;
  impl->save_target = legacy ? FreeXlsxName(file) : file;
  impl->ui = ui;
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

std::string XlApp::Text(int sheet, std::string_view address) const {
  return impl_->Sheet(sheet).Text(impl_->Ref(address));
}

void XlApp::SetValue(int sheet, std::string_view address, const Variant& v) {
  workbook::Sheet& s = impl_->Sheet(sheet);
  const workbook::CellRef ref = impl_->Ref(address);
  Engine([&] {
    if (v.IsBlank()) {
      s.Clear(ref);
    } else if (v.IsNumber()) {
      s.SetNumber(ref, v.Number());
    } else if (const auto number = s.IsTextFormatted(ref) ? std::nullopt : ParseNumeric(v.Text())) {
      s.SetNumber(ref, *number);  // as typing it would
    } else {
      s.SetText(ref, v.Text());
    }
  });
  impl_->Changed();
}

void XlApp::ClearContents(int sheet, std::string_view address) {
  workbook::Sheet& s = impl_->Sheet(sheet);
  const workbook::CellRef ref = impl_->Ref(address);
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

void XlApp::Save() {
  impl_->CheckOpen();
  if (impl_->legacy) {
    impl_->SaveLegacy();
  } else {
    Engine([&] { impl_->wb->Save(impl_->path); });
  }
}

void XlApp::SaveAs(const std::filesystem::path& file) {
  impl_->CheckOpen();
  std::error_code ec;
  if (impl_->legacy && std::filesystem::equivalent(file, impl_->path, ec)) {
    throw XlError(file.string() + ": the .xls workbook is not written; save its corrections as .xlsx");
  }
  Engine([&] { impl_->wb->Save(file); });
  impl_->path = file;
  impl_->save_target = file;
  impl_->legacy = false;
  impl_->wrote_target = false;
}

bool XlApp::Quit() {
  if (impl_->closed) return false;
  bool saved = false;
  if (displayalerts && impl_->wb->Changed() && impl_->ui != nullptr) {
    if (impl_->ui->AskSave(impl_->path.string())) {
      try {
        Save();
        saved = true;
        if (impl_->legacy) {
          impl_->ui->MsgBox("元のブック「" + impl_->path.filename().string() + "」は変更せず、修正したブックを「" +
                                impl_->save_target.filename().string() + "」として保存しました。\r" +
                                impl_->save_target.string(),
                            Buttons::Ok, Icon::Information, kDefaultTitle);
        }
      } catch (const XlError& e) {
        // The workbook could not be saved; the file on disk is as it was.
        impl_->ui->MsgBox(std::string("ブックを保存できませんでした。\r") + e.what(), Buttons::Ok, Icon::Critical,
                          kDefaultTitle);
      }
    }
  }
  impl_->closed = true;
  if (impl_->ui != nullptr) impl_->ui->WorkbookShown(nullptr);
  return saved;
}

bool XlApp::IsClosed() const { return impl_->closed; }

}  // namespace tally::run
