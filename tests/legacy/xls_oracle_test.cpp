// The .xls reader against programs nobody here wrote: a report workbook is
// written as .xlsx by libxlsxwriter and converted to .xls by LibreOffice in
// one batch call; both files must read the same through the engine (values,
// displayed texts, locks, formulas, sheets, protection). xlrd reports the
// format string of every .xls cell, and openpyxl reads the corrected .xlsx
// that the facade saves beside the .xls.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "run/xl_app.h"
#include "support/recording_ui.h"
#include "support/support.h"
#include "support/xlsx_fixture.h"
#include "workbook/workbook.h"
#include "workbook/xls_biff.h"

namespace {

using tally::test::ReadFile;
using tally::test::RunCommand;
using tally::test::TempDir;
using workbook::CellAt;

// Interpreter that runs the generated xlrd and openpyxl scripts; both tests that use it need those
// modules importable there.
constexpr const char* kPython = "/usr/bin/python3";

// Asks the shell whether soffice is on the PATH; the suite setup and every test's SetUp call it,
// so a missing LibreOffice skips the tests instead of failing them.
bool HaveSoffice() { return RunCommand("command -v soffice >/dev/null 2>&1") == 0; }

// A long Japanese text, different for each n: forty of them fill more than
// one SST record, so the shared strings go on in CONTINUE records.
std::string LongText(int n) {
  // The number makes each text unique, and (i + n) % 2 decides which of the two words starts the
  // alternation, so neighbours also differ in their body; every text has sixty words after the
  // prefix.
  std::string s = "項目" + std::to_string(n) + "：";
  for (int i = 0; i < 60; ++i) s += (i + n) % 2 == 0 ? "預金残高" : "貸出金";
  return s;
}

// A formula cell: the address, the formula text without the leading "=", and the value cached
// beside it in the .xlsx.
struct Formula {
  const char* cell;
  const char* text;
  double cached;
};

const Formula kFormulas[] = {
    {"C10", "SUM(B10:B12)", 1357.5 + 123 - 5}, {"C11", "B10*2", 2715},     {"C12", "IF(B10>0,1,0)", 1},
    {"C13", "ROUND(B11/7,1)", 17.6},           {"C14", "'国内'!C3+1", 43}, {"C15", "-$B$10%", -13.575},
};

// The report workbook, as a bank fills it in.
void WriteReport(const std::filesystem::path& file) {
  tally::test::XlsxFixture f;
  auto& s = f.Sheet("全店");
  s.Text("A3", "QTRV").Text("A4", "002001").Number("E3", 123, "0000").Text("E4", "株式会社テスト銀行");
  s.Text("A5", "2001H002").Text("A6", "ABCあいう").Text("A7", "半角ｶﾅ");
  // B11 and B12 share a format with its own negative section, and B12 holds the negative value;
  // after the save, openpyxl is expected to report this format with the ▲ escaped.
  s.Number("B10", 1357.5, "#,##0").Number("B11", 123, "#,##0;▲#,##0").Number("B12", -5, "#,##0;▲#,##0");
  s.Number("B13", 0.35, "0.0").Number("B14", 2.675, "0.00").Number("B15", 5, "0\"件\"");
  s.Number("B16", 0.1234, "0.0%").Number("B17", 45000, "yyyy/m/d").Number("B18", 1.0 / 3);
  s.Number("B19", 12, "@").Number("B20", 1234567, "#,##0").Number("B21", -1234.5, "#,##0.00");
  for (const Formula& x : kFormulas) s.Formula(x.cell, x.text, x.cached);
  // D10 to D49 take LongText(0) to LongText(39); the first test checks D49 against LongText(39).
  for (int i = 0; i < 40; ++i) s.Text("D" + std::to_string(10 + i), LongText(i));
  // E20 is blank but formatted and unlocked, so it is a stored cell with no value; the sheet is
  // protected with the password the save test later removes and restores.
  s.Unlocked("B10").Unlocked("B11").Blank("E20", "#,##0").Unlocked("E20").Protect("Tarmin");
  // The second sheet is made active, so comparing ActiveSheet between the two files is not a
  // trivial check on sheet 0.
  f.Sheet("国内").Number("C3", 42).Text("C4", "国内の表").Active("C3");
  f.Sheet("国際").Number("A1", 0);
  f.Write(file);
}

class XlsOracle : public ::testing::Test {
 protected:
  // Runs once for the whole suite; without soffice it returns early, leaving dir_ null and
  // converted_ false, and SetUp skips each test before either is used.
  static void SetUpTestSuite() {
    if (!HaveSoffice()) return;
    dir_ = new TempDir();
    WriteReport(*dir_ / "report.xlsx");
    // The conversion runs inside the temp directory with a LibreOffice profile of its own there,
    // writing report.xls into out/; all output is discarded, so failure shows only through the
    // status and the file check below.
    const std::string cmd = "cd '" + dir_->path().string() + "' && soffice -env:UserInstallation=file://" +
                            (dir_->path() / "profile").string() +
                            " --headless --convert-to xls --outdir out report.xlsx >/dev/null 2>&1";
    // Success needs both a zero exit status and the converted file, since the status alone is not
    // relied on.
    converted_ = RunCommand(cmd) == 0 && std::filesystem::exists(*dir_ / "out" / "report.xls");
  }
  static void TearDownTestSuite() {
    // Also reached when setup returned early; deleting a null pointer does nothing.
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // Must come before the assertion: without soffice, converted_ is false and the test would fail
    // instead of being skipped.
    TALLYSCOPE_NEEDS_PEER(HaveSoffice(), "soffice (LibreOffice) is not installed");
    ASSERT_TRUE(converted_) << "LibreOffice did not convert the fixture";
  }
  static std::filesystem::path Xlsx() { return *dir_ / "report.xlsx"; }
  static std::filesystem::path Xls() { return *dir_ / "out" / "report.xls"; }

