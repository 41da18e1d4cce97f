// Our engine against programs nobody here wrote: LibreOffice (headless)
// renders the same cells "as shown" and reads our saved files back; openpyxl
// reads them too. The soffice calls are batched: one converts the fixtures to
// LibreOffice-written workbooks, one exports every workbook to CSV.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"
#include "support/xlsx_fixture.h"
#include "workbook/package.h"
#include "workbook/protection.h"
#include "workbook/workbook.h"
#include "workbook_parts.h"

namespace {

using tally::test::TempDir;
using workbook::CellAt;

constexpr const char* kCsvFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1";
constexpr const char* kPython = "/usr/bin/python3";

struct Shown {
  double value;
  const char* format;
};

// Values x formats rendered by both programs.
const Shown kShown[] = {
    {0, "General"},
    {-1.5, "General"},
    {0.1 + 0.2, "General"},
    {123456789, "General"},
    {1234567.891, "General"},
    {0.0001, "General"},
    {1.0 / 3, "General"},
    {1e20, "General"},
    {123, "0000"},
    {12345, "0000"},
    {1234.5, "#,##0"},
    {1234.5, "#,##0.00"},
    {-1234.5, "#,##0.00"},
    {1234567, "#,##0"},
    {0, "#,##0"},
    {0, "#,###"},
    {0.35, "0.0"},
    {2.675, "0.00"},
    {1.005, "0.00"},
    {2.5, "0"},
    {-2.5, "0"},
    {-0.4, "0"},
    {1234, "#,##0.##"},
    {1234.5, "#,##0.##"},
    {0.125, "#,##0.##"},
    {1.5, "0.0#"},
    {1.255, "0.0#"},
    {1234567, "000-0000"},
    {1234567, "#,##0,"},
    {12.345, "#0.000000"},
    {5, "0\"件\""},
    {-5, "#,##0;▲#,##0"},
    {0, "#,##0;-#,##0;\"ゼロ\""},
    {5, "0_)"},
    {-5, "0_);(0)"},
    {-5, "0;;"},
    {5, "\\$0.00"},
    {5, "[Red]0.00"},
    {1234, "[$¥-411]#,##0"},
    {150, "[>100]\"big\";\"small\""},
    {50, "[>100]\"big\";\"small\""},
    {0.1234, "0.0%"},
    {0.5, "0%"},
    {12345, "0.00E+00"},
    {0.00012, "0.00E+00"},
    {12345, "##0.0E+0"},
    {12, "@"},
    {45000, "yyyy/m/d"},
    {45000, "yyyy/mm/dd"},
    {45000, "d-mmm-yy"},
    {45000.5, "h:mm"},
    {0.75, "hh:mm:ss"},
    {1.5, "[h]:mm"},
    {45000.75, "yyyy/m/d h:mm"},
    {-1234, "#,##0 ;(#,##0)"},
    {0.5, "#.0"},
};

// The stored (compressed) bytes of every entry of a package, by name.
std::map<std::string, std::string> RawEntries(const std::string& bytes) {
  std::map<std::string, std::string> out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (za == nullptr) {
    zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string raw(st.comp_size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
    if (f == nullptr) continue;
    zip_fread(f, raw.data(), raw.size());
    zip_fclose(f);
    out[st.name] = raw;
  }
  zip_discard(za);
  zip_error_fini(&err);
  return out;
}

// Known differences, each with its reason. Keyed by "value|format".
const std::map<std::string, std::string> kIgnored = {
    // General in a cell shows up to 11 characters; the export gives 15 digits.
    {"0.333333333333333|General", "General: 11 characters in a cell"},
    // LibreOffice writes a three-digit exponent for General.
    {"1e+20|General", "LibreOffice: 1E+020"},
    // The spreadsheet keeps the sign of a negative number that rounds to 0;
    // LibreOffice drops it.
    {"-0.4|0", "spreadsheet: -0"},
    // The spreadsheet shows the decimal point that no digit follows; LibreOffice
    // drops it (our Format drops it too, on purpose, for the program's displays).
    {"1234|#,##0.##", "spreadsheet: 1,234."},
};

std::string Key(double v, const std::string& format) {
  std::ostringstream s;
  s.precision(15);
  s << v << "|" << format;
  return s.str();
}

// Splits one CSV line (fields quoted with ", "" inside).
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
        out.back() += '"', ++i;
      else if (c == '"')
        quoted = false;
      else
        out.back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  return out;
}

std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) rows.push_back(CsvFields(line));
  return rows;
}

