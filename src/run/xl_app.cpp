// The spreadsheet application facade over the workbook engine (see xl_app.h).
//
// States: open (cells readable and writable) -> closed (after Quit; every
// cell operation throws XlError). Save and SaveAs keep the facade open.
// The workbook window follows through Interaction::WorkbookShown (on open
// and on release) and WorkbookChanged (after a selection or a change).
#include "run/xl_app.h"

#include <utility>

#include "run/interaction.h"
#include "run/numeric.h"
#include "workbook/number_format.h"
#include "workbook/workbook.h"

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

}  // namespace

struct XlApp::Impl {
  std::unique_ptr<workbook::Workbook> wb;
  std::filesystem::path path;
  Interaction* ui = nullptr;
  bool closed = false;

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
  auto wb = Engine([&] { return workbook::Workbook::Open(file); });
  auto impl = std::make_unique<Impl>();
  impl->wb = std::move(wb);
  impl->path = file;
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
  impl->ui = ui;
  std::unique_ptr<XlApp> app(new XlApp(std::move(impl)));
  if (ui != nullptr) ui->WorkbookShown(app.get());
  return app;
}

const std::filesystem::path& XlApp::Path() const { return impl_->path; }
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
    case workbook::CellType::Empty: return {};
    case workbook::CellType::Number: return v.number;
    case workbook::CellType::Text:
    case workbook::CellType::Boolean:
    case workbook::CellType::Error: return v.text;
  }
  return {};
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
  Engine([&] { impl_->wb->Save(impl_->path); });
}

void XlApp::SaveAs(const std::filesystem::path& file) {
  impl_->CheckOpen();
  Engine([&] { impl_->wb->Save(file); });
  impl_->path = file;
}

bool XlApp::Quit() {
  if (impl_->closed) return false;
  bool saved = false;
  if (displayalerts && impl_->wb->Changed() && impl_->ui != nullptr) {
    if (impl_->ui->AskSave(impl_->path.string())) {
      try {
        Save();
        saved = true;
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