  static TempDir* dir_;
  static bool converted_;
};

TempDir* XlsOracle::dir_ = nullptr;
bool XlsOracle::converted_ = false;

TEST_F(XlsOracle, ReadsTheSameAsItsXlsxTwin) {
  const auto xlsx = workbook::Workbook::Open(Xlsx());
  const auto xls = workbook::OpenXls(Xls());
  // Asserted, not expected, because the loop indexes both workbooks with the .xlsx sheet count.
  ASSERT_EQ(xls->SheetCount(), xlsx->SheetCount());
  EXPECT_EQ(xls->ActiveSheet(), xlsx->ActiveSheet());
  for (int i = 0; i < xlsx->SheetCount(); ++i) {
    const workbook::Sheet& a = xlsx->At(i);
    const workbook::Sheet& b = xls->At(i);
    SCOPED_TRACE(a.Name());
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.IsProtected(), a.IsProtected());
    EXPECT_EQ(b.Protection().legacy, a.Protection().legacy);
    // The union of both sheets' stored cells, so a cell stored in only one file is still compared
    // against the other's empty value.
    std::set<std::uint64_t> keys;
    for (const auto r : a.StoredCells()) keys.insert(r.Key());
    for (const auto r : b.StoredCells()) keys.insert(r.Key());
    for (const std::uint64_t k : keys) {
      const workbook::CellRef r = workbook::CellRef::FromKey(k);
      const std::string cell = workbook::CellRefText(r);
      const workbook::CellValue va = a.Value(r), vb = b.Value(r);
      EXPECT_EQ(vb.type, va.type) << cell;
      EXPECT_EQ(vb.text, va.text) << cell;
      // The tolerance is relative to the .xlsx value, so a zero there demands an exactly equal
      // number.
      EXPECT_NEAR(vb.number, va.number, std::abs(va.number) * 1e-15) << cell;
      EXPECT_EQ(b.Text(r), a.Text(r)) << cell;
      EXPECT_EQ(b.IsLocked(r), a.IsLocked(r)) << cell;
      EXPECT_EQ(b.HasFormula(r), a.HasFormula(r)) << cell;
    }
  }
  // The long texts did go on in CONTINUE records.
  EXPECT_EQ(xls->At(0).Value(CellAt("D49")).text, LongText(39));
}

