// The workbook engine over files of another writer (libxlsxwriter) and over
// hand-made packages: reading values and texts, writing, formats,
// protection, saving.
#include "workbook/workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/support.h"
#include "support/xlsx_fixture.h"
#include "workbook/package.h"
#include "workbook/protection.h"
#include "workbook/sheet_io.h"
#include "workbook_parts.h"

namespace {

using tally::test::TempDir;
using tally::test::XlsxFixture;
using workbook::CellAt;
using workbook::CellType;
using workbook::ErrorKind;
using workbook::Workbook;

// A two-sheet report-like workbook written by libxlsxwriter.
std::filesystem::path WriteReport(const TempDir& dir) {
  // The fixture layout: E3 is a number shown through "0000", H12 holds a single space, and I12 is
  // a blank that carries only a format. F13 and F14 are unlocked, F14 with no value. The sheet is
  // protected with a password.
  XlsxFixture f;
  f.Sheet("全店")
      .Text("A3", "QTRV")
      .Text("A4", "002001")
      .Number("E3", 123, "0000")
      .Text("E4", "テスト銀行")
      .Text("A5", "2001H002")
      .Number("F12", 1234.5, "#,##0")
      .Formula("G12", "=F12*2", 2469, "#,##0.00")
      .Text("H12", " ")
      .Blank("I12", "0.00")
      .Number("F13", 10)
      .Unlocked("F13")
      .Unlocked("F14")
      .Protect("Tarmin");
  // The format has a second section, so -5 is shown through that section's own sign mark and not
  // with a minus. The read test expects this sheet to be active with C5 as its active cell.
  f.Sheet("国内").Number("B2", -5, "#,##0;▲#,##0").Active("C5");
  const auto file = dir / "report.xlsx";
  f.Write(file);
  return file;
}

TEST(WorkbookRead, ValuesTextsAndLayoutOfAnotherWriter) {
  TempDir dir;
  const auto wb = Workbook::Open(WriteReport(dir));
  ASSERT_EQ(wb->SheetCount(), 2);
  EXPECT_EQ(wb->At(0).Name(), "全店");
  EXPECT_EQ(wb->At(1).Name(), "国内");
  // Workbook sheet indexes start at 0, so 1 is the second sheet. The XlApp facade counts from 1.
  EXPECT_EQ(wb->ActiveSheet(), 1);
  EXPECT_EQ(wb->At(1).ActiveCell(), CellAt("C5"));

  const workbook::Sheet& s = wb->At(0);
  EXPECT_EQ(s.Value(CellAt("A3")).text, "QTRV");
  // A lower-case address resolves to the same cell as "A3".
  EXPECT_EQ(s.Value(CellAt("a3")).type, CellType::Text);
  EXPECT_EQ(s.Value(CellAt("E3")).number, 123);
  EXPECT_EQ(s.Text(CellAt("E3")), "0123");
  EXPECT_EQ(s.Text(CellAt("E4")), "テスト銀行");
  // 1234.5 under "#,##0" rounds up to 1235 and takes a thousands separator.
  EXPECT_EQ(s.Text(CellAt("F12")), "1,235");
  EXPECT_EQ(s.Value(CellAt("G12")).number, 2469);  // the formula's cached value
  EXPECT_TRUE(s.HasFormula(CellAt("G12")));
  EXPECT_EQ(s.Text(CellAt("G12")), "2,469.00");
  EXPECT_EQ(s.Value(CellAt("H12")).text, " ");  // a single space survives
  EXPECT_EQ(s.Value(CellAt("I12")).type, CellType::Empty);
  EXPECT_EQ(s.FormatCode(CellAt("I12")), "0.00");
  // A cell that was never written reads as Empty, with an empty text and the General format.
  EXPECT_EQ(s.Value(CellAt("Z99")).type, CellType::Empty);
  EXPECT_EQ(s.Text(CellAt("Z99")), "");
  EXPECT_EQ(s.FormatCode(CellAt("Z99")), "General");
  // The negative value goes through the second section of the format, which carries its own sign
  // mark, so no minus appears in the text.
  EXPECT_EQ(wb->At(1).Text(CellAt("B2")), "▲5");

  EXPECT_TRUE(s.IsProtected());
  EXPECT_TRUE(s.IsLocked(CellAt("F12")));
  EXPECT_FALSE(s.IsLocked(CellAt("F13")));
  EXPECT_FALSE(s.IsLocked(CellAt("F14")));
  // The sheet stores the legacy hash of the password, not the password, so the test compares it
  // with LegacyPasswordHash of the same text.
  EXPECT_EQ(s.Protection().legacy, workbook::LegacyPasswordHash("Tarmin"));
}

TEST(WorkbookRead, StringKindsOfThePackage) {
  // Rich text with phonetic runs, escapes, inline strings, formula strings,
  // booleans and errors, cells without positions, rows out of order.
  test_parts::Parts p;
  // Item 0 has two runs plus a phonetic run. Only the runs are joined, so the phonetic text is
  // left out. In item 1, _x000D_ decodes to a carriage return and _x005F_ decodes to an
  // underscore, so "_x005F_x0041_" reads back as the literal "_x0041_". Item 2 keeps its ASCII and
  // ideographic spaces under xml:space="preserve".
  p.shared_strings =
      "<sst xmlns=\"" + test_parts::kMain +
      "\" count=\"3\" uniqueCount=\"3\">"
      "<si><r><t>決算</t></r><r><rPr><b/></rPr><t>状況表</t></r><rPh sb=\"0\" eb=\"2\"><t>ケッサン</t></rPh>"
      "<phoneticPr fontId=\"1\"/></si>"
      "<si><t>a_x000D_b_x005F_x0041_</t></si>"
      "<si><t xml:space=\"preserve\"> 　</t></si></sst>";
  // Row 2 comes before row 1. Its second and third cells have no r attribute and take the next
  // columns, B2 and C2. Row 1 covers an inline string, a str formula with a cached result, a
  // boolean, an error and the number 1.5E+3, which is 1500.
  p.sheets = {test_parts::Sheet(
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c></row>"
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>インライン</t></is></c>"
      "<c r=\"B1\" t=\"str\"><f>\"x\"&amp;\"y\"</f><v>xy</v></c>"
      "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E1\"><v>1.5E+3</v></c></row>")};
  const auto wb = Workbook::FromBytes(p.Build(), "kinds.xlsx");
  const workbook::Sheet& s = wb->At(0);
  EXPECT_EQ(s.Value(CellAt("A2")).text, "決算状況表");
  EXPECT_EQ(s.Value(CellAt("B2")).text, "a\rb_x0041_");
  EXPECT_EQ(s.Value(CellAt("C2")).text, " 　");
  EXPECT_EQ(s.Value(CellAt("A1")).text, "インライン");
  EXPECT_EQ(s.Value(CellAt("B1")).text, "xy");
  EXPECT_EQ(s.Value(CellAt("C1")).type, CellType::Boolean);
  EXPECT_EQ(s.Text(CellAt("C1")), "TRUE");
  EXPECT_EQ(s.Value(CellAt("D1")).type, CellType::Error);
  EXPECT_EQ(s.Text(CellAt("D1")), "#DIV/0!");
  EXPECT_EQ(s.Value(CellAt("E1")).number, 1500);
  // The used range is A1:E2 even though the rows came out of order.
  EXPECT_EQ(s.UsedRange()->first, CellAt("A1"));
  EXPECT_EQ(s.UsedRange()->second, CellAt("E2"));
}

TEST(WorkbookRead, IsoDateCellsAreSerialNumbersOfTheirDateSystem) {
  struct Case {
    const char* iso;
    bool date1904;
    double serial;
  };
  // The 1900 system counts a 1900-02-29 that never was (serial 60).
  const Case cases[] = {
      {"1900-01-01", false, 1},
      {"1900-02-28", false, 59},
      {"1900-03-01", false, 61},
      {"2021-01-01", false, 44197},
      {"2021-01-01T06:00:00Z", false, 44197.25},
      {"2021-01-01 18:00", false, 44197.75},
      {"12:00:00.5", false, (43200.5) / 86400},
      {"1904-01-01", true, 0},
      {"2021-01-01", true, 44197 - 1462},
      {"2021-01-01T12:00:00", true, 44197 - 1462 + 0.5},
  };
  // date1904 belongs to the whole workbook, so each case builds a package of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iso);
    test_parts::Parts p;
    p.date1904 = c.date1904;
    // A t="d" cell holds ISO 8601 text. The reader must turn it into the serial number of the
    // workbook's date system.
    p.sheets = {test_parts::Sheet("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>" + std::string(c.iso) + "</v></c></row>")};
    const auto wb = Workbook::FromBytes(p.Build(), "iso.xlsx");
    EXPECT_EQ(wb->At(0).Value(CellAt("A1")).type, CellType::Number);
    // EXPECT_NEAR absorbs the fractions. For example 12:00:00.5 is 43200.5 seconds, which is
    // 43200.5 / 86400 of a day.
    EXPECT_NEAR(wb->At(0).Value(CellAt("A1")).number, c.serial, 1e-9);
  }
  // Each of these must be refused: a leap day in a common year, month 13, a day before the start
  // of the 1900 system, hour 25, minute 60, a word, and month and day without padding.
  for (const char* bad :
       {"2021-02-29", "2021-13-01", "1899-12-30", "2021-01-01T25:00", "12:60", "yesterday", "2021-1-1"}) {
    SCOPED_TRACE(bad);
    test_parts::Parts p;
    p.sheets = {test_parts::Sheet("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>" + std::string(bad) + "</v></c></row>")};
    try {
      Workbook::FromBytes(p.Build(), "iso.xlsx");
      // ADD_FAILURE does not stop the test, so the loop goes on to try the other bad strings.
      ADD_FAILURE() << "read";
    } catch (const workbook::Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Corrupt);
      // Besides the Corrupt kind, the message must name the cell and quote the text it held.
      EXPECT_NE(std::string(e.what()).find("cell A1 holds \"" + std::string(bad) + "\", which is not an ISO 8601 date"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(WorkbookRead, ValueElementsWithoutContentAreEmptyCells) {
  test_parts::Parts p;
  p.shared_strings = "<sst xmlns=\"" + test_parts::kMain + "\"><si><t>x</t></si></sst>";
  // The cells are: A1 with an empty shared-string value, B1 with an empty number, C1 with a
  // formula, style 1 and a self-closed v, D1 with a str formula and an empty v, E1 with t="s" and
  // no v, and F1 as a normal shared string.
  p.sheets = {test_parts::Sheet(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v/></c><c r=\"B1\" t=\"n\"><v></v></c><c r=\"C1\" s=\"1\"><f>NOW()</f><v "
      "/></c>"
      "<c r=\"D1\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"E1\" t=\"s\"/><c r=\"F1\" t=\"s\"><v>0</v></c></row>")};
  const auto wb = Workbook::FromBytes(p.Build(), "blank.xlsx");
  const workbook::Sheet& s = wb->At(0);
  // An empty or missing value element gives an Empty cell whatever its t says. Only the str
  // formula in D1 is the exception.
  for (const char* cell : {"A1", "B1", "C1", "E1"}) {
    EXPECT_EQ(s.Value(CellAt(cell)).type, CellType::Empty) << cell;
  }
  EXPECT_TRUE(s.HasFormula(CellAt("C1")));
  // A formula's empty text result stays a text.
  EXPECT_EQ(s.Value(CellAt("D1")).type, CellType::Text);
  EXPECT_EQ(s.Value(CellAt("D1")).text, "");
  // The s="1" on C1 picks the default styles' second xf, so its format code is "0000".
  EXPECT_EQ(s.FormatCode(CellAt("C1")), "0000");
  EXPECT_EQ(s.Value(CellAt("F1")).text, "x");
}

TEST(WorkbookWrite, ChangesOnlyTheCellsWrittenAndKeepsOtherParts) {
  TempDir dir;
  const auto file = WriteReport(dir);
  // The original bytes are kept so the parts can be compared one by one after the save.
  const std::string before = tally::test::ReadFile(file);
  auto wb = Workbook::Open(file);
  EXPECT_FALSE(wb->Changed());
  workbook::Sheet& s = wb->At(0);
  // The fixture protects the sheet, and F12, G12 and the new cells are locked. The sheet is
  // unprotected for the writes and protected again before the save.
  ASSERT_NO_THROW(s.Unprotect("Tarmin"));
  s.SetNumber(CellAt("F12"), 99.25);
  // The text holds XML-special characters and must come back exactly.
  s.SetText(CellAt("AA200"), "新しい <値> & \"x\"");
  // Clearing removes the value and the formula but keeps the cell's style, as checked on G12
  // further down.
  s.Clear(CellAt("G12"));
  s.SetText(CellAt("B1"), "  lead");
  s.Protect("Tarmin");
  EXPECT_TRUE(wb->Changed());
  // A successful Save resets Changed.
  wb->Save(file);
  EXPECT_FALSE(wb->Changed());

  const auto again = Workbook::Open(file);
  const workbook::Sheet& r = again->At(0);
  EXPECT_EQ(r.Value(CellAt("F12")).number, 99.25);
  // 99.25 under the kept "#,##0" is shown as "99".
  EXPECT_EQ(r.Text(CellAt("F12")), "99");  // the cell keeps its format
  EXPECT_EQ(r.Value(CellAt("AA200")).text, "新しい <値> & \"x\"");
  EXPECT_EQ(r.Value(CellAt("G12")).type, CellType::Empty);
  EXPECT_EQ(r.FormatCode(CellAt("G12")), "#,##0.00");
  EXPECT_FALSE(r.HasFormula(CellAt("G12")));
  EXPECT_EQ(r.Value(CellAt("B1")).text, "  lead");
  EXPECT_EQ(r.Text(CellAt("E3")), "0123");
  EXPECT_EQ(r.Value(CellAt("H12")).text, " ");
  EXPECT_TRUE(r.IsProtected());
  EXPECT_FALSE(r.IsLocked(CellAt("F13")));

  // Every part but the written sheet is byte for byte the same.
  workbook::Package old_pkg(before, "before", {});
  workbook::Package new_pkg(tally::test::ReadFile(file), "after", {});
  // docProps and the theme are libxlsxwriter's parts and the engine never touches them.
  // sharedStrings must also stay byte for byte the same, so the texts written above have to be
  // stored within sheet1.xml.
  for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet2.xml", "docProps/app.xml",
                           "docProps/core.xml", "xl/theme/theme1.xml"}) {
    EXPECT_EQ(old_pkg.Read(part), new_pkg.Read(part)) << part;
  }
  EXPECT_NE(old_pkg.Read("xl/worksheets/sheet1.xml"), new_pkg.Read("xl/worksheets/sheet1.xml"));
}

TEST(WorkbookWrite, FormatsShareAddedCellStyles) {
  TempDir dir;
  const auto file = WriteReport(dir);
  auto wb = Workbook::Open(file);
  // The second sheet is not protected, so these writes need no password.
  workbook::Sheet& s = wb->At(1);
  s.SetNumber(CellAt("C1"), 1234.5);
  s.SetNumber(CellAt("C2"), 2.675);
  // Both cells get the same format code, and the test expects them to share one added cell format.
  s.SetFormatCode(CellAt("C1"), "#,##0.00");
  s.SetFormatCode(CellAt("C2"), "#,##0.00");
  s.SetFormatCode(CellAt("C3"), "@");
  // The local name of General, given with a trailing space, is expected to read back as "General"
  // and to add no style to the cell.
  s.SetFormatCode(CellAt("C4"), "G/標準 ");
  s.SetFormatCode(CellAt("C5"), "0.0\"%\"");
  wb->Save(file);

  const auto again = Workbook::Open(file);
  const workbook::Sheet& r = again->At(1);
  EXPECT_EQ(r.Text(CellAt("C1")), "1,234.50");
  // The nearest double to 2.675 lies just below it, so the expected "2.68" requires the formatter
  // to round the decimal value rather than the binary one.
  EXPECT_EQ(r.Text(CellAt("C2")), "2.68");
  EXPECT_TRUE(r.IsTextFormatted(CellAt("C3")));
  EXPECT_EQ(r.FormatCode(CellAt("C4")), "General");
  EXPECT_EQ(r.FormatCode(CellAt("C5")), "0.0\"%\"");
  // C1 and C2 share one added cell format; C4 needs none.
  workbook::Package pkg(tally::test::ReadFile(file), "after", {});
  const std::string sheet = pkg.Read("xl/worksheets/sheet2.xml");
  // Finds the cell's r attribute, then the next ` s="` after it, and returns from there up to the
  // closing quote, for example ` s="3`.
  const auto style_of = [&](const std::string& cell) {
    const std::size_t at = sheet.find("r=\"" + cell + "\"");
    const std::size_t s_at = sheet.find(" s=\"", at);
    return sheet.substr(s_at, sheet.find('"', s_at + 4) - s_at);
  };
  EXPECT_EQ(style_of("C1"), style_of("C2"));
  // The check relies on s coming straight after r, as in `r="C4" s=`.
  EXPECT_EQ(sheet.find("r=\"C4\" s="), std::string::npos);
}

TEST(WorkbookWrite, ProtectedSheetRefusesLockedCellsAndWrongPasswords) {
  TempDir dir;
  auto wb = Workbook::Open(WriteReport(dir));
  workbook::Sheet& s = wb->At(0);
  // Besides the error kind, each message must name the file, "report.xlsx".
  const auto expect_error = [](ErrorKind kind, auto&& action) {
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const workbook::Error& e) {
      EXPECT_EQ(e.kind(), kind) << e.what();
      EXPECT_NE(std::string(e.what()).find("report.xlsx"), std::string::npos) << e.what();
    }
  };
  expect_error(ErrorKind::Protected, [&] { s.SetNumber(CellAt("F12"), 1); });
  expect_error(ErrorKind::Protected, [&] { s.Clear(CellAt("A3")); });
  // Z1 was never written and is still locked by default on the protected sheet.
  expect_error(ErrorKind::Protected, [&] { s.SetText(CellAt("Z1"), "x"); });
  // Even on the unlocked F13, a format change is refused while the sheet is protected.
  expect_error(ErrorKind::Protected, [&] { s.SetFormatCode(CellAt("F13"), "@"); });
  EXPECT_EQ(s.Value(CellAt("F12")).number, 1234.5);
  // Refused writes leave the cell and the Changed flag untouched.
  EXPECT_FALSE(wb->Changed());
  s.SetNumber(CellAt("F13"), 7);  // unlocked
  // F14 has no value. Its unlocked state lives only in the style of a blank cell, and a write must
  // honour it.
  s.SetNumber(CellAt("F14"), 8);  // unlocked by its formatted blank
  EXPECT_EQ(s.Value(CellAt("F14")).number, 8);
  // The password check is case-sensitive.
  expect_error(ErrorKind::WrongPassword, [&] { s.Unprotect("tarmin"); });
  EXPECT_TRUE(s.IsProtected());
  s.Unprotect("Tarmin");
  EXPECT_FALSE(s.IsProtected());
  s.SetNumber(CellAt("F12"), 1);
  // Unprotecting a sheet that is not protected does not throw, whatever the password.
  s.Unprotect("anything");  // an unprotected sheet stays so
}

TEST(WorkbookWrite, NewerPasswordHashIsHonouredAndKept) {
  // The salt is 16 bytes, 1 to 16, in Base64. The test then checks that the saved hash uses a
  // different salt.
  const std::string salt = workbook::Base64Encode({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const std::string hash = *workbook::Sha512PasswordHash("Tarmin", salt, 1000);
  test_parts::Parts p;
  // The protection element goes in as `after`, so it follows sheetData. formatCells="0" is kept to
  // check that it survives a save.
  p.sheets = {test_parts::Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                                "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"" + hash + "\" saltValue=\"" +
                                    salt + "\" spinCount=\"1000\" sheet=\"1\" formatCells=\"0\"/>")};
  TempDir dir;
  const auto file = dir / "sha.xlsx";
  tally::test::WriteFile(file, p.Build());
  auto wb = Workbook::Open(file);
  workbook::Sheet& s = wb->At(0);
  ASSERT_TRUE(s.IsProtected());
  // A password one letter short is refused.
  EXPECT_THROW(s.Unprotect("Tarmi"), workbook::Error);
  s.Unprotect("Tarmin");
  s.SetNumber(CellAt("A1"), 2);
  s.Protect("Tarmin");
  wb->Save(file);
  workbook::Package pkg(tally::test::ReadFile(file), "after", {});
  const std::string xml = pkg.Read("xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("algorithmName=\"SHA-512\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("spinCount=\"1000\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("formatCells=\"0\""), std::string::npos) << xml;
  // Protecting again must keep SHA-512, the spin count of 1000 and formatCells="0", but must write
  // a fresh salt.
  EXPECT_EQ(xml.find(salt), std::string::npos) << "a new salt";
  auto again = Workbook::Open(file);
  // The reopened hash still refuses a wrong password and accepts the right one.
  EXPECT_THROW(again->At(0).Unprotect("x"), workbook::Error);
  again->At(0).Unprotect("Tarmin");
}

TEST(WorkbookWrite, OverwrittenFormulaDropsTheCalculationChainAndMovesSharedFormulas) {
  test_parts::Parts p;
  // B1 is the master of shared formula 0 over B1:B3. B2 and B3 carry only si="0" and take the
  // master's text moved by their own row.
  p.sheets = {test_parts::Sheet(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" "
      "si=\"0\">A1*2+$A$1</f><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>5</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>7</v></c></row>")};
  p.calc_chain = true;
  TempDir dir;
  const auto file = dir / "f.xlsx";
  tally::test::WriteFile(file, p.Build());
  auto wb = Workbook::Open(file);
  // Overwriting the master with a number must drop the calculation chain from the part list, the
  // relationships and the content types. The master moves to B2 with ref B2:B3, and its text is
  // shifted one row: A1 becomes A2 while $A$1 stays.
  wb->At(0).SetNumber(CellAt("B1"), 100);
  wb->Save(file);
  workbook::Package pkg(tally::test::ReadFile(file), "after", {});
  EXPECT_FALSE(pkg.Has("xl/calcChain.xml"));
  EXPECT_EQ(pkg.Read("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
  EXPECT_EQ(pkg.Read("[Content_Types].xml").find("calcChain"), std::string::npos);
  const std::string xml = pkg.Read("xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("<f t=\"shared\" si=\"0\" ref=\"B2:B3\">A2*2+$A$1</f>"), std::string::npos) << xml;
  EXPECT_EQ(Workbook::Open(file)->At(0).Value(CellAt("B1")).number, 100);
}

TEST(WorkbookWrite, ShiftFormula) {
  struct Row {
    const char* formula;
    int rows, cols;
    const char* shifted;
  };
  // The rows cover these cases: relative parts move and $-anchored parts stay, and text in quotes
  // is untouched. A quoted sheet name still has its reference shifted. A function name such as
  // LOG10 is not a cell reference. A move above row 1 gives #REF!. A structured reference in
  // brackets is left as it is.
  const Row rows[] = {
      {"A1*2", 1, 0, "A2*2"},
      {"SUM($A$1:A3)", 2, 1, "SUM($A$1:B5)"},
      {"'Sheet 1'!B2+\"A1\"", 1, 1, "'Sheet 1'!C3+\"A1\""},
      {"LOG10(A1)", 1, 0, "LOG10(A2)"},
      {"A$1+$A1", 3, 3, "D$1+$A4"},
      {"A1", -1, 0, "#REF!"},
      {"Table1[Col A1]", 1, 0, "Table1[Col A1]"},
  };
  for (const Row& r : rows) EXPECT_EQ(workbook::ShiftFormula(r.formula, r.rows, r.cols), r.shifted) << r.formula;
}

TEST(WorkbookWrite, MadeInMemoryThenSavedAndOpened) {
  auto wb = Workbook::Create();
  workbook::Sheet& a = wb->AddSheet("全店");
  workbook::Sheet& b = wb->AddSheet("国内");
  // Names must be unique, and "/" is refused in a name.
  EXPECT_THROW(wb->AddSheet("全店"), workbook::Error);
  EXPECT_THROW(wb->AddSheet("a/b"), workbook::Error);
  a.SetText(CellAt("A3"), "QTRV");
  a.SetNumber(CellAt("E3"), 123);
  a.SetFormatCode(CellAt("E3"), "0000");
  // F12 is unlocked before Protect so that the lock survives in the saved file.
  a.SetLocked(CellAt("F12"), false);
  a.Protect("Tarmin");
  b.SetNumber(CellAt("B2"), 0.5);
  // The literal "_x0041_" must be escaped on writing so that it does not come back decoded.
  b.SetText(CellAt("C2"), "_x0041_ <&>");
  wb->SetActiveSheet(1);
  // A format code applies in memory before any save.
  EXPECT_EQ(a.Text(CellAt("E3")), "0123");
  TempDir dir;
  const auto file = dir / "new.xlsx";
  wb->Save(file);
  EXPECT_FALSE(wb->Changed());
  const auto again = Workbook::Open(file);
  ASSERT_EQ(again->SheetCount(), 2);
  EXPECT_EQ(again->ActiveSheet(), 1);
  EXPECT_EQ(again->At(0).Text(CellAt("E3")), "0123");
  EXPECT_TRUE(again->At(0).IsProtected());
  EXPECT_FALSE(again->At(0).IsLocked(CellAt("F12")));
  EXPECT_EQ(again->At(1).Value(CellAt("C2")).text, "_x0041_ <&>");
  // Saved once, it is saved again like an opened workbook.
  wb->At(1).SetNumber(CellAt("B3"), 3);
  wb->Save(file);
  EXPECT_EQ(Workbook::Open(file)->At(1).Value(CellAt("B3")).number, 3);
}

TEST(WorkbookWrite, FailedSaveLeavesTheFileAsItWas) {
  // Root can write into a read-only folder, so here the target path is taken by a folder instead.
  if (geteuid() == 0) {
    // root writes into read-only folders; make the target a folder instead.
    TempDir dir;
    auto wb = Workbook::Open(WriteReport(dir));
    std::filesystem::create_directory(dir / "taken.xlsx");
    EXPECT_THROW(wb->Save(dir / "taken.xlsx"), workbook::Error);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.xlsx"));
    // After the failed save, no file whose name contains ".~ts" may be left in the folder.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".~ts"), std::string::npos) << e.path();
    return;
  }
  TempDir dir;
  const auto file = WriteReport(dir);
  const std::string before = tally::test::ReadFile(file);
  auto wb = Workbook::Open(file);
  wb->At(1).SetNumber(CellAt("A1"), 1);
  // 0500 takes away write permission on the folder, so the save fails. Permissions are restored
  // before the checks so that TempDir can remove the folder.
  chmod(dir.path().c_str(), 0500);
  EXPECT_THROW(wb->Save(file), workbook::Error);
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(tally::test::ReadFile(file), before);
  // A failed save keeps the changes marked unsaved.
  EXPECT_TRUE(wb->Changed());
}

}  // namespace
