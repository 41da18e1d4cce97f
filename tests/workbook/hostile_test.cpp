// Broken and hostile files: each gives a workbook::Error that names the file
// and the problem, never a crash or an unbounded allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/support.h"
#include "support/xlsx_fixture.h"
#include "workbook/package.h"
#include "workbook/protection.h"
#include "workbook/sheet_io.h"
#include "workbook/workbook.h"
#include "workbook_parts.h"

namespace {

using workbook::ErrorKind;
using workbook::Workbook;

// One hostile input and what opening it must produce: the error kind, a piece of text the message
// must contain, and the limits to open it with.
struct Hostile {
  const char* name;
  std::string bytes;
  ErrorKind kind;
  const char* says;  // part of the message
  // Default-constructed unless a case sets a field, so most cases open with the library's default
  // limits.
  workbook::Limits limits = {};
};

// Wraps one sheet part in an otherwise complete package built by the test parts helper, so each
// case varies only the sheet XML.
std::string WithSheet(const std::string& sheet) {
  test_parts::Parts p;
  p.sheets = {sheet};
  return p.Build();
}

// A valid workbook written by the fixture writer into a temporary directory and read back as
// bytes; the truncation case cuts it in half.
std::string LibxlsxwriterBook() {
  tally::test::TempDir dir;
  tally::test::XlsxFixture f;
  f.Sheet("S").Text("A1", "x").Number("B2", 2);
  f.Write(dir / "f.xlsx");
  return tally::test::ReadFile(dir / "f.xlsx");
}

// Sets the uncompressed size of the named entry (local and central
// headers) to the given value, as a zip that lies about its sizes does.
std::string LieAboutSize(std::string zip, const std::string& name, std::uint32_t size) {
  // Writes the four bytes of v at offset at, in the host's byte order, over whatever the zip held
  // there.
  const auto put = [&zip](std::size_t at, std::uint32_t v) { std::memcpy(zip.data() + at, &v, 4); };
  // Scans every offset. Stopping 46 bytes before the end keeps both header checks, whose names
  // start at offsets 30 and 46, within the string.
  for (std::size_t i = 0; i + 46 <= zip.size(); ++i) {
    // Local file header: its name starts at offset 30 and its uncompressed size field sits at
    // offset 22.
    if (zip.compare(i, 4, "PK\x03\x04") == 0 && zip.compare(i + 30, name.size(), name) == 0) put(i + 22, size);
    // Central directory header: name at offset 46 and uncompressed size at offset 24. Both headers
    // are patched so the two records agree on the false size.
    if (zip.compare(i, 4, "PK\x01\x02") == 0 && zip.compare(i + 46, name.size(), name) == 0) put(i + 24, size);
  }
  return zip;
}

// SHA-512, spun 100,000 times, of "Tarmin" with the salt bytes 0..15, as
// computed by python's hashlib.
constexpr const char* kSpunTarmin =
    "qVCq1q18fW4zGIb4a8MWe8/+PhjMvXUrlraGLb20kZHjEop5eEMBImARBT2eZIvaoai0Qi3+cT7oz8RTdsjt3g==";

// Each case is opened on its own by the test below, so no case's bytes depend on another's
// outcome.
std::vector<Hostile> Cases() {
  std::vector<Hostile> cases;
  // Begins with the two letters of the zip signature but has no zip structure after them.
  cases.push_back({"not a zip", "PK but not really a workbook at all", ErrorKind::NotWorkbook, "not an xlsx workbook"});
  const std::string good = LibxlsxwriterBook();
  // Half a valid file: a zip's central directory sits at its end, so a cut in the middle loses it.
  cases.push_back({"truncated", good.substr(0, good.size() / 2), ErrorKind::NotWorkbook, "not an xlsx workbook"});
  // A well-formed zip holding only a.txt, with no relationships part from which to find a
  // workbook.
  cases.push_back({"a zip without a workbook", workbook::Package::Build({{"a.txt", "hello"}}, "t"),
                   ErrorKind::NotWorkbook, "no relationships part"});
  cases.push_back({"malformed XML", WithSheet("<worksheet><sheetData><row></worksheet>"), ErrorKind::Corrupt,
                   "xl/worksheets/sheet1.xml is not well-formed XML"});
  // The declaration itself is what gets refused; the one entity it defines is tiny, so the error
  // does not depend on entity expansion.
  cases.push_back({"document type",
                   WithSheet("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]>"
                             "<worksheet><sheetData/></worksheet>"),
                   ErrorKind::Corrupt, "document type declaration"});
  {
    test_parts::Parts p;
    // The shared string table has one entry, index 0, while the cell asks for index 5; the message
    // must give both numbers.
    p.shared_strings = "<sst xmlns=\"" + test_parts::kMain + "\"><si><t>only</t></si></sst>";
    p.sheets = {test_parts::Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")};
    cases.push_back(
        {"missing shared string", p.Build(), ErrorKind::Corrupt, "refers to shared string 5, but the workbook has 1"});
  }
  {
    // Default Parts with no sheets added.
    test_parts::Parts p;
    cases.push_back({"no sheets", p.Build(), ErrorKind::Corrupt, "has no sheets"});
  }
  // XFD is the last column a sheet can hold, so XFE1 is one column past it.
  cases.push_back({"cell off the sheet", WithSheet(test_parts::Sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
                   ErrorKind::Corrupt, "has a cell at \"XFE1\""});
  // One row past the last row, 1048576.
  cases.push_back({"row off the sheet", WithSheet(test_parts::Sheet("<row r=\"1048577\"/>")), ErrorKind::Corrupt,
                   "has a row numbered \"1048577\""});
  // 1e999 is beyond the range of a double, so it parses to no finite number and the cell is
  // rejected.
  cases.push_back({"number that is not",
                   WithSheet(test_parts::Sheet("<row r=\"1\"><c r=\"A1\"><v>1e999</v></c></row>")), ErrorKind::Corrupt,
                   "cell A1 holds \"1e999\""});
  {
    // The sheet inflates to at least 300000 bytes, three times the 100000 cap set below.
    Hostile h{"part over the size cap", WithSheet(test_parts::Sheet(std::string(300000, ' '))), ErrorKind::TooLarge,
              "is too large when inflated"};
    h.limits.max_part_size = 100000;
    cases.push_back(h);
  }
  {
    // 3 << 20 is 3145728 spaces. The case relies on them compressing more than 100 to 1, so that
    // the ratio cap of 100 trips rather than a size cap.
    Hostile h{"part over the ratio cap", WithSheet(test_parts::Sheet(std::string(3 << 20, ' '))), ErrorKind::TooLarge,
              "inflates more than 100 times"};
    h.limits.max_ratio = 100;
    cases.push_back(h);
  }
  {
    // The directory claims 200 bytes; the sheet inflates to 8 MiB. Reading
    // stops one byte after the claim.
    cases.push_back(
        {"understated size",
         LieAboutSize(WithSheet(test_parts::Sheet(std::string(8 << 20, ' '))), "xl/worksheets/sheet1.xml", 200),
         ErrorKind::Corrupt, "part xl/worksheets/sheet1.xml does not have the size the package declares"});
    // The directory claims 9 MiB: more than the cap, refused before inflating.
    Hostile h{"overstated size", LieAboutSize(WithSheet(test_parts::Sheet("")), "xl/worksheets/sheet1.xml", 9 << 20),
              ErrorKind::TooLarge, "part xl/worksheets/sheet1.xml is too large when inflated (over 1048576 bytes)"};
    // 1 << 20 is 1048576, the number quoted in the expected message; the claimed 9 << 20, 9437184,
    // is above it.
    h.limits.max_part_size = 1 << 20;
    cases.push_back(h);
  }
  // XYZW holds no hex digit, so the legacy password attribute cannot be read as a 16-bit hash.
  cases.push_back({"bad password hash",
                   WithSheet(test_parts::Sheet("", "<sheetProtection password=\"XYZW\" sheet=\"1\"/>")),
                   ErrorKind::Corrupt, "is not four hex digits"});
  return cases;
}

// Each case must throw workbook::Error; any other exception escapes the loop and fails the whole
// test.
TEST(HostileFiles, GiveAClearErrorNamingTheFile) {
  for (const Hostile& h : Cases()) {
    try {
      Workbook::FromBytes(h.bytes, "hostile.xlsx", h.limits);
      // Reached only if FromBytes returned normally. That counts as a failure for this case, and
      // the loop moves on.
      ADD_FAILURE() << h.name << ": opened";
    } catch (const workbook::Error& e) {
      const std::string what = e.what();
      EXPECT_EQ(e.kind(), h.kind) << h.name << ": " << what;
      EXPECT_NE(what.find(h.says), std::string::npos) << h.name << ": " << what;
      // rfind at position 0 matches only at the start, so the message must begin with the label
      // passed to FromBytes.
      EXPECT_EQ(what.rfind("hostile.xlsx", 0), 0u) << h.name << ": " << what;
    }
  }
}

// The dimension element claims the whole sheet, A1 to XFD1048576. Only the one stored cell may be
// kept, so the claim must not size any storage.
TEST(HostileFiles, AbsurdDimensionsCostOnlyTheirCells) {
  const auto wb =
      Workbook::FromBytes(WithSheet(test_parts::Sheet("<row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c></row>", "",
                                                      "<dimension ref=\"A1:XFD1048576\"/>")),
                          "big.xlsx");
  // One cell, not the billions of cells the dimension spans.
  EXPECT_EQ(wb->At(0).CellCount(), 1u);
  EXPECT_EQ(wb->At(0).Value(workbook::CellAt("XFD1048576")).number, 7);
}

TEST(HostileFiles, DeepNestingNeitherCrashesNorBreaksASave) {
  // Two hundred thousand nested elements inside extLst, deep enough that recursing once per level
  // could exhaust the stack.
  const int depth = 200000;
  std::string deep;
  // Each level adds "<x>" and "</x>", seven bytes in all, so eight bytes per level reserves
  // enough.
  deep.reserve(static_cast<std::size_t>(depth) * 8);
  for (int i = 0; i < depth; ++i) deep += "<x>";
  for (int i = 0; i < depth; ++i) deep += "</x>";
  const std::string sheet =
      test_parts::Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "<extLst>" + deep + "</extLst>");
  auto wb = Workbook::FromBytes(WithSheet(sheet), "deep.xlsx");
  // Changing a cell makes the sheet part be written again, so the nested markup must also pass
  // through the writer.
  wb->At(0).SetNumber(workbook::CellAt("A1"), 2);
  const auto again = Workbook::FromBytes(wb->ToBytes(), "deep2.xlsx");
  EXPECT_EQ(again->At(0).Value(workbook::CellAt("A1")).number, 2);
}

// Relies on the reader matching elements by namespace, not by the literal x: prefix.
TEST(HostileFiles, OddButValidContentReads) {
  // Cells and rows without positions, repeated cells, prefixed elements.
  const std::string prefixed =
      "<x:worksheet xmlns:x=\"" + test_parts::kMain +
      "\"><x:sheetData>"
      "<x:row><x:c><x:v>1</x:v></x:c><x:c><x:v>2</x:v></x:c></x:row>"
      "<x:row><x:c r=\"B2\"><x:v>3</x:v></x:c><x:c r=\"B2\"><x:v>4</x:v></x:c><x:c r=\"A2\"><x:v>5</x:v></x:c></x:row>"
      "</x:sheetData></x:worksheet>";
  auto wb = Workbook::FromBytes(WithSheet(prefixed), "odd.xlsx");
  const workbook::Sheet& s = wb->At(0);
  // Row 1 has neither row nor cell positions, so its cells take A1 and B1 by their order.
  EXPECT_EQ(s.Value(workbook::CellAt("A1")).number, 1);
  EXPECT_EQ(s.Value(workbook::CellAt("B1")).number, 2);
  // Row 2 has no r, but its cells do. Of the two B2 cells the later one, 4, wins, and A2 written
  // after B2 still lands at A2.
  EXPECT_EQ(s.Value(workbook::CellAt("B2")).number, 4);
  EXPECT_EQ(s.Value(workbook::CellAt("A2")).number, 5);
  // Writing into it keeps the prefix and gives every touched row its positions.
  wb->At(0).SetNumber(workbook::CellAt("C1"), 6);
  const auto again = Workbook::FromBytes(wb->ToBytes(), "odd2.xlsx");
  EXPECT_EQ(again->At(0).Value(workbook::CellAt("A1")).number, 1);
  EXPECT_EQ(again->At(0).Value(workbook::CellAt("B1")).number, 2);
  EXPECT_EQ(again->At(0).Value(workbook::CellAt("C1")).number, 6);
}

// Large sheets are read in pieces cut after "</row>"; markup that holds
// such text, anywhere, must read exactly as a whole parse reads it.
TEST(HostileFiles, RowsReadInPiecesReadAsAWhole) {
  // Markup spliced into the sheet: before the rows, after every hundredth row, after the last row,
  // and after sheetData.
  struct Variant {
    const char* name;
    std::string before_rows, every_100th, after_rows, after_data;
  };
  const Variant variants[] = {
      {"plain", "", "", "", ""},
      {"comments holding </row>", "<!-- </row> -->", "<!-- </row></row> <sheetData> -->", "", ""},
      {"CDATA holding </row>", "", "", "", ""},  // rows 5001..5030 below
      {"sheetData names in comments", "", "", "<!-- </sheetData> -->", "<!-- <sheetData> </sheetData> -->"},
      {"processing instruction", "", "<?pi </row> ?>", "", ""},
  };
  // Every variant builds 3000 rows of two cells each: a number in A and an inline text in B, 6000
  // cells in all.
  for (const Variant& v : variants) {
    std::string rows = v.before_rows;
    for (int i = 1; i <= 3000; ++i) {
      const std::string n = std::to_string(i);
      // The inline text holds &amp;, so a correct read gives "x&" followed by the row number.
      rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
              "\" t=\"inlineStr\"><is><t>x&amp;" + n + "</t></is></c></row>";
      if (i % 100 == 0) rows += v.every_100th;
    }
    // Only this variant adds rows 5001 to 5030, one C cell each, whose CDATA holds the cut marker;
    // 6000 plus 30 gives the 6030 checked below.
    if (std::string(v.name) == "CDATA holding </row>") {
      for (int k = 1; k <= 30; ++k) {
        const std::string r = std::to_string(5000 + k);
        rows += "<row r=\"" + r + "\"><c r=\"C" + r + "\" t=\"str\"><v><![CDATA[a</row>b]]></v></c></row>";
      }
    }
    rows += v.after_rows;
    const std::string sheet = "<worksheet xmlns=\"" + test_parts::kMain + "\"><sheetData>" + rows + "</sheetData>" +
                              v.after_data + "</worksheet>";
    const auto wb = Workbook::FromBytes(WithSheet(sheet), "pieces.xlsx");
    const workbook::Sheet& s = wb->At(0);
    int wrong = 0;
    // CellRef{i, 1} and CellRef{i, 2} are checked here against the A and B cells written above.
    for (std::uint32_t i = 1; i <= 3000; ++i) {
      const auto a = s.Value(workbook::CellRef{i, 1});
      const auto b = s.Value(workbook::CellRef{i, 2});
      // Counts bad rows instead of asserting each one, so a failing variant reports a single
      // number.
      if (a.number != i || b.text != "x&" + std::to_string(i)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << v.name;
    if (std::string(v.name) == "CDATA holding </row>") {
      EXPECT_EQ(s.Value(workbook::CellAt("C5001")).text, "a</row>b");
      EXPECT_EQ(s.CellCount(), 6030u);
    } else {
      EXPECT_EQ(s.CellCount(), 6000u) << v.name;
    }
  }
}

// The same with a cut after every row, straight through the reader.
TEST(HostileFiles, EveryCutReadsAsAWhole) {
  // Row 1 hides </row> in CDATA, and a comment and a processing instruction each hold one too, so
  // a cut placed after any literal </row> can fall inside markup.
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[a</row>b]]></v></c></row><!-- </row> -->"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row><?pi </row>?><row r=\"3\"><c r=\"A3\"><v>3</v></c></row>";
  const std::string xml = test_parts::Sheet(rows, "<!-- </sheetData> -->");
  // Piece 0 is the whole-parse mode the fallback uses. Sizes 1 and 20 cut after nearly every row,
  // and 1 << 20 is larger than the whole part.
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{1} << 20}) {
    // Declared before the sheet in the loop body, so the book outlives the sheet that points to
    // it.
    workbook::BookContext book;
    book.label = "cuts.xlsx";
    workbook::Sheet whole(&book, "S", workbook::SheetKind::Worksheet, "xl/worksheets/sheet1.xml");
    try {
      workbook::SheetIo::Load(whole, xml, piece);
    } catch (const workbook::SheetIo::RetryWhole&) {
      EXPECT_NE(piece, 0u);
      workbook::SheetIo::Load(whole, xml, 0);
    }
    // Every piece size must give the same three cells and count, with the CDATA text kept whole.
    EXPECT_EQ(whole.Value(workbook::CellAt("A1")).text, "a</row>b") << piece;
    EXPECT_EQ(whole.Value(workbook::CellAt("A2")).number, 2) << piece;
    EXPECT_EQ(whole.Value(workbook::CellAt("A3")).number, 3) << piece;
    EXPECT_EQ(whole.CellCount(), 3u) << piece;
  }
}

TEST(Protection, PasswordHashes) {
  struct Row {
    const char* password;
    std::uint16_t hash;
  };
  // Each password paired with its expected 16-bit legacy hash.
  for (const Row& r : {Row{"Tarmin", 0xDC81}, Row{"password", 0x83AF}, Row{"test", 0xCBEB}, Row{"a", 0xCE88}}) {
    EXPECT_EQ(workbook::LegacyPasswordHash(r.password), r.hash) << r.password;
  }
  // SHA-512 of "abc" and of the empty text (FIPS 180-2 vectors).
  const auto hex = [](const std::array<std::uint8_t, 64>& h) {
    std::string s;
    // Writes the high nibble, then the low nibble, as lower-case hex, the form of the expected
    // vectors.
    for (std::uint8_t b : h) s += "0123456789abcdef"[b >> 4], s += "0123456789abcdef"[b & 15];
    return s;
  };
  const std::string abc = "abc";
  EXPECT_EQ(hex(workbook::Sha512(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size())),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  // A null pointer with length zero must be accepted. Only the first 16 bytes, 32 hex digits, are
  // compared.
  EXPECT_EQ(hex(workbook::Sha512(nullptr, 0)).substr(0, 32), "cf83e1357eefb8bdf1542850d66d8007");
  // Lengths whose padding needs one more block, and several blocks.
  const std::string a112(112, 'a'), a200(200, 'a');
  // 112 bytes, plus the 0x80 byte and the 16-byte length, make 129: more than one 128-byte block,
  // so the padding spills into a second block.
  EXPECT_EQ(hex(workbook::Sha512(reinterpret_cast<const std::uint8_t*>(a112.data()), a112.size())).substr(0, 32),
            "c01d080efd492776a1c43bd23dd99d0a");
  // 200 bytes fill one whole block and part of a second.
  EXPECT_EQ(hex(workbook::Sha512(reinterpret_cast<const std::uint8_t*>(a200.data()), a200.size())).substr(0, 32),
            "4b11459c33f52a22ee8236782714c150");
  // The spun hash against an independent computation (python hashlib).
  EXPECT_EQ(*workbook::Sha512PasswordHash("Tarmin", "AAECAwQFBgcICQoLDA0ODw==", 100000), kSpunTarmin);
  // A salt that is not valid base64 gives an empty optional instead of a throw.
  EXPECT_FALSE(workbook::Sha512PasswordHash("x", "not base64!", 1).has_value());
}

}  // namespace