bool HaveSoffice() { return tally::test::RunCommand("command -v soffice >/dev/null 2>&1") == 0; }
bool HaveOpenpyxl() { return tally::test::RunCommand(std::string(kPython) + " -c 'import openpyxl' 2>/dev/null") == 0; }

// Runs soffice on files with its own profile; returns its exit status.
int Soffice(const TempDir& dir, const std::string& convert_to, const std::string& out_dir,
            const std::vector<std::filesystem::path>& files) {
  std::string cmd = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                    " --headless --convert-to '" + convert_to + "' --outdir '" + out_dir + "'";
  for (const auto& f : files) cmd += " '" + f.string() + "'";
  return tally::test::RunCommand(cmd + " >/dev/null 2>&1");
}

// The CSV that soffice wrote for the first sheet of a workbook.
std::filesystem::path FirstSheetCsv(const std::filesystem::path& folder, const std::string& stem,
                                    const std::string& sheet) {
  const auto per_sheet = folder / (stem + "-" + sheet + ".csv");
  return std::filesystem::exists(per_sheet) ? per_sheet : folder / (stem + ".csv");
}

// Each preparation runs once per process, and only for the tests that need
// it (CTest runs every test in a process of its own).
class Oracle : public testing::Test {
 protected:
  void SetUp() override { TALLYSCOPE_NEEDS_PEER(HaveSoffice(), "soffice (LibreOffice) is not installed"); }
  static const TempDir& Dir() {
    static const TempDir dir;
    return dir;
  }
  // The display table, exported as shown.
  static bool PrepareDisplay() {
    static const bool done = [] {
      const TempDir& d = Dir();
      // 1. The display table.
      tally::test::XlsxFixture shown;
      auto& s = shown.Sheet("shown");
      for (std::size_t i = 0; i < std::size(kShown); ++i) {
        s.Number("A" + std::to_string(i + 1), kShown[i].value, kShown[i].format);
      }
      shown.Write(d / "shown.xlsx");
      std::filesystem::create_directory(d / "csv");
      return Soffice(d, kCsvFilter, (d / "csv").string(), {d / "shown.xlsx"}) == 0;
    }();
    return done;
  }
  // A LibreOffice workbook changed by us, exported and written again by LibreOffice.
  static bool PrepareRoundTrip() {
    static const bool done = [] {
      const TempDir& d = Dir();
      // 2. A report that LibreOffice writes, from a libxlsxwriter original.
      tally::test::XlsxFixture report;
      report.Sheet("全店")
          .Text("A3", "QTRV")
          .Text("A4", "002001")
          .Number("E3", 123, "0000")
          .Text("E4", "テスト銀行")
          .Number("F12", 1234.5, "#,##0")
          .Number("F13", 10)
          .Formula("G12", "=F12*2", 2469)
          .Unlocked("F13")
          .Unlocked("F14")
          .Protect("Tarmin");
      report.Sheet("国内").Number("B2", 5).Text("B3", "国内の値").Number("B4", 7, "0.00");
      report.Write(d / "source.xlsx");
      std::filesystem::create_directory(d / "lo");
      if (Soffice(d, "xlsx", (d / "lo").string(), {d / "source.xlsx"}) != 0 ||
          !std::filesystem::exists(d / "lo" / "source.xlsx")) {
        return false;
      }
      // 3. Three cells changed through our engine, on the unprotected sheet
      //    and in an unlocked cell of the protected one.
      std::filesystem::copy_file(d / "lo" / "source.xlsx", d / "changed.xlsx");
      auto wb = workbook::Workbook::Open(d / "changed.xlsx");
      wb->At(1).SetNumber(CellAt("B2"), 42.5);
      wb->At(1).SetText(CellAt("C9"), "書いた値");
      wb->At(0).SetNumber(CellAt("F13"), 99);
      wb->Save(d / "changed.xlsx");
      // 4. A sheet protected again by us in the newer hash form.
      const std::string salt = workbook::Base64Encode({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6});
      test_parts::Parts p;
      p.sheets = {test_parts::Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                                    "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"" +
                                        *workbook::Sha512PasswordHash("Tarmin", salt, 100000) + "\" saltValue=\"" +
                                        salt + "\" spinCount=\"100000\" sheet=\"1\"/>")};
      auto sha = workbook::Workbook::FromBytes(p.Build(), "sha.xlsx");
      sha->At(0).Unprotect("Tarmin");
      sha->At(0).SetNumber(CellAt("A2"), 2);
      sha->At(0).Protect("Tarmin");
      sha->Save(d / "sha.xlsx");
      // 5. What we wrote exported as shown, and read and written again.
      std::filesystem::create_directory(d / "csv");
      if (Soffice(d, kCsvFilter, (d / "csv").string(), {d / "changed.xlsx"}) != 0) return false;
      std::filesystem::create_directory(d / "again");
      return Soffice(d, "xlsx", (d / "again").string(), {d / "changed.xlsx", d / "sha.xlsx"}) == 0;
    }();
    return done;
  }
};

