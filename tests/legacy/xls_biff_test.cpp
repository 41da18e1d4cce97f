// The .xls reader on records made byte by byte: every kind of cell value,
// strings split across CONTINUE records, number formats through the XF
// records, protection, sheets, the refusals, and formula text from tokens.
#include "workbook/xls_biff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "legacy/xls_writer.h"
#include "workbook/error.h"
#include "workbook/package.h"
#include "workbook/workbook.h"
#include "workbook/xls_formula.h"

namespace {

namespace x = tally::test::xls;
using workbook::CellAt;
using workbook::CellType;
using workbook::ErrorKind;

// The usual 16 style formats plus cell formats 16.. given.
std::vector<std::string> Xfs(std::vector<std::string> cell_xfs = {x::Xf(0)}) {
  // The first 16 formats are style formats, so the given cell formats start at index 16: Xfs({a,
  // b}) puts a at 16 and b at 17, and cell records default to 16.
  std::vector<std::string> out;
  for (int i = 0; i < 16; ++i) out.push_back(x::Xf(0));
  for (auto& r : cell_xfs) out.push_back(std::move(r));
  return out;
}

// The sheet is named Sheet1 with kind 0; the sheets test below passes 2 for a chart sheet.
x::Book OneSheet(std::vector<std::string> records, std::vector<std::string> globals = Xfs()) {
  x::Book b;
  b.globals = std::move(globals);
  b.sheets.push_back({"Sheet1", std::move(records), 0});
  return b;
}

// Builds the whole file (container and Workbook stream) and parses it under the name "test.xls".
std::unique_ptr<workbook::Workbook> Read(const x::Book& book) {
  return workbook::XlsFromBytes(book.File(), "test.xls");
}

// A NUMBER record: cell head (row, column, format) followed by an 8-byte little-endian double.
std::string Number(std::uint16_t row, std::uint16_t col, double v, std::uint16_t xf = 16) {
  std::string d = x::CellHead(row, col, xf);
  x::LeF64(d, v);
  return x::Rec(0x0203, d);
}

// An RK record: cell head then a 32-bit RK value, whose low two bits mark "integer" and "divide by
// 100" and whose high 30 bits hold the value.
std::string Rk(std::uint16_t row, std::uint16_t col, std::uint32_t rk, std::uint16_t xf = 16) {
  std::string d = x::CellHead(row, col, xf);
  x::Le32(d, rk);
  return x::Rec(0x027E, d);
}

// A LABELSST record: cell head then a 32-bit index into the shared string table.
std::string LabelSst(std::uint16_t row, std::uint16_t col, std::uint32_t index, std::uint16_t xf = 16) {
  std::string d = x::CellHead(row, col, xf);
  x::Le32(d, index);
  return x::Rec(0x00FD, d);
}

// A BOOLERR record: one value byte, then a flag byte, 1 for an error code and 0 for a boolean.
std::string BoolErr(std::uint16_t row, std::uint16_t col, std::uint8_t v, bool error) {
  std::string d = x::CellHead(row, col, 16);
  d += static_cast<char>(v);
  d += static_cast<char>(error ? 1 : 0);
  return x::Rec(0x0205, d);
}

// A FORMULA record: the 8 result bytes, then the tokens.
std::string Formula(std::uint16_t row, std::uint16_t col, const std::string& result, const std::string& rgce) {
  // After the 8 result bytes come 16-bit option flags, 4 zero bytes, the 16-bit length of the
  // tokens and the tokens.
  std::string d = x::CellHead(row, col, 16) + result;
  x::Le16(d, 0);
  x::Le32(d, 0);
  x::Le16(d, static_cast<std::uint32_t>(rgce.size()));
  return x::Rec(0x0006, d + rgce);
}

std::string NumberResult(double v) {
  std::string r;
  x::LeF64(r, v);
  return r;
}

// A special result: type 0 text (in a STRING record), 1 boolean, 2 error, 3 empty text.
std::string SpecialResult(std::uint8_t type, std::uint8_t value = 0) {
  // Bytes 6 and 7 set to 0xFF mark the 8 bytes as a special result rather than a double; byte 0
  // gives its type and byte 2 its value.
  std::string r(8, '\0');
  r[0] = static_cast<char>(type);
  r[2] = static_cast<char>(value);
  r[6] = r[7] = '\xFF';
  return r;
}

// Tokens: a relative reference to (row, col), an integer, +.
std::string RefPlusInt(std::uint16_t row, std::uint16_t col, std::uint16_t n) {
  // Token 0x24 is a cell reference with a 16-bit row and a 16-bit column whose two high bits
  // 0xC000 make row and column relative; 0x1E is a 16-bit integer and 0x03 adds. RefPlusInt(0, 0,
  // 1) reads "A1+1".
  std::string t = "\x24";
  x::Le16(t, row);
  x::Le16(t, col | 0xC000u);
  t += '\x1E';
  x::Le16(t, n);
  return t + "\x03";
}

// An SST record from string bodies already encoded, split into pieces: the
// first piece goes into the SST record, the others into CONTINUE records.
std::string Sst(std::uint32_t count, const std::vector<std::string>& pieces) {
  // The 32-bit count is written twice, as the total and as the number of unique strings; only the
  // first piece goes into the SST record (0x00FC), the rest into CONTINUE records (0x003C).
  std::string first;
  x::Le32(first, count);
  x::Le32(first, count);
  std::string out = x::Rec(0x00FC, first + pieces.at(0));
  for (std::size_t i = 1; i < pieces.size(); ++i) out += x::Rec(0x003C, pieces[i]);
  return out;
}

TEST(XlsRecords, EveryKindOfCellValue) {
  // A MULRK record starts with row and first column only, then a (format, RK) pair for each
  // column, and ends with the last column.
  std::string mulrk = x::CellHead(4, 1, 16).substr(0, 4);  // row 5, from column B
  x::Le16(mulrk, 16);
  x::Le32(mulrk, (7u << 2) | 2);  // 7
  x::Le16(mulrk, 16);
  x::Le32(mulrk, (123u << 2) | 3);  // 1.23
  x::Le16(mulrk, 2);                // last column C
  // The body of the STRING record that follows the formula in A11 and gives its text result.
  std::string string_result = x::XlString("from a formula", false);
  auto globals = Xfs();
  // One shared string, so LabelSst index 0 reads "shared".
  globals.push_back(Sst(1, {x::XlString("shared", false)}));
  const x::Book book = OneSheet(
      {
          Number(0, 0, 1234.5),
          Rk(1, 0, (42u << 2) | 2),
          Rk(2, 0, (static_cast<std::uint32_t>(-7) << 2) | 2),
          Rk(3, 0, 0x3FE00000),  // 0.5 by its high 30 bits
          x::Rec(0x00BD, mulrk),
          LabelSst(5, 0, 0),
          x::Rec(0x0204, x::CellHead(6, 0, 16) + x::XlString("inline", false)),
          BoolErr(7, 0, 1, false),
          BoolErr(8, 0, 0x07, true),
          Formula(9, 0, NumberResult(1235.5), RefPlusInt(0, 0, 1)),
          Formula(10, 0, SpecialResult(0), RefPlusInt(0, 0, 2)),
          x::Rec(0x0207, string_result),
          Formula(11, 0, SpecialResult(1, 1), RefPlusInt(0, 0, 3)),
          Formula(12, 0, SpecialResult(2, 0x2A), RefPlusInt(0, 0, 4)),
          Formula(13, 0, SpecialResult(3), RefPlusInt(0, 0, 5)),
          x::Rec(0x0201, x::CellHead(14, 0, 16)),
      },
      globals);
  const auto wb = Read(book);
  const workbook::Sheet& s = wb->At(0);
  struct Case {
    const char* cell;
    CellType type;
    double number;
    const char* text;
    bool formula;
  };
  const Case cases[] = {
      {"A1", CellType::Number, 1234.5, "", false}, {"A2", CellType::Number, 42, "", false},
      {"A3", CellType::Number, -7, "", false},     {"A4", CellType::Number, 0.5, "", false},
      {"B5", CellType::Number, 7, "", false},      {"C5", CellType::Number, 1.23, "", false},
      {"A6", CellType::Text, 0, "shared", false},  {"A7", CellType::Text, 0, "inline", false},
      {"A8", CellType::Boolean, 1, "TRUE", false}, {"A9", CellType::Error, 0, "#DIV/0!", false},
      {"A10", CellType::Number, 1235.5, "", true}, {"A11", CellType::Text, 0, "from a formula", true},
      {"A12", CellType::Boolean, 1, "TRUE", true}, {"A13", CellType::Error, 0, "#N/A", true},
      {"A14", CellType::Text, 0, "", true},        {"A15", CellType::Empty, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    const workbook::CellValue v = s.Value(CellAt(c.cell));
    EXPECT_EQ(v.type, c.type);
    // A boolean's number is 1 for TRUE and 0 for FALSE, so Number and Boolean cells are both
    // checked on .number.
    if (c.type == CellType::Number || c.type == CellType::Boolean) {
      EXPECT_DOUBLE_EQ(v.number, c.number);
    }
    if (c.type == CellType::Text || c.type == CellType::Error) {
      EXPECT_EQ(v.text, c.text);
    }
    // Only cells written by FORMULA records report a formula; cached values stand in for their
    // results.
    EXPECT_EQ(s.HasFormula(CellAt(c.cell)), c.formula);
  }
  EXPECT_EQ(s.Text(CellAt("A8")), "TRUE");
}

TEST(XlsRecords, StringsCutShortByTheirRecordKeepTheirCharacters) {
  // As other readers take them: a label that counts 40 characters and holds
  // 5, and a number format whose formatting runs run past the record.
  std::string format = x::Le16(200) + x::Le16(5) + std::string(1, '\x08') + x::Le16(999) + "0.000";
  auto globals = Xfs();
  globals.push_back(x::Rec(0x041E, format));
  const x::Book book = OneSheet(
      {
          x::Rec(0x0204, x::CellHead(0, 0, 16) + x::Le16(40) + std::string(1, '\0') + "short"),
          Number(1, 0, 2),
      },
      globals);
  const auto wb = Read(book);
  EXPECT_EQ(wb->At(0).Value(CellAt("A1")).text, "short");
  // A2 still reads 2, so the short record did not throw the reading of later records out of step.
  EXPECT_EQ(wb->At(0).Value(CellAt("A2")).number, 2);
}

TEST(XlsRecords, SharedStringsAcrossContinueRecords) {
  // "日本語" in UTF-16 then "abc" compressed: the second piece restates its
  // own flags. A rich string with phonetic data is split inside its runs.
  const std::u16string jp = x::Utf16("日本語テキスト");
  // The count is 7 UTF-16 characters plus 3 more; flag 0x01 makes the first piece two bytes per
  // character.
  std::string s1;
  x::Le16(s1, static_cast<std::uint32_t>(jp.size() + 3));
  s1 += '\x01';
  s1 += x::Chars(jp, true);
  // Where a string's characters continue into a CONTINUE record, the piece opens with a fresh flag
  // byte; 0 here switches "abc" to one byte per character.
  std::string piece2(1, '\0');
  piece2 += x::Chars(u"abc", false);
  // Second string: rich (2 runs) with 6 bytes of phonetic data; its runs
  // and phonetic bytes cross into the third piece.
  std::string s2;
  // Character count 2, flags 0x0C, run count 2 (4 bytes each, 8 in all), 6 bytes of phonetic data,
  // then "ok".
  x::Le16(s2, 2);
  s2 += '\x0C';  // rich + phonetic, compressed
  x::Le16(s2, 2);
  x::Le32(s2, 6);
  s2 += "ok";
  s2 += std::string(5, '\x11');  // 5 of the 8 run bytes
  // The rest of the runs and the phonetic bytes continue with no flag byte, since no characters
  // are split here; the third string then begins in the same piece.
  std::string piece3 = std::string(3, '\x11') + std::string(6, '\x22');
  // Third string starts in the third piece, Japanese, then continues compressed.
  const std::u16string kana = x::Utf16("カナ");
  // Two kana counted plus two more characters, which piece4 gives one byte each after its own flag
  // byte 0.
  std::string s3;
  x::Le16(s3, static_cast<std::uint32_t>(kana.size() + 2));
  s3 += '\x01';
  s3 += x::Chars(kana, true);
  std::string piece4 = std::string(1, '\0') + "xy";
  auto globals = Xfs();
  globals.push_back(Sst(3, {s1, piece2 + s2, piece3 + s3, piece4}));
  const auto wb = Read(OneSheet({LabelSst(0, 0, 0), LabelSst(1, 0, 1), LabelSst(2, 0, 2)}, globals));
  EXPECT_EQ(wb->At(0).Value(CellAt("A1")).text, "日本語テキストabc");
  EXPECT_EQ(wb->At(0).Value(CellAt("A2")).text, "ok");
  EXPECT_EQ(wb->At(0).Value(CellAt("A3")).text, "カナxy");
}

TEST(XlsRecords, NumberFormatsThroughCellFormats) {
  // Cell formats 16 to 20 point at number formats 0, 164, 3, 165 and 49; the false given for 49
  // makes that cell format unlocked.
  auto globals = Xfs({x::Xf(0), x::Xf(164), x::Xf(3), x::Xf(165), x::Xf(49, false)});
  // The FORMAT records for 164 and 165 go before all the XF records.
  globals.insert(globals.begin(), x::Format(164, "#,##0;▲#,##0"));
  globals.insert(globals.begin(), x::Format(165, "0000"));
  const auto wb = Read(OneSheet({Number(0, 0, -5, 17), Number(1, 0, 1234.5, 18), Number(2, 0, 123, 19),
                                 Number(3, 0, 12, 20), Number(4, 0, 0.1 + 0.2, 16)},
                                globals));
  const workbook::Sheet& s = wb->At(0);
  // -5 takes the second, negative section of "#,##0;▲#,##0", which shows ▲ instead of a minus
  // sign.
  EXPECT_EQ(s.Text(CellAt("A1")), "▲5");
  // Built-in format 3 groups thousands and rounds to whole numbers: 1234.5 shows as "1,235".
  EXPECT_EQ(s.Text(CellAt("A2")), "1,235");
  EXPECT_EQ(s.Text(CellAt("A3")), "0123");
  EXPECT_TRUE(s.IsTextFormatted(CellAt("A4")));
  EXPECT_FALSE(s.IsLocked(CellAt("A4")));
  EXPECT_TRUE(s.IsLocked(CellAt("A3")));
  // 0.1 + 0.2 is 0.30000000000000004 as a double, and the general format shows it as "0.3".
  EXPECT_EQ(s.Text(CellAt("A5")), "0.3");
}

TEST(XlsRecords, ProtectionKeepsTheLegacyHash) {
  // The hash of "Tarmin" is DC81.
  const auto wb = Read(OneSheet({x::Rec(0x0012, x::Le16(1)), x::Rec(0x0013, x::Le16(0xDC81)), Number(0, 0, 1)}));
  workbook::Sheet& s = wb->At(0);
  ASSERT_TRUE(s.IsProtected());
  EXPECT_THROW(s.SetNumber(CellAt("A1"), 2), workbook::Error);
  // The check is case sensitive: "tarmin" does not give the stored hash.
  EXPECT_THROW(s.Unprotect("tarmin"), workbook::Error);
  s.Unprotect("Tarmin");
  EXPECT_FALSE(s.IsProtected());
  s.SetNumber(CellAt("A1"), 2);
  EXPECT_EQ(s.Value(CellAt("A1")).number, 2);
}

TEST(XlsRecords, SheetsInOrderWithKindsActiveTabAndDateSystem) {
  x::Book b;
  b.globals = Xfs();
  // An 18-byte WINDOW1 body; byte 10 is the low byte of the active tab's index.
  std::string window1(18, '\0');
  window1[10] = 2;  // the third tab is active
  b.globals.push_back(x::Rec(0x003D, window1));
  // A DATEMODE record (0x0022) set to 1 selects the 1904 date system.
  b.globals.push_back(x::Rec(0x0022, x::Le16(1)));
  // The third field is the sheet kind: 0 for a worksheet, 2 for a chart sheet.
  b.sheets = {{"全店", {Number(0, 0, 1)}, 0}, {"Chart1", {}, 2}, {"国際", {Number(2, 2, 3)}, 0}};
  const auto wb = Read(b);
  ASSERT_EQ(wb->SheetCount(), 3);
  EXPECT_EQ(wb->At(0).Name(), "全店");
  EXPECT_EQ(wb->At(1).Kind(), workbook::SheetKind::Chartsheet);
  EXPECT_EQ(wb->At(2).Name(), "国際");
  EXPECT_EQ(wb->At(2).Value(CellAt("C3")).number, 3);
  EXPECT_EQ(wb->ActiveSheet(), 2);
  EXPECT_TRUE(wb->Date1904());
}

TEST(XlsRecords, LaterRecordForACellWinsAndEmbeddedSubstreamsAreSkipped) {
  // The BOF with type 0x0020 opens a substream that runs to its EOF (0x000A); the 99 inside it is
  // ignored, while the 3 written after the EOF replaces the first 1.
  const auto wb = Read(OneSheet(
      {Number(0, 0, 1), x::Bof(0x0020), Number(0, 0, 99), x::Rec(0x000A, ""), Number(1, 1, 2), Number(0, 0, 3)}));
  EXPECT_EQ(wb->At(0).Value(CellAt("A1")).number, 3);
  EXPECT_EQ(wb->At(0).Value(CellAt("B2")).number, 2);
}

struct Refusal {
  const char* name;
  std::string bytes;
  ErrorKind kind;
  const char* says;
};

std::vector<Refusal> Refusals() {
  std::vector<Refusal> r;
  {
    auto g = Xfs();
    // A FILEPASS record (0x002F) among the globals is enough for the file to be refused as
    // encrypted.
    g.insert(g.begin(), x::Rec(0x002F, std::string(54, '\x01')));
    r.push_back({"encrypted", OneSheet({}, g).File(), ErrorKind::Unsupported, "encrypted"});
  }
  {
    x::Book b = OneSheet({});
    // The stream opens with the BOF record; bytes 4 and 5, right after its 4-byte header, hold the
    // version, set here to 0x0500.
    std::string s = b.Stream();
    s[4] = 0x00;
    s[5] = 0x05;  // BIFF5
    r.push_back({"biff5", x::MakeCfb({{"Workbook", s}}).bytes, ErrorKind::Unsupported, "old spreadsheet format"});
  }
  // The same stream under the name "Book" marks an Excel 5.0/95 file.
  r.push_back(
      {"excel95 stream", x::MakeCfb({{"Book", OneSheet({}).Stream()}}).bytes, ErrorKind::Unsupported, "Excel 5.0/95"});
  r.push_back({"no workbook stream", x::MakeCfb({{"WordDocument", "text"}}).bytes, ErrorKind::NotWorkbook,
               "no Workbook stream"});
  r.push_back({"not a compound file", "PK\x03\x04 not this", ErrorKind::NotWorkbook, "compound file signature"});
  // Index 5 with no shared string table at all.
  r.push_back(
      {"shared string out of range", OneSheet({LabelSst(0, 0, 5)}).File(), ErrorKind::Corrupt, "shared string 5"});
  {
    std::string s = OneSheet({Number(0, 0, 1)}).Stream();
    // The sheet's final EOF record is a bare 4-byte header; cutting 3 bytes leaves 1 byte of it.
    s.resize(s.size() - 3);  // the sheet's EOF record cut short
    r.push_back({"record cut short", x::MakeCfb({{"Workbook", s}}).bytes, ErrorKind::Corrupt, "cut short"});
  }
  {
    std::string s = OneSheet({Number(0, 0, 1)}).Stream();
    // The EOF is dropped and a NUMBER header claiming 14 bytes is appended with only 8 of them (12
    // bytes kept, minus the 4-byte header).
    s.resize(s.size() - 4);
    s += x::Rec(0x0203, std::string(14, '\0')).substr(0, 12);  // claims 14 bytes, holds 8
    r.push_back({"record past the end", x::MakeCfb({{"Workbook", s}}).bytes, ErrorKind::Corrupt, "past the end"});
  }
  {
    std::string s = OneSheet({}).Stream();
    s.resize(s.size() - 4);  // the sheet has no EOF
    r.push_back({"no end record", x::MakeCfb({{"Workbook", s}}).bytes, ErrorKind::Corrupt, "no end record"});
  }
  {
    x::Book b = OneSheet({});
    std::string s = b.Stream();
    // Finds the BOUNDSHEET record (0x0085); its body starts 4 bytes on, with a 32-bit sheet offset
    // whose highest byte is set to 0x7F.
    const std::size_t at = s.find(std::string("\x85\x00", 2));
    s[at + 4 + 3] = '\x7F';  // sheet offset far outside
    r.push_back({"sheet outside the stream", x::MakeCfb({{"Workbook", s}}).bytes, ErrorKind::Corrupt,
                 "outside the workbook stream"});
  }
  {
    // Column 300 is past the 256 columns a BIFF8 sheet holds; the message counts from 1, so it
    // says column 301.
    std::string d = x::CellHead(0, 300, 16);
    x::LeF64(d, 1);
    r.push_back({"column beyond the sheet", OneSheet({x::Rec(0x0203, d)}).File(), ErrorKind::Corrupt, "column 301"});
  }
  return r;
}

TEST(XlsRecords, RefusalsSayWhatIsWrong) {
  for (const Refusal& c : Refusals()) {
    SCOPED_TRACE(c.name);
    try {
      workbook::XlsFromBytes(c.bytes, "bad.xls");
      ADD_FAILURE() << "read without error";
    } catch (const workbook::Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      // Every refusal message starts with the file name passed in.
      EXPECT_EQ(std::string(e.what()).rfind("bad.xls", 0), 0u) << e.what();
    }
  }
}

// --- formula text -------------------------------------------------------------------

std::string Tok(std::initializer_list<int> bytes) {
  // Values above 127 become negative chars, but the bytes stored are the same.
  std::string s;
  for (const int b : bytes) s += static_cast<char>(b);
  return s;
}

struct FormulaCase {
  const char* name;
  std::string rgce;
  std::uint32_t row, col;  // the cell (for shared formulas' relative references)
  // std::nullopt means FormulaText must refuse the tokens rather than give any text.
  std::optional<std::string> text;
};

TEST(XlsFormulaText, TokensBecomeA1Text) {
  workbook::xls::FormulaContext ctx;
  ctx.sheet_names = {"全店", "It's", "C"};
  // Each entry is (same workbook, first sheet, last sheet): index 2 points into another workbook,
  // and index 3 spans sheets 0 to 2.
  ctx.extern_sheets = {{true, 0, 0}, {true, 1, 1}, {false, 0, 0}, {true, 0, 2}};
  const std::vector<FormulaCase> cases = {
      {"relative and absolute refs", Tok({0x24, 1, 0, 2, 0xC0, 0x24, 1, 0, 2, 0x00, 0x03}), 0, 0, "C2+$C$2"},
      {"area in SUM", Tok({0x25, 1, 0, 8, 0, 1, 0xC0, 1, 0xC0, 0x22, 1, 4, 0}), 0, 0, "SUM(B2:B9)"},
      {"attribute sum", Tok({0x25, 1, 0, 8, 0, 1, 0xC0, 1, 0xC0, 0x19, 0x10, 0, 0}), 0, 0, "SUM(B2:B9)"},
      {"ROUND fixed args", Tok({0x24, 0, 0, 0, 0xC0, 0x1E, 2, 0, 0x41, 27, 0}), 0, 0, "ROUND(A1,2)"},
      {"3-D ref to own sheet", Tok({0x3A, 0, 0, 2, 0, 2, 0xC0}), 0, 0, "'全店'!C3"},
      {"sheet name with quote", Tok({0x3A, 1, 0, 0, 0, 0, 0x80}), 0, 0, "'It''s'!$A1"},
      {"sheet range", Tok({0x3A, 3, 0, 0, 0, 0, 0}), 0, 0, "'全店:C'!$A$1"},
      {"other workbook", Tok({0x3A, 2, 0, 0, 0, 0, 0}), 0, 0, std::nullopt},
      {"text with quote", Tok({0x17, 3, 0, 'a', '"', 'b', 0x24, 0, 0, 0, 0xC0, 0x08}), 0, 0, "\"a\"\"b\"&A1"},
      {"unary minus, percent, paren", Tok({0x24, 0, 0, 0, 0xC0, 0x13, 0x1E, 5, 0, 0x14, 0x05, 0x15}), 0, 0, "(-A1*5%)"},
      {"number bool error", Tok({0x1F, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0x1D, 1, 0x1C, 0x07, 0x22, 3, 1, 0}), 0, 0,
       "IF(1.5,TRUE,#DIV/0!)"},
      {"missing argument", Tok({0x1E, 1, 0, 0x16, 0x22, 2, 1, 0}), 0, 0, "IF(1,)"},
      {"shared relative refs", Tok({0x2C, 0xFF, 0xFF, 0xFF, 0xC0, 0x2C, 0, 0, 1, 0x00, 0x03}), 5, 3, "C5+$B$1"},
      {"name", Tok({0x23, 1, 0, 0, 0}), 0, 0, std::nullopt},
      {"unknown function", Tok({0x21, 0xFF, 0x7F}), 0, 0, std::nullopt},
      {"too few operands", Tok({0x1E, 1, 0, 0x03}), 0, 0, std::nullopt},
      {"cut short", Tok({0x24, 1, 0}), 0, 0, std::nullopt},
      {"two results", Tok({0x1E, 1, 0, 0x1E, 2, 0}), 0, 0, std::nullopt},
  };
  for (const FormulaCase& c : cases) {
    // FormulaText gets the cell's row and column only to resolve relative offsets such as those of
    // token 0x2C.
    EXPECT_EQ(workbook::xls::FormulaText(c.rgce, c.row, c.col, ctx), c.text) << c.name;
  }
}

TEST(XlsRecords, SharedFormulaGivesEachCellItsOwnReferences) {
  // B1:B3 share "A1*2" relative to each cell; B4 points to a lost one.
  std::string shr;
  // The SHRFMLA body: rows 0 to 2 (16-bit), columns 1 to 1 (one byte each), a reserved byte, a use
  // count of 3, then the token length and tokens.
  x::Le16(shr, 0);
  x::Le16(shr, 2);
  shr += '\x01';
  shr += '\x01';
  shr += '\0';
  shr += '\x03';
  // Row offset 0 and column offset -1 (0xFF with both relative flags), times 2: from B1 this reads
  // A1*2.
  const std::string tokens = Tok({0x2C, 0, 0, 0xFF, 0xC0, 0x1E, 2, 0, 0x05});
  x::Le16(shr, static_cast<std::uint32_t>(tokens.size()));
  shr += tokens;
  // Token 0x01 points at the cell holding the shared formula, B1; the "lost" one points at J10,
  // where no shared formula exists.
  const std::string exp = Tok({0x01, 0, 0, 1, 0});
  const std::string lost = Tok({0x01, 9, 0, 9, 0});
  const x::Book book =
      OneSheet({Formula(0, 1, NumberResult(2), exp), x::Rec(0x04BC, shr), Formula(1, 1, NumberResult(4), exp),
                Formula(2, 1, NumberResult(6), exp), Formula(3, 1, NumberResult(8), lost)});
  const auto wb = Read(book);
  EXPECT_TRUE(wb->At(0).HasFormula(CellAt("B3")));
  EXPECT_FALSE(wb->At(0).HasFormula(CellAt("B4")));  // only its cached value is kept
  EXPECT_EQ(wb->At(0).Value(CellAt("B4")).number, 8);
  // The rebuilt texts, as the corrected workbook will hold them.
  workbook::Package package(workbook::XlsToXlsxPackage(book.File(), "t.xls"), "t.xlsx", {});
  const std::string sheet = package.Read("xl/worksheets/sheet1.xml");
  // Each cell rebuilds the shared tokens from its own position, so B2 and B3 refer to A2 and A3.
  for (const char* f : {"<f>A1*2</f>", "<f>A2*2</f>", "<f>A3*2</f>"}) EXPECT_NE(sheet.find(f), std::string::npos) << f;
}

}  // namespace