TEST_F(XlsOracle, FormatStringsAgreeWithXlrd) {
  std::string out;
  // Prints one tab-separated line per non-empty cell: the sheet index, the A1-style cell name and
  // the format string of the cell's XF.
  const std::string script =
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
      "for i, s in enumerate(b.sheets()):\n"
      "  for r in range(s.nrows):\n"
      "    for c in range(s.ncols):\n"
      "      x = b.xf_list[s.cell_xf_index(r, c)]\n"
      "      if s.cell_type(r, c) != xlrd.XL_CELL_EMPTY:\n"
      "        print('%d\\t%s\\t%s' % (i, xlrd.cellname(r, c), b.format_map[x.format_key].format_str))\n";
  TempDir dir;
  tally::test::WriteFile(dir / "dump.py", script);
  ASSERT_EQ(RunCommand(std::string(kPython) + " " + (dir / "dump.py").string() + " '" + Xls().string() + "'", &out), 0);
  const auto xls = workbook::OpenXls(Xls());
  int compared = 0;
  std::size_t start = 0;
  // Splits the output into lines; a last line without a newline makes find return npos, which both
  // takes the rest of the text and ends the loop.
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    // Each line is taken to hold two tabs; the format is the remainder after the second.
    const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    const int sheet = std::stoi(line.substr(0, t1));
    const std::string cell = line.substr(t1 + 1, t2 - t1 - 1);
    const std::string format = line.substr(t2 + 1);
    EXPECT_EQ(xls->At(sheet).FormatCode(CellAt(cell)), format) << sheet << "!" << cell;
    ++compared;
  }
  // Guards against a script that prints little or nothing passing trivially; the fixture has forty
  // long texts alone.
  EXPECT_GT(compared, 60);
}

TEST_F(XlsOracle, CorrectionsAreSavedAsXlsxBesideTheUntouchedXls) {
  TempDir dir;
  const auto xls = dir / "report.xls";
  // Works on a copy, so the shared converted file stays as converted for the other tests.
  std::filesystem::copy_file(Xls(), xls);
  const std::string original = ReadFile(xls);
  tally::test::RecordingUi ui;
  // The one answer says yes to the save question asked at Quit.
  ui.save_answers = {true};
  auto app = tally::run::XlApp::Open(xls, &ui);
  ASSERT_TRUE(app->IsLegacy());
  // The new directory holds no report.xlsx, so the first free name beside the .xls is the plain
  // one.
  EXPECT_EQ(app->SaveTarget(), dir / "report.xlsx");
  // Sheet 1 here is the first sheet, 全店, the one openpyxl reads as worksheets[0] below.
  app->Unprotect(1, "Tarmin");
  app->SetValue(1, "B12", 7.0);
  app->SetValue(1, "A15", "Verified001");
  // Restoring protection with the same password is why the script is expected to print True and
  // the password entry.
  app->Protect(1, "Tarmin");
  ASSERT_TRUE(app->Quit());
  // The .xls must keep its exact bytes, even though it was edited and saved.
  EXPECT_EQ(ReadFile(xls), original);
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_NE(ui.msgs[0].text.find("「report.xls」は変更せず、修正したブックを「report.xlsx」として保存しました。"),
            std::string::npos)
      << ui.msgs[0].text;

  std::string out;
  // Prints the sheet names, the edited and untouched values, B11's format and the protection
  // state, then the value of each formula cell named on the command line.
  const std::string script =
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb.worksheets[0]\n"
      "print(wb.sheetnames)\n"
      "print(ws['B12'].value, ws['A15'].value, ws['E4'].value, ws['B11'].number_format, ws.protection.sheet, "
      "ws.protection.password)\n"
      "for c in sys.argv[2:]: print(ws[c].value)\n";
  tally::test::WriteFile(dir / "read.py", script);
  std::string cmd =
      std::string(kPython) + " " + (dir / "read.py").string() + " '" + (dir / "report.xlsx").string() + "'";
  for (const Formula& f : kFormulas) cmd += std::string(" ") + f.cell;
  ASSERT_EQ(RunCommand(cmd, &out), 0) << out;
  // B12 prints as the integer 7, and E4 is carried over unchanged from the .xls.
  std::string expected = "['全店', '国内', '国際']\n7 Verified001 株式会社テスト銀行 #,##0;\\▲#,##0 True DC81\n";
  // openpyxl returns each formula as its text with a leading "=".
  for (const Formula& f : kFormulas) expected += "=" + std::string(f.text) + "\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
