// What the fuzz targets share: a front end that answers every window at
// once, the errors a layer may legitimately raise for hostile data, and a
// walk that reads every cell of a workbook the way the program reads them.
//
// A target catches only the error types of the layer it drives. Anything
// else (a standard library exception such as std::out_of_range from a
// vector, an allocation failure, a trap of a property check) escapes to
// libFuzzer, which reports it as a crash: a user would see it as an
// unreadable message or a dead program.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/engine.h"
#include "run/errors.h"
#include "run/interaction.h"
#include "run/silent_interaction.h"
#include "run/state.h"
#include "run/vb_array.h"
#include "run/xl_app.h"
#include "workbook/cell_ref.h"
#include "workbook/workbook.h"

namespace tally::fuzz {

//! Answers every window with the answer that lets a run go on.
using SilentUi = run::SilentInteraction;

//! A new folder under base for the files of this process, removed when the
//! process exits normally.
inline std::filesystem::path ProcessFolder(const std::filesystem::path& base, const std::string& prefix) {
  std::string tmpl = (base / (prefix + "-XXXXXX")).string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  // The list outlives the static objects that exit destroys.
  static auto* folders = new std::vector<std::filesystem::path>();
  if (folders->empty()) {
    std::atexit([] {
      for (const auto& f : *folders) {
        std::error_code ec;
        std::filesystem::remove_all(f, ec);
      }
    });
  }
  folders->push_back(tmpl);
  return tmpl;
}

//! True for the errors through which the program's layers report bad data
//! with a readable message (the driver shows them and goes on).
inline bool IsProgramError(const std::exception& e) {
  return dynamic_cast<const run::EndProgram*>(&e) != nullptr ||
         dynamic_cast<const run::SubscriptError*>(&e) != nullptr || dynamic_cast<const run::XlError*>(&e) != nullptr ||
         dynamic_cast<const db::DbError*>(&e) != nullptr || dynamic_cast<const workbook::Error*>(&e) != nullptr;
}

//! Runs step; a program error is what the program would show, anything
//! else escapes.
template <typename F>
void Step(F&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    if (!IsProgramError(e)) throw;
  }
}

//! Reads every stored cell of every sheet (at most `cap` per sheet): its
//! value, displayed text, format, lock and formula flags, then a few cells
//! that are not stored, as the checks read empty cells too.
inline void ReadEveryCell(const workbook::Workbook& wb, std::size_t cap = 20000) {
  volatile std::size_t sink = 0;
  for (int s = 0; s < wb.SheetCount(); ++s) {
    const workbook::Sheet& sheet = wb.At(s);
    sink = sink + sheet.Name().size();
    std::size_t n = 0;
    for (const workbook::CellRef ref : sheet.StoredCells()) {
      if (++n > cap) break;
      const workbook::CellValue v = sheet.Value(ref);
      sink = sink + v.text.size() + static_cast<std::size_t>(v.type);
      sink = sink + sheet.Text(ref).size() + sheet.FormatCode(ref).size();
      sink = sink + sheet.IsTextFormatted(ref) + sheet.IsLocked(ref) + sheet.HasFormula(ref);
    }
    for (std::uint32_t r = 1; r <= 16; r += 5) {
      for (std::uint32_t c = 1; c <= 8; c += 3) sink = sink + sheet.Text(workbook::CellRef{r, c}).size();
    }
    if (const auto used = sheet.UsedRange()) sink = sink + used->second.row;
  }
}

//! The same through the spreadsheet facade, then the writes a run makes:
//! a value into every stored cell of the first sheet (at most `cap`), the
//! stamp under protection, and the package the save would write, which must
//! open again.
inline void DriveFacade(std::unique_ptr<workbook::Workbook> wb, std::size_t cap = 2000) {
  auto xl = run::XlApp::Adopt(std::move(wb), "fuzz.xlsx", nullptr);
  for (int s = 1; s <= xl->SheetsCount(); ++s) {
    Step([&] { (void)xl->SheetName(s); });
    std::size_t n = 0;
    for (const workbook::CellRef ref : xl->Book().At(s - 1).StoredCells()) {
      if (++n > cap) break;
      const std::string a = workbook::CellRefText(ref);
      Step([&] { (void)xl->Value(s, a); });
      Step([&] { (void)xl->Text(s, a); });
      Step([&] { (void)xl->NumberFormatLocal(s, a); });
      if (s == 1) Step([&] { xl->SetValue(s, a, run::Variant(12.5)); });
    }
  }
  if (xl->SheetsCount() >= 1) {
    Step([&] {
      xl->Unprotect(1, "Tarmin");
      xl->SetValue(1, "A15", run::Variant(std::string("Verified001")));
      xl->Protect(1, "Tarmin");
    });
  }
  std::string saved;
  Step([&] { saved = xl->Book().ToBytes(); });
  if (!saved.empty()) {
    // What we write we must read: a save that cannot be opened again loses
    // the workbook.
    try {
      const auto again = workbook::Workbook::FromBytes(std::move(saved), "fuzz-saved.xlsx");
      ReadEveryCell(*again, 200);
    } catch (const workbook::Error& e) {
      std::fprintf(stderr, "the saved workbook does not open again: %s\n", e.what());
      __builtin_trap();
    }
  }
}

}  // namespace tally::fuzz
