// The engine against real workbooks that other programs wrote: files from the
// public test data of several spreadsheet libraries (tests/data/realworld,
// with PROVENANCE.txt). Each is opened as the program opens a file; the
// displayed texts are those the spreadsheet program shows where known, else
// what LibreOffice shows "as shown". The .xlsx that the program writes for an
// .xls workbook's corrections is read back by openpyxl and by LibreOffice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/support.h"
#include "workbook/error.h"
#include "workbook/workbook.h"
#include "workbook/xls_biff.h"

namespace {

using tally::test::ReadFile;
using tally::test::RunCommand;
using tally::test::TempDir;
using workbook::CellAt;
using workbook::CellType;

constexpr const char* kPython = "/usr/bin/python3";

std::filesystem::path RealWorld(const std::string& name) {
  return std::filesystem::path(TALLYSCOPE_TEST_DATA) / "realworld" / name;
}

// Opens a file as the program does: by its content, an .xls compound file or
// an xlsx package.
std::unique_ptr<workbook::Workbook> OpenAsTheProgramDoes(const std::filesystem::path& file) {
  return workbook::LooksLikeXls(ReadFile(file).substr(0, 8)) ? workbook::OpenXls(file) : workbook::Workbook::Open(file);
}

const workbook::Sheet& SheetNamed(const workbook::Workbook& wb, const std::string& name) {
  const int i = wb.IndexOf(name);
  if (i < 0) throw std::runtime_error("no sheet " + name);
  return wb.At(i);
}

struct ShownCase {
  const char* file;
  const char* sheet;
  const char* cell;
  const char* shown;
};

const ShownCase kShown[] = {
    // Elapsed time in a 1904 workbook; its dates keep the 1904 offset.
    {"calamine-date_1904.xls", "Sheet1", "A3", "255:10:10"},
    {"calamine-date_1904.xlsx", "Sheet1", "A3", "255:10:10"},
    {"calamine-date_1904.xls", "Sheet1", "A1", "2021-01-01"},
    {"calamine-date_1904.xlsx", "Sheet1", "A2", "2021-01-02"},
    // Scaling commas after the decimal point ([>999999]#.000,,"M";[>999]#.000,"K";#.000).
    {"poi-FormatKM.xls", "Sheet1", "D2", "1.020"},
    {"poi-FormatKM.xls", "Sheet1", "D6", "1.021K"},
    {"poi-FormatKM.xls", "Sheet1", "D9", "1.021M"},
    {"poi-FormatKM.xlsx", "Sheet1", "D6", "1.021K"},
    {"poi-FormatKM.xlsx", "Sheet1", "D8", "102.102K"},
    {"poi-FormatKM.xlsx", "Sheet1", "D12", "1021.021M"},
    // Built-in formats 37-40: a positive number keeps its pad space.
    {"poi-15556.xls", "2270-170-1", "CK10", "3.61 "},
    {"poi-15556.xls", "2270-170-2", "CK10", "3.61 "},
    {"poi-47251_1.xls", "Sheet1", "M16", "57.86 "},
    // Cells of type d (ISO 8601) under their date formats.
    {"calamine-date_iso.xlsx", "Sheet", "A1", "2021-01-01"},
    {"calamine-date_iso.xlsx", "Sheet", "A2", "2021-01-01 10:10:10"},
    {"calamine-date_iso.xlsx", "Sheet", "A3", "10:10:10"},
    {"phpss-explicitdate.xlsx", "Sheet", "B3", "2021-12-31"},
    // Built-in format 14 in its Japanese form (LibreOffice shows its own
    // locale's form, 1/1/1990).
    {"poi-SimpleStrict.xlsx", "Sheet Number 2", "A4", "1990/1/1"},
    // Kanji numerals and native digits.
    {"poi-49273.xlsx", "Sheet1", "K1", "一万二千三百二十三"},
    {"poi-right-to-left.xlsx", "عربى", "A2", "١٢٣"},
    {"poi-right-to-left.xlsx", "English", "A2", "123"},
    // Odd cells read as empty; the rest of the sheet as LibreOffice shows it.
    {"calamine-empty_shared_string_value.xlsx", "Sheet1", "B2", ""},
    {"calamine-empty_shared_string_value.xlsx", "Sheet1", "C2", "Active"},
    {"calamine-empty_shared_string_value.xlsx", "Sheet1", "B3", "Berlin"},
    {"phpss-blankcell.xlsx", "Sheet1", "B2", ""},
    {"phpss-blankcell.xlsx", "Sheet1", "C3", "C3"},
    {"poi-64508.xlsx", "sheet1", "E2", ""},
    {"poi-64508.xlsx", "sheet1", "C2", "08.06.2020"},
    {"poi-64508.xlsx", "sheet1", "G2", "2.000"},
    {"phpss-explicitdate.xlsx", "Sheet", "D3", ""},
    {"poi-56702.xlsx", "Sheet1", "H9", ""},
    {"poi-56702.xlsx", "Sheet1", "I9", "No"},
    {"poi-56702.xlsx", "Sheet1", "E2", "57000"},
    {"poi-61045_govdocs1_626534.xls", "Sheet1", "D12", "562"},
    {"poi-61045_govdocs1_626534.xls", "Sheet1", "M14", "117,290"},
    // .xls: texts of array and table formulas, formulas under an old record type.
    {"poi-testArraysAndTables.xls", "Sheet1", "C27", "103a"},
    {"poi-testArraysAndTables.xls", "Sheet1", "D27", "104a"},
    {"poi-testArraysAndTables.xls", "Sheet1", "C41", "9aa"},
    {"poi-WrongFormulaRecordType.xls", "Sheet 1 - Table 1 - Table 1 - T", "A4", "3"},
    {"poi-WrongFormulaRecordType.xls", "Sheet 1 - Table 1 - Table 1 - T", "B4", "2"},
    {"poi-WrongFormulaRecordType.xls", "Sheet 1 - Table 1 - Table 1 - T", "C4", "Jan 2, 2009"},
};

TEST(RealWorld, ShowsTheCellsOfWorkbooksOthersWrote) {
  std::map<std::string, std::unique_ptr<workbook::Workbook>> open;
  for (const ShownCase& c : kShown) {
    SCOPED_TRACE(std::string(c.file) + " " + c.sheet + "!" + c.cell);
    auto& wb = open[c.file];
    if (!wb) {
      ASSERT_NO_THROW(wb = OpenAsTheProgramDoes(RealWorld(c.file)));
    }
    EXPECT_EQ(SheetNamed(*wb, c.sheet).Text(CellAt(c.cell)), c.shown);
  }
}

TEST(RealWorld, ReadsTheValuesBehindTheTexts) {
  // An ISO date is the serial number of that date and time.
  const auto iso = OpenAsTheProgramDoes(RealWorld("calamine-date_iso.xlsx"));
  const auto a2 = iso->At(0).Value(CellAt("A2"));
  EXPECT_EQ(a2.type, CellType::Number);
  EXPECT_NEAR(a2.number, 44197 + (10 * 3600 + 10 * 60 + 10) / 86400.0, 1e-9);
  EXPECT_NEAR(iso->At(0).Value(CellAt("A3")).number, (10 * 3600 + 10 * 60 + 10) / 86400.0, 1e-9);
  const auto strict = OpenAsTheProgramDoes(RealWorld("poi-SimpleStrict.xlsx"));
  EXPECT_EQ(SheetNamed(*strict, "Sheet Number 2").Value(CellAt("A4")).number, 32874);
  // A 1904 workbook keeps its duration as it is.
  const auto d1904 = OpenAsTheProgramDoes(RealWorld("calamine-date_1904.xls"));
  EXPECT_TRUE(d1904->Date1904());
  EXPECT_DOUBLE_EQ(d1904->At(0).Value(CellAt("A3")).number, 10.632060185185185);
  // A formula cell with an empty value element is empty, not a failure.
  const auto explicit_date = OpenAsTheProgramDoes(RealWorld("phpss-explicitdate.xlsx"));
  EXPECT_EQ(explicit_date->At(0).Value(CellAt("D3")).type, CellType::Empty);
  EXPECT_TRUE(explicit_date->At(0).HasFormula(CellAt("D3")));
  // A macro module listed without a part is kept as a sheet without cells.
  const auto modules = OpenAsTheProgramDoes(RealWorld("poi-60825.xlsx"));
  ASSERT_EQ(modules->SheetCount(), 2);
  EXPECT_EQ(modules->At(1).Name(), "Module");
  EXPECT_EQ(modules->At(1).Kind(), workbook::SheetKind::Other);
  EXPECT_EQ(modules->At(1).Value(CellAt("A1")).type, CellType::Empty);
  // The texts of table formulas are their cached results, numbers stay numbers.
  const auto tables = OpenAsTheProgramDoes(RealWorld("poi-testArraysAndTables.xls"));
  EXPECT_EQ(tables->At(0).Value(CellAt("C41")).type, CellType::Text);
  EXPECT_EQ(tables->At(0).Value(CellAt("C16")).number, 12);
}

struct RefusalCase {
  const char* file;
  const char* says;  // what the message must say the file is
  bool also_as_xls;  // the .xls reader takes it too (a compound file, or a .xls by name)
};

TEST(RealWorld, RefusesWithAMessageThatSaysWhatTheFileIs) {
  const RefusalCase cases[] = {
      {"calamine-pass_protected.xlsx", "is an encrypted xlsx workbook (it has a password to open)", true},
      {"poi-58616.xlsx", "is an encrypted xlsx workbook (it has a password to open)", true},
      {"poi-testEXCEL_4.xls", "is in an old spreadsheet format (a BIFF2 to BIFF4 workbook", true},
      {"xlrd-sample.xlsb", "is a binary workbook (.xlsb), which cannot be read", false},
      {"poi-sample-beta.xlsx", "is in the pre-release form of the xlsx format (2006 beta)", false},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.file);
    const auto file = RealWorld(c.file);
    // Whichever reader the file reaches says the same.
    std::vector<std::function<void()>> opens = {[&] { OpenAsTheProgramDoes(file); },
                                                [&] { workbook::Workbook::Open(file); }};
    if (c.also_as_xls) opens.emplace_back([&] { workbook::OpenXls(file); });
    for (const auto& open : opens) {
      try {
        open();
        ADD_FAILURE() << "opened";
      } catch (const workbook::Error& e) {
        EXPECT_EQ(e.kind(), workbook::ErrorKind::Unsupported) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
      }
    }
  }
}