TEST_F(Oracle, DisplayedTextsMatchLibreOffice) {
  ASSERT_TRUE(PrepareDisplay()) << "soffice could not export the display table";
  const TempDir& d = Dir();
  const auto rows = ReadCsv(FirstSheetCsv(d / "csv", "shown", "shown"));
  ASSERT_EQ(rows.size(), std::size(kShown));
  const auto wb = workbook::Workbook::Open(d / "shown.xlsx");
  int compared = 0;
  for (std::size_t i = 0; i < std::size(kShown); ++i) {
    const std::string ours = wb->At(0).Text(CellAt("A" + std::to_string(i + 1)));
    const std::string theirs = rows[i].empty() ? "" : rows[i][0];
    const auto ignored = kIgnored.find(Key(kShown[i].value, kShown[i].format));
    if (ignored != kIgnored.end()) {
      EXPECT_NE(ours, theirs) << "no longer differs: " << ignored->first;
      continue;
    }
    EXPECT_EQ(ours, theirs) << kShown[i].value << " with [" << kShown[i].format << "]";
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

void ChangedInThreeCellsKeepsEverythingElse(const TempDir& d) {
  workbook::Package before(tally::test::ReadFile(d / "lo" / "source.xlsx"), "before", {});
  workbook::Package after(tally::test::ReadFile(d / "changed.xlsx"), "after", {});
  // Every part except the two sheets written is byte for byte the same.
  std::vector<std::string> parts;
  {
    std::string types = before.Read("[Content_Types].xml");
    pugi::xml_document doc;
    doc.load_string(types.c_str());
    for (pugi::xml_node o : doc.document_element().children("Override"))
      parts.emplace_back(o.attribute("PartName").value() + 1);
  }
  parts.emplace_back("[Content_Types].xml");
  parts.emplace_back("_rels/.rels");
  parts.emplace_back("xl/_rels/workbook.xml.rels");
  ASSERT_GE(parts.size(), 8u);
  for (const std::string& part : parts) {
    if (part == "xl/worksheets/sheet1.xml" || part == "xl/worksheets/sheet2.xml") continue;
    EXPECT_EQ(before.Read(part), after.Read(part)) << part;
  }
  // ... and not even recompressed: the stored bytes are the same.
  const std::string lo_bytes = tally::test::ReadFile(d / "lo" / "source.xlsx");
  const std::string our_bytes = tally::test::ReadFile(d / "changed.xlsx");
  auto raw_before = RawEntries(lo_bytes), raw_after = RawEntries(our_bytes);
  ASSERT_EQ(raw_before.size(), raw_after.size());
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
    raw_before.erase(part), raw_after.erase(part);
  EXPECT_EQ(raw_before, raw_after);
  // In the written sheets, every cell but the three is as LibreOffice wrote it.
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
    std::string a_xml = before.Read(part), b_xml = after.Read(part);
    pugi::xml_document a, b;
    ASSERT_TRUE(a.load_string(a_xml.c_str()));
    ASSERT_TRUE(b.load_string(b_xml.c_str()));
    const auto cells = [](const pugi::xml_document& doc) {
      std::map<std::string, std::string> out;
      for (pugi::xml_node row : doc.document_element().child("sheetData").children("row")) {
        for (pugi::xml_node c : row.children("c")) {
          std::ostringstream s;
          c.print(s, "", pugi::format_raw);
          out[c.attribute("r").value()] = s.str();
        }
      }
      return out;
    };
    auto ca = cells(a), cb = cells(b);
    for (const char* changed : {"B2", "C9", "F13"}) ca.erase(changed), cb.erase(changed);
    EXPECT_EQ(ca, cb) << part;
    // The parts keep their other elements in order.
    std::vector<std::string> ea, eb;
    for (pugi::xml_node n : a.document_element().children()) ea.emplace_back(n.name());
    for (pugi::xml_node n : b.document_element().children()) eb.emplace_back(n.name());
    EXPECT_EQ(ea, eb) << part;
  }
  // LibreOffice reads the changes and the untouched cells back.
  const auto sheet1 = ReadCsv(FirstSheetCsv(d / "csv", "changed", "全店"));
  const auto sheet2 = ReadCsv(d / "csv" / "changed-国内.csv");
  ASSERT_GE(sheet1.size(), 13u);
  ASSERT_GE(sheet2.size(), 9u);
  EXPECT_EQ(sheet2[1][1], "42.5");
  EXPECT_EQ(sheet2[8][2], "書いた値");
  EXPECT_EQ(sheet2[2][1], "国内の値");
  EXPECT_EQ(sheet2[3][1], "7.00");
  EXPECT_EQ(sheet1[12][5], "99");
  EXPECT_EQ(sheet1[11][5], "1,235");
  EXPECT_EQ(sheet1[2][4], "0123");
  EXPECT_EQ(sheet1[3][4], "テスト銀行");
}

// The protection element of a sheet part.
pugi::xml_node ProtectionOf(pugi::xml_document& doc, workbook::Package& pkg, const std::string& part) {
  const std::string xml = pkg.Read(part);
  doc.load_string(xml.c_str());
  return doc.document_element().child("sheetProtection");
}

void ProtectionSurvivesLibreOffice(const TempDir& d) {
  // LibreOffice kept the legacy hash of the libxlsxwriter original, and we
  // check it (LibreOffice writes it in lower case).
  auto lo = workbook::Workbook::Open(d / "lo" / "source.xlsx");
  ASSERT_TRUE(lo->At(0).IsProtected());
  EXPECT_THROW(lo->At(0).Unprotect("TARMIN"), workbook::Error);
  lo->At(0).Unprotect("Tarmin");
  // What we saved, LibreOffice reads as protected with the same password hash.
  ASSERT_TRUE(std::filesystem::exists(d / "again" / "changed.xlsx"));
  ASSERT_TRUE(std::filesystem::exists(d / "again" / "sha.xlsx"));
  workbook::Package changed(tally::test::ReadFile(d / "again" / "changed.xlsx"), "changed", {});
  pugi::xml_document doc;
  const pugi::xml_node legacy = ProtectionOf(doc, changed, "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(legacy.attribute("sheet").as_bool());
  EXPECT_EQ(std::strtol(legacy.attribute("password").value(), nullptr, 16), workbook::LegacyPasswordHash("Tarmin"));
  EXPECT_FALSE(ProtectionOf(doc, changed, "xl/worksheets/sheet2.xml"));
  workbook::Package ours(tally::test::ReadFile(d / "sha.xlsx"), "ours", {});
  workbook::Package theirs(tally::test::ReadFile(d / "again" / "sha.xlsx"), "theirs", {});
  pugi::xml_document a, b;
  const pugi::xml_node pa = ProtectionOf(a, ours, "xl/worksheets/sheet1.xml");
  const pugi::xml_node pb = ProtectionOf(b, theirs, "xl/worksheets/sheet1.xml");
  EXPECT_STREQ(pb.attribute("algorithmName").value(), "SHA-512");
  EXPECT_STREQ(pb.attribute("hashValue").value(), pa.attribute("hashValue").value());
  EXPECT_STREQ(pb.attribute("saltValue").value(), pa.attribute("saltValue").value());
  EXPECT_TRUE(pb.attribute("sheet").as_bool());
  auto again = workbook::Workbook::Open(d / "again" / "sha.xlsx");
  EXPECT_THROW(again->At(0).Unprotect("tarmin"), workbook::Error);
  again->At(0).Unprotect("Tarmin");
  EXPECT_EQ(again->At(0).Value(CellAt("A2")).number, 2);
}

void OpenpyxlReadsOurValuesAndProtection(const TempDir& d) {
  // Our own save of an in-memory workbook, and the LibreOffice one we changed.
  auto wb = workbook::Workbook::Create();
  workbook::Sheet& s = wb->AddSheet("全店");
  s.SetText(CellAt("A1"), "決算 状況");
  s.SetNumber(CellAt("B2"), 0.1);
  s.SetFormatCode(CellAt("B2"), "0.00");
  s.SetLocked(CellAt("C3"), false);
  s.Protect("Tarmin");
  wb->Save(d / "ours.xlsx");
  const std::string script =
      "import openpyxl,sys\n"
      "w=openpyxl.load_workbook(sys.argv[1]); s=w.worksheets[0]\n"
      "print(repr(s['A1'].value), s['B2'].value, s['B2'].number_format, s.protection.sheet,\n"
      "      s.protection.password, s['C3'].protection.locked, s['A1'].protection.locked)\n"
      "w=openpyxl.load_workbook(sys.argv[2]); a,b=w.worksheets\n"
      "print(b['B2'].value, b['C9'].value, b['B3'].value, a['F13'].value, a['F12'].value, a.protection.sheet,\n"
      "      a['F13'].protection.locked)\n";
  tally::test::WriteFile(d / "read.py", script);
  std::string out;
  ASSERT_EQ(tally::test::RunCommand(std::string(kPython) + " " + (d / "read.py").string() + " " +
                                        (d / "ours.xlsx").string() + " " + (d / "changed.xlsx").string() + " 2>&1",
                                    &out),
            0)
      << out;
  EXPECT_EQ(out,
            "'決算 状況' 0.1 0.00 True DC81 False True\n"
            "42.5 書いた値 国内の値 99 1234.5 True False\n");
}

// A workbook written by LibreOffice, three cells changed through the engine,
// saved, and read again by LibreOffice and openpyxl.
TEST_F(Oracle, RoundTripThroughLibreOfficeAndOpenpyxl) {
  ASSERT_TRUE(PrepareRoundTrip()) << "soffice could not convert the fixtures";
  {
    SCOPED_TRACE("three cells changed, everything else kept");
    ChangedInThreeCellsKeepsEverythingElse(Dir());
  }
  {
    SCOPED_TRACE("protection read and kept by LibreOffice");
    ProtectionSurvivesLibreOffice(Dir());
  }
  TALLYSCOPE_NEEDS_PEER(HaveOpenpyxl(), "python3-openpyxl is not installed");
  SCOPED_TRACE("openpyxl");
  OpenpyxlReadsOurValuesAndProtection(Dir());
}

}  // namespace
