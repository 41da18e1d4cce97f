// make_samples: writes the sample institution's workbooks from their
// readable descriptions, once clean and once with the planted faults.
//
//   make_samples --institution institution.txt --faults FAULTS.md --out DIR DESCRIPTION.txt...
//
// writes DIR/clean/<file> and DIR/faults/<file> for every description (the
// faults set holds every workbook, so that a folder run sees the tables the
// faulty ones are compared with). Workbooks already in those folders that no
// description names are removed. The workbooks are made with the workbook
// engine's in-memory creation and written with its atomic save.
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "sample_description.h"
#include "workbook/workbook.h"

namespace {

namespace fs = std::filesystem;

void Write(const samples::BookDesc& book, const samples::Institution& inst, const fs::path& file) {
  auto wb = workbook::Workbook::Create();
  for (const samples::SheetDesc& desc : book.sheets) {
    workbook::Sheet& sheet = wb->AddSheet(desc.name);
    for (const auto& [key, value] : desc.cells) {
      const workbook::CellRef ref = workbook::CellRef::FromKey(key);
      if (const auto* n = std::get_if<double>(&value)) sheet.SetNumber(ref, *n);
      if (const auto* t = std::get_if<std::string>(&value)) sheet.SetText(ref, *t);
    }
    for (const auto& [key, code] : desc.formats) sheet.SetFormatCode(workbook::CellRef::FromKey(key), code);
    for (const samples::Range& r : desc.unlocked) {
      for (std::uint32_t row = r.first.row; row <= r.last.row; ++row) {
        for (std::uint32_t col = r.first.col; col <= r.last.col; ++col) sheet.SetLocked({row, col}, false);
      }
    }
    if (desc.protect) sheet.Protect(inst.sheet_password);
  }
  wb->Save(file);
}

// Makes the folder and removes the workbooks in it that are not to be written.
void Prepare(const fs::path& folder, const std::set<std::string>& keep) {
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && entry.path().extension() == ".xlsx" && keep.count(name) == 0) {
      fs::remove(entry.path());
    }
  }
}

int Usage() {
  std::cerr << "Usage: make_samples --institution FILE --faults FAULTS.md --out DIR DESCRIPTION.txt...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path institution_file;
  fs::path faults_file;
  fs::path out;
  std::vector<fs::path> descriptions;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--institution" || a == "--faults" || a == "--out") && i + 1 < argc) {
      (a == "--institution" ? institution_file : a == "--faults" ? faults_file : out) = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      descriptions.emplace_back(a);
    }
  }
  if (institution_file.empty() || faults_file.empty() || out.empty() || descriptions.empty()) return Usage();

  try {
    const samples::Institution inst = samples::ReadInstitution(institution_file);
    std::vector<samples::BookDesc> books;
    std::set<std::string> names;
    for (const fs::path& d : descriptions) {
      books.push_back(samples::ReadBook(d, inst));
      if (!names.insert(books.back().file).second) {
        throw samples::DescriptionError(d.string() + ": a second description of " + books.back().file);
      }
    }

    // Every input is read and checked before anything is written.
    std::vector<samples::BookDesc> faulty = books;
    const std::vector<std::string> changed = samples::ApplyFaults(faults_file, faulty);

    Prepare(out / "clean", names);
    for (const auto& book : books) Write(book, inst, out / "clean" / book.file);
    Prepare(out / "faults", names);
    for (const auto& book : faulty) Write(book, inst, out / "faults" / book.file);

    std::cout << "Wrote " << books.size() << " clean workbooks to " << (out / "clean").string() << " and "
              << books.size() << " to " << (out / "faults").string() << " (" << changed.size()
              << " with planted faults)\n";
  } catch (const samples::DescriptionError& e) {
    std::cerr << "make_samples: " << e.what() << "\n";
    return 1;
  } catch (const workbook::Error& e) {
    std::cerr << "make_samples: " << e.what() << "\n";
    return 1;
  } catch (const fs::filesystem_error& e) {
    std::cerr << "make_samples: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