// The .xls workbooks named above, each saved as the .xlsx of its corrections
// (one cell changed where a sheet takes it), then read by openpyxl and by
// LibreOffice: both must find every sheet and the engine's values.
TEST(RealWorld, TheXlsxWrittenForAnXlsOpensElsewhereWithItsValues) {
  const std::vector<std::string> sources = {
      "calamine-any_sheets.xls",       "calamine-date_1904.xls", "poi-15556.xls",
      "poi-44010-SingleChart.xls",     "poi-45322.xls",          "poi-47251_1.xls",
      "poi-61045_govdocs1_626534.xls", "poi-FormatKM.xls",       "poi-WrongFormulaRecordType.xls",
      "poi-testArraysAndTables.xls",
  };
  TempDir dir;
  std::vector<std::filesystem::path> saved;
  std::map<std::string, std::unique_ptr<workbook::Workbook>> books;
  for (const std::string& name : sources) {
    auto wb = workbook::OpenXls(RealWorld(name));
    for (int i = 0; i < wb->SheetCount(); ++i) {
      workbook::Sheet& s = wb->At(i);
      if (s.Kind() == workbook::SheetKind::Worksheet && !s.IsProtected()) {
        s.SetNumber(CellAt("AD300"), 42);
        break;
      }
    }
    const auto file = dir / (std::filesystem::path(name).stem().string() + ".xlsx");
    wb->Save(file);
    saved.push_back(file);
    books[file.filename().string()] = std::move(wb);
  }

  // openpyxl: every sheet with its kind, every cell's cached value (dates
  // as serial numbers of the workbook's date system).
  const std::string script =
      "import sys, json, datetime, zipfile, openpyxl\n"
      "import xml.etree.ElementTree as ET\n"
      "from openpyxl.utils.datetime import to_excel\n"
      "out = {}\n"
      "for f in sys.argv[1:]:\n"
      "    wb = openpyxl.load_workbook(f, data_only=True)\n"
      "    book = {}\n"
      "    for ws in wb.worksheets + wb.chartsheets:\n"
      "        cells = {}\n"
      "        if hasattr(ws, 'iter_rows'):\n"
      "            for row in ws.iter_rows():\n"
      "                for c in row:\n"
      "                    v = c.value\n"
      "                    if v is None: continue\n"
      "                    if isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):\n"
      "                        v = float(to_excel(v, wb.epoch))\n"
      "                    cells[c.coordinate] = v\n"
      "        book[ws.title] = {'chart': not hasattr(ws, 'iter_rows'), 'cells': cells}\n"
      "    styles = ET.fromstring(zipfile.ZipFile(f).read('xl/styles.xml'))\n"
      "    ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
      "    named = {int(n.get('numFmtId')) for n in styles.iter(ns + 'numFmt')}\n"
      "    used = {int(x.get('numFmtId', '0')) for x in styles.find(ns + 'cellXfs').iter(ns + 'xf')}\n"
      "    book['unnamed formats'] = sorted(i for i in used if i >= 164 and i not in named)\n"
      "    out[f.rsplit('/', 1)[-1]] = book\n"
      "print(json.dumps(out, ensure_ascii=False))\n";
  tally::test::WriteFile(dir / "read.py", script);
  std::string cmd = std::string(kPython) + " '" + (dir / "read.py").string() + "'";
  for (const auto& f : saved) cmd += " '" + f.string() + "'";
  std::string out;
  ASSERT_EQ(RunCommand(cmd + " 2>&1", &out), 0) << out;
  const nlohmann::json read = nlohmann::json::parse(out);

  // LibreOffice: every file opened and written again as .xlsx, read back here.
  std::string lo = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                   " --headless --convert-to xlsx --outdir '" + (dir / "lo").string() + "'";
  for (const auto& f : saved) lo += " '" + f.string() + "'";
  ASSERT_EQ(RunCommand(lo + " >/dev/null 2>&1"), 0) << "soffice (LibreOffice) could not convert the files";

  for (const auto& [file, wb] : books) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(read.contains(file));
    nlohmann::json by_openpyxl = read[file];
    // Every cell format names a format the file has (or a built-in one).
    EXPECT_EQ(by_openpyxl["unnamed formats"], nlohmann::json::array());
    by_openpyxl.erase("unnamed formats");
    std::unique_ptr<workbook::Workbook> by_lo;
    ASSERT_NO_THROW(by_lo = workbook::Workbook::Open(dir / "lo" / file));
    ASSERT_EQ(by_lo->SheetCount(), wb->SheetCount());
    EXPECT_EQ(by_openpyxl.size(), static_cast<std::size_t>(wb->SheetCount()));
    for (int i = 0; i < wb->SheetCount(); ++i) {
      const workbook::Sheet& ours = wb->At(i);
      SCOPED_TRACE(ours.Name());
      ASSERT_TRUE(by_openpyxl.contains(ours.Name()));
      const nlohmann::json& sheet = by_openpyxl[ours.Name()];
      EXPECT_EQ(sheet["chart"].get<bool>(), ours.Kind() == workbook::SheetKind::Chartsheet);
      const workbook::Sheet& theirs = by_lo->At(i);
      EXPECT_EQ(theirs.Name(), ours.Name());
      for (const workbook::CellRef r : ours.StoredCells()) {
        const workbook::CellValue v = ours.Value(r);
        if (v.type == CellType::Empty) continue;
        const std::string at = workbook::CellRefText(r);
        SCOPED_TRACE(at);
        const workbook::CellValue l = theirs.Value(r);
        if (v.type == CellType::Text && v.text.empty()) {
          // An empty text may read as an empty cell (LibreOffice, and
          // openpyxl for a formula's empty result).
          if (sheet["cells"].contains(at)) {
            EXPECT_EQ(sheet["cells"][at], "");
          }
          EXPECT_EQ(l.text, "");
          continue;
        }
        // openpyxl
        ASSERT_TRUE(sheet["cells"].contains(at));
        const nlohmann::json& p = sheet["cells"][at];
        switch (v.type) {
          case CellType::Number:
            ASSERT_TRUE(p.is_number()) << p;
            EXPECT_NEAR(p.get<double>(), v.number, std::fabs(v.number) * 1e-12 + 1e-9);
            break;
          case CellType::Boolean:
            EXPECT_EQ(p, v.number != 0);
            break;
          case CellType::Text:
          case CellType::Error:
            EXPECT_EQ(p, v.text);
            break;
          case CellType::Empty:
            break;
        }
        // LibreOffice (which calculates the formulas again: their values
        // are those of the formula text we wrote)
        EXPECT_EQ(l.type, v.type);
        if (v.type == CellType::Number) {
          EXPECT_NEAR(l.number, v.number, std::fabs(v.number) * 1e-12 + 1e-9);
        } else {
          EXPECT_EQ(l.text, v.text);
        }
      }
    }
  }
}

}  // namespace
